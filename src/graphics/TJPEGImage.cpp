#include "graphics/TJPEGImage.h"
#include <QPainter>

const TGraphicClass& TJPEGImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TJPEGImage"),
                                   [] { return std::make_unique<TJPEGImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    return std::make_unique<TJPEGImage>(*this);
}

void TJPEGImage::LoadFromBytes(const QByteArray& bytes) {
    const JpegDecoder::Header header = JpegDecoder::ReadHeader(bytes, Limits());
    SetBytes(bytes);
    header_ = header;
    pixels_ = QImage();
    decodeTried_ = false;
}

void TJPEGImage::Draw(QPainter& painter, const QRect& rect) const {
    if (Empty()) {
        return;
    }
    if (!decodeTried_) {
        decodeTried_ = true;
        pixels_ = JpegDecoder::Decode(Bytes(), header_);
    }
    if (!pixels_.isNull()) {
        painter.drawImage(rect, pixels_);
    }
}

void TJPEGImage::ClearDecoded() {
    header_ = JpegDecoder::Header();
    pixels_ = QImage();
    decodeTried_ = false;
}
