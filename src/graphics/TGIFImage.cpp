/*
 * Decodes the first frame when the file is loaded and keeps it in the object, with the screen size
 * and frame position that Draw scales by.
 */
#include "graphics/TGIFImage.h"
#include "codecs/GifDecoder.h"
#include <QPainter>

const TGraphicClass& TGIFImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TGIFImage"),
                                   [] { return std::make_unique<TGIFImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TGIFImage::Clone() const {
    return std::make_unique<TGIFImage>(*this);
}

void TGIFImage::LoadFromBytes(const QByteArray& bytes) {
    // Runs before anything is stored, so a failure thrown here leaves the old picture whole.
    GifDecoder::FirstFrame frame = GifDecoder::ReadFirstFrame(bytes, Limits());
    SetBytes(bytes);
    width_ = frame.screenWidth;
    height_ = frame.screenHeight;
    frame_ = std::move(frame.visible);
    frameOrigin_ = frame.origin;
}

void TGIFImage::Draw(QPainter& painter, const QRect& rect) const {
    if (frame_.isNull() || width_ <= 0 || height_ <= 0) {
        return;
    }
    // A 100 by 50 screen drawn into 200 by 100 doubles everything: a 30 by 20 frame at (10, 5)
    // lands 20 right and 10 down, 60 by 40 in size.
    const qreal sx = qreal(rect.width()) / width_;
    const qreal sy = qreal(rect.height()) / height_;
    const QRectF target(rect.x() + frameOrigin_.x() * sx, rect.y() + frameOrigin_.y() * sy,
                        frame_.width() * sx, frame_.height() * sy);
    painter.drawImage(target, frame_);
}

void TGIFImage::ClearDecoded() {
    width_ = height_ = 0;
    frame_ = QImage();
    frameOrigin_ = QPoint();
}
