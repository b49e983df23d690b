#pragma once
// Reads the first picture of a TIFF file, entirely in memory and without a word to stderr:
// grey, palette, RGB and CMYK pictures of 1 to 32 bits per sample, unsigned, signed or
// floating point, with or without alpha, in strips or tiles, contiguous or in planes, through
// the reader's own sample conversion; YCbCr, Lab, log-luminance and old-style JPEG pictures
// through libtiff's RGBA interface. The orientation tag is applied, all eight of them.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>

class TiffDecoder {
public:
    // Premultiplied ARGB; fails with the image message on anything libtiff cannot read or
    // that is over the limits.
    static QImage Decode(const QByteArray& file, DecodeLimits limits);
};
