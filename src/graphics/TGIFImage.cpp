/*
 * Decodes the first GIF frame while loading and keeps its pixels in frame_ for the first draw. The
 * frame's size, origin and opacity are stored apart from the pixels, so costs and placement can be
 * worked out after the pixels are given back. Draw and DecodeAhead then have them decoded again
 * from the bytes through the job that Decode builds.
 */
#include "graphics/TGIFImage.h"
#include "codecs/GifDecoder.h"
#include "graphics/PixelCache.h"
#include <QPainter>
#include <exception>

namespace {

// Reads rows as 32-bit pixels once the image has an alpha channel, and stops at the first pixel
// whose alpha is below 255.
bool EveryPixelOpaque(const QImage& image) {
    if (!image.hasAlphaChannel()) {
        return true;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

const TGraphicClass& TGIFImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TGIFImage"),
                                   [] { return std::make_unique<TGIFImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TGIFImage::Clone() const {
    return std::make_unique<TGIFImage>(*this);
}

void TGIFImage::LoadFromBytes(const QByteArray& bytes) {
    // Throws before any member changes, so a failed load keeps the old picture.
    GifDecoder::FirstFrame frame = GifDecoder::ReadFirstFrame(bytes, Limits());
    SetBytes(bytes);
    width_ = frame.screenWidth;
    height_ = frame.screenHeight;
    frameSize_ = frame.visible.size();
    frameOrigin_ = frame.origin;
    // The visible part is already cut to the screen, so an equal size means it covers the screen.
    // This and the size are read before the move below takes the image away.
    opaque_ = frame.visible.size() == QSize(width_, height_) && EveryPixelOpaque(frame.visible);
    frame_.Set(std::move(frame.visible));
}

// Decodes a copy of the bytes, which decoded before: should that fail all the same, the
// picture draws nothing.
std::function<QImage()> TGIFImage::Decode() const {
    return [bytes = Bytes()] {
        try {
            return GifDecoder::ReadFirstFrame(bytes, Limits()).visible;
        } catch (const std::exception&) {
            return QImage();
        }
    };
}

qint64 TGIFImage::DecodeCost(const QRect&, const QRect& visible) const {
    // An empty size means no part of the frame lies on the screen: there is nothing to decode.
    if (frameSize_.isEmpty() || visible.isEmpty() || frame_.Pending() || frame_.Failed() ||
        !frame_.Find().isNull()) {
        return 0;
    }
    return PixelCache::BytesOf(frameSize_.width(), frameSize_.height(), 4);
}

void TGIFImage::DecodeAhead(const QRect& rect, const QRect& visible) const {
    const qint64 cost = DecodeCost(rect, visible);
    if (cost > 0) {
        frame_.Start(cost, Decode(), DecodeJob::Priority::Paint);
    }
}

void TGIFImage::Draw(QPainter& painter, const QRect& rect) const {
    // The zero checks also guard the divisions by width_ and height_ below.
    if (frameSize_.isEmpty() || width_ <= 0 || height_ <= 0) {
        return;
    }
    QImage frame = frame_.Wait();
    // A decode that failed is not repeated at each draw; pixels merely given back are decoded
    // here.
    if (frame.isNull() && !frame_.Failed()) {
        frame = frame_.DecodeNow(PixelCache::BytesOf(frameSize_.width(), frameSize_.height(), 4),
                                 Decode());
    }
    if (frame.isNull()) {
        return;
    }
    // The scale comes from the screen, not the frame. A 100 x 50 screen drawn into 200 x 100 gives
    // 2 for both, so a 40 x 20 frame at (10, 5) lands 20 right and 10 down, 80 x 40 in size.
    const qreal sx = qreal(rect.width()) / width_;
    const qreal sy = qreal(rect.height()) / height_;
    const QRectF target(rect.x() + frameOrigin_.x() * sx, rect.y() + frameOrigin_.y() * sy,
                        frame.width() * sx, frame.height() * sy);
    painter.drawImage(target, frame);
}

void TGIFImage::ClearDecoded() {
    // Everything read from the old bytes goes together, so that no stale opacity or frame position
    // outlives its pixels.
    width_ = height_ = 0;
    frame_.Clear();
    frameSize_ = QSize();
    frameOrigin_ = QPoint();
    opaque_ = false;
}
