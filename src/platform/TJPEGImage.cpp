/*
 * Lets callers obtain objects through a class descriptor, whose factory builds one with default
 * state, or through Clone, which duplicates this one.
 */
#include "platform/TJPEGImage.h"
#include "platform/Exception.h"

const TGraphicClass& TJPEGImage::Class() {
    // Initialised once, on the first call, and shared by later callers.
    static const TGraphicClass cls{QStringLiteral("TJPEGImage"),
                                   [] { return std::make_unique<TJPEGImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    return std::make_unique<TJPEGImage>(*this);
}

void TJPEGImage::LoadFromBytes(const QByteArray&) {
    throw EInvalidGraphic(QStringLiteral("JPEG エラー #53"));
}

void TJPEGImage::Draw(QPainter&, const QRect&) const {}
void TJPEGImage::WriteData(TStream&) const {}
void TJPEGImage::ReadData(QByteArray) {}
