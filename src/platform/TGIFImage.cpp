/*
 * Pairs a class descriptor, whose factory makes a default-constructed object, with Clone, which
 * copies the current one into a new owner.
 */
#include "platform/TGIFImage.h"
#include "platform/Exception.h"

// The descriptor is a function-local static, so the returned reference stays usable after the
// call.
const TGraphicClass& TGIFImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TGIFImage"),
                                   [] { return std::make_unique<TGIFImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TGIFImage::Clone() const {
    return std::make_unique<TGIFImage>(*this);
}

void TGIFImage::LoadFromBytes(const QByteArray&) {
    throw EInvalidGraphic(QStringLiteral("GIF のシグネチャが無効です"));
}

void TGIFImage::Draw(QPainter&, const QRect&) const {}
void TGIFImage::WriteData(TStream&) const {}
void TGIFImage::ReadData(QByteArray) {}
