/*
 * Keeps a picture's file bytes and size for as long as it is loaded, while its decoded pixels may
 * leave the pixel cache and be decoded again. A paint can ask DecodeCost and call DecodeAhead
 * first, so that the decode runs on a worker and Draw collects it through Image; without that,
 * Image decodes on demand. Small draws go through the reduced copy instead.
 */
#include "graphics/ImageGraphic.h"
#include "graphics/PixelCache.h"
#include <QPainter>
#include <exception>

void ImageGraphic::SetLoaded(const QByteArray& bytes, QImage image) {
    SetBytes(bytes);
    // The size is read before the image is moved away. It stays when the pixels are given back,
    // and later decode costs are computed from it.
    width_ = image.width();
    height_ = image.height();
    pixels_.Set(std::move(image));
    reduced_.Clear();
}

DecodeLimits ImageGraphic::LoadLimits() {
    DecodeLimits limits = Limits();
    limits.makeRoom = [](qint64 pixels) {
        PixelCache::Instance().MakeRoomFor(PixelCache::BytesOf(pixels, 1, 4));
    };
    return limits;
}

void ImageGraphic::ClearDecoded() {
    width_ = height_ = 0;
    pixels_.Clear();
    reduced_.Clear();
}

// Decodes a copy of the bytes, which decoded before: should that fail all the same, the
// picture draws nothing.
std::function<QImage()> ImageGraphic::Decode() const {
    return [bytes = Bytes(), decoder = decoder_] {
        try {
            // Uses Limits, not LoadLimits: the bytes are reserved in the cache when this decode is
            // started, so it need not ask for room itself.
            return decoder(bytes, Limits());
        } catch (const std::exception&) {
            return QImage();
        }
    };
}

QImage ImageGraphic::Image() const {
    QImage image = pixels_.Wait();
    // A failed decode is not tried again here, otherwise each paint would repeat it.
    if (image.isNull() && !Empty() && !pixels_.Failed()) {
        image = pixels_.DecodeNow(PixelCache::BytesOf(width_, height_, 4), Decode());
    }
    return image;
}

QImage ImageGraphic::PixelsFor(QSize drawn) const {
    if (Empty()) {
        return Image();
    }
    return reduced_.PixelsFor(QSize(width_, height_), drawn, pixels_,
                              PixelCache::BytesOf(width_, height_, 4), Decode(),
                              [this] { return Image(); });
}

qint64 ImageGraphic::ReducedDecodeCost(QSize drawn) const {
    return Empty() ? 0
                   : reduced_.CostFor(QSize(width_, height_), drawn, pixels_,
                                      PixelCache::BytesOf(width_, height_, 4));
}

void ImageGraphic::DecodeReducedAhead(QSize drawn) const {
    if (!Empty()) {
        reduced_.StartFor(QSize(width_, height_), drawn, pixels_,
                          PixelCache::BytesOf(width_, height_, 4), Decode());
    }
}

void ImageGraphic::Draw(QPainter& painter, const QRect& rect) const {
    const QImage image = Image();
    if (!image.isNull()) {
        painter.drawImage(rect, image);
    }
}

qint64 ImageGraphic::DecodeCost(const QRect&, const QRect& visible) const {
    // A pending decode costs nothing more, which also keeps DecodeAhead from starting it twice.
    // Otherwise the whole picture counts, however little is visible: 4000 x 3000 costs 48,000,000
    // bytes.
    if (Empty() || visible.isEmpty() || pixels_.Pending() || pixels_.Failed() ||
        !pixels_.Find().isNull()) {
        return 0;
    }
    return PixelCache::BytesOf(width_, height_, 4);
}

void ImageGraphic::DecodeAhead(const QRect& rect, const QRect& visible) const {
    if (DecodeCost(rect, visible) > 0) {
        pixels_.Start(PixelCache::BytesOf(width_, height_, 4), Decode(),
                      DecodeJob::Priority::Paint);
    }
}
