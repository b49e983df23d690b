#pragma once
// Writes decoded pixels as a PNG file, losslessly and quickly (zlib's fastest level): 8-bit
// RGBA for a picture with an alpha channel, 8-bit RGB otherwise. Pictures converted from
// formats the board file cannot record are kept as these bytes.
#include <QByteArray>
#include <QImage>

class PngEncoder {
public:
    // An empty result means libpng failed (out of memory); a null image gives none either.
    static QByteArray Encode(const QImage& image);
};
