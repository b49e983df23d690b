#pragma once
// Reads the first picture of a TIFF file through libtiff's RGBA path, entirely in memory
// and without a word to stderr.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>

class TiffDecoder {
public:
    // Premultiplied ARGB; fails with the image message on anything libtiff cannot read or
    // that is over the limits.
    static QImage Decode(const QByteArray& file, DecodeLimits limits);
};
