/*
 * Supplies the class record, with its name and factory, for TWICImage.
 */
#include "platform/TWICImage.h"
#include "platform/Exception.h"

const TGraphicClass& TWICImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TWICImage"),
                                   [] { return std::make_unique<TWICImage>(); }};
    return cls;
}

// The copy has its own lifetime and belongs to the caller.
std::unique_ptr<TGraphic> TWICImage::Clone() const {
    return std::make_unique<TWICImage>(*this);
}

void TWICImage::LoadFromBytes(const QByteArray&) {
    throw EInvalidGraphic(QStringLiteral("画像が不正です"));
}

void TWICImage::Draw(QPainter&, const QRect&) const {}
void TWICImage::WriteData(TStream&) const {}
void TWICImage::ReadData(QByteArray) {}
