#include "graphics/TPngImage.h"
#include "codecs/PngDecoder.h"
#include "graphics/PixelCache.h"
#include <QPainter>

const TGraphicClass& TPngImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TPngImage"),
                                   [] { return std::make_unique<TPngImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TPngImage::Clone() const {
    return std::make_unique<TPngImage>(*this);
}

// A picture file is shown right after it is chosen: its pixels are kept from the check.
void TPngImage::LoadFromBytes(const QByteArray& bytes) {
    Load(bytes, true);
}

// The whole picture is checked; with keepPixels the decoded pixels stay, otherwise the
// check runs row by row and the first draw decodes again, so a board being loaded does not
// hold the pixels of every picture at once.
void TPngImage::Load(const QByteArray& bytes, bool keepPixels) {
    PngDecoder decoder(bytes, Limits());
    const PngDecoder::Header header = decoder.ReadChunks();
    QImage pixels;
    if (keepPixels) {
        PixelCache::Instance().MakeRoomFor(PixelCache::BytesOf(header.width, header.height, 4));
        pixels = decoder.Decode();
        if (pixels.isNull()) {
            PngDecoder::FailInvalidContent();
        }
    } else if (!decoder.Check()) {
        PngDecoder::FailInvalidContent();
    }
    SetBytes(bytes);
    width_ = int(header.width);
    height_ = int(header.height);
    if (keepPixels) {
        pixels_.Set(std::move(pixels));
    } else {
        pixels_.Clear();
    }
}

qint64 TPngImage::PixelBytes() const {
    return PixelCache::BytesOf(width_, height_, 4);
}

// Decodes from a copy of the bytes, which were walked when the picture was loaded.
std::function<QImage()> TPngImage::Decoder() const {
    return [bytes = Bytes()] {
        PngDecoder decoder(bytes, Limits());
        decoder.TrustChunks();
        return decoder.Decode();
    };
}

qint64 TPngImage::DecodeCost(const QRect&, const QRect& visible) const {
    if (Empty() || visible.isEmpty() || pixels_.Pending() || pixels_.Failed() ||
        !pixels_.Find().isNull()) {
        return 0;
    }
    return PixelBytes();
}

void TPngImage::DecodeAhead(const QRect& rect, const QRect& visible) const {
    if (DecodeCost(rect, visible) > 0) {
        pixels_.Start(PixelBytes(), Decoder(), DecodeJob::Priority::Paint);
    }
}

void TPngImage::Draw(QPainter& painter, const QRect& rect) const {
    if (Empty()) {
        return;
    }
    QImage pixels = pixels_.Wait();
    if (pixels.isNull() && !pixels_.Failed()) {
        pixels = pixels_.DecodeNow(PixelBytes(), Decoder());
    }
    if (!pixels.isNull()) {
        painter.drawImage(rect, pixels);
    }
}

void TPngImage::ClearDecoded() {
    width_ = height_ = 0;
    pixels_.Clear();
}
