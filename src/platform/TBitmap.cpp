/*
 * Describes the class to code that creates graphics by descriptor, whose factory makes an empty
 * object, while Clone copies an existing one.
 */
#include "platform/TBitmap.h"
#include "platform/Exception.h"

const TGraphicClass& TBitmap::Class() {
    // Built on the first call; later calls return the same object.
    static const TGraphicClass cls{QStringLiteral("TBitmap"),
                                   [] { return std::make_unique<TBitmap>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    return std::make_unique<TBitmap>(*this);
}

void TBitmap::LoadFromBytes(const QByteArray&) {
    throw EInvalidGraphic(QStringLiteral("ビットマップイメージが不正です"));
}

void TBitmap::Draw(QPainter&, const QRect&) const {}
void TBitmap::WriteData(TStream&) const {}
void TBitmap::ReadData(QByteArray) {}
