/*
 * Supplies the class record through which a TPngImage can be made without naming its type.
 */
#include "platform/TPngImage.h"
#include "platform/Exception.h"

const TGraphicClass& TPngImage::Class() {
    // Built on the first call and kept until exit, so pointers to it stay valid.
    static const TGraphicClass cls{QStringLiteral("TPngImage"),
                                   [] { return std::make_unique<TPngImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TPngImage::Clone() const {
    return std::make_unique<TPngImage>(*this);
}

void TPngImage::LoadFromBytes(const QByteArray&) {
    throw EInvalidGraphic(QStringLiteral("\"Portable Network Graphics\" 画像が不正です"));
}

void TPngImage::Draw(QPainter&, const QRect&) const {}
void TPngImage::WriteData(TStream&) const {}
void TPngImage::ReadData(QByteArray) {}
