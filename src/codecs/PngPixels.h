#pragma once
// Decodes a PNG held in memory to ARGB32 (not premultiplied) with libpng, for the PNG
// entries of icons. Samples are taken as they stand, with no gamma processing, the way
// viewers show them; 16-bit samples are scaled to 8 bits. Nothing is printed.
#include <QImage>

class PngPixels {
public:
    // A null image when libpng rejects the data or the picture has more than
    // PixelLimit::kMaxPixels pixels.
    static QImage Decode(const uchar* data, size_t size);
};
