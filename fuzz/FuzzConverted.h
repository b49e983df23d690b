#pragma once
// What the fuzz targets of the formats a drop converts (WebP, AVIF, HEIF, SVG) and the seed
// replay share: the bytes converted to a PNG picture, which is then drawn and its data read
// back. Failures to convert are the decoders' exceptions, left to the caller.
#include "FuzzDraw.h"
#include "FuzzMetafile.h"
#include "graphics/ConvertedPicture.h"
#include "graphics/TPngImage.h"

inline void FuzzReplayConverted(ConvertedPicture::Format format, const QByteArray& bytes,
                                bool& loaded) {
    const std::unique_ptr<TPngImage> picture = ConvertedPicture::Convert(format, bytes);
    loaded = true;
    TPngImage read;
    FuzzDrawAndRoundTrip(*picture, read, size_t(bytes.size()));
}

// One run of a target: SVG text needs the application's fonts.
inline int FuzzConverted(ConvertedPicture::Format format, const char* name, const uint8_t* data,
                         size_t size) {
    FuzzEnsureGuiApplication(name);
    bool loaded = false;
    try {
        FuzzReplayConverted(
            format, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), loaded);
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
