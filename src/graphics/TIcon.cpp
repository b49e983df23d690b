/*
 * Decodes the icon's bytes before handing them and the decoded result to the base class, so a
 * failed decode never reaches SetLoaded.
 */
#include "graphics/TIcon.h"
#include "codecs/IcoDecoder.h"

const TGraphicClass& TIcon::Class() {
    static const TGraphicClass cls{QStringLiteral("TIcon"),
                                   [] { return std::make_unique<TIcon>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
    return std::make_unique<TIcon>(*this);
}

void TIcon::LoadFromBytes(const QByteArray& bytes) {
    SetLoaded(bytes, IcoDecoder::Decode(bytes, LoadLimits()));
}
