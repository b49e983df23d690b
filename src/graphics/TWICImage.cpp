/*
 * Decodes a TIFF picture under the load limits before anything is stored, because the decoder's
 * result is an argument of the storing call.
 */
#include "graphics/TWICImage.h"
#include "codecs/TiffDecoder.h"

const TGraphicClass& TWICImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TWICImage"),
                                   [] { return std::make_unique<TWICImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TWICImage::Clone() const {
    return std::make_unique<TWICImage>(*this);
}

void TWICImage::LoadFromBytes(const QByteArray& bytes) {
    SetLoaded(bytes, TiffDecoder::Decode(bytes, LoadLimits()));
}
