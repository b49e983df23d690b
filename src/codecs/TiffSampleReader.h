#pragma once
// Reads the pixels of a TIFF through libtiff's scanline, strip and tile interfaces and
// converts them itself (TiffRowConverter), strip by strip or tile by tile, so no more than
// one strip or row of tiles is held besides the picture. Every buffer is sized and checked
// before it is allocated; any read that libtiff refuses fails with the image message.
#include "codecs/TiffLayout.h"
#include "codecs/TiffOrientedImage.h"
#include <tiffio.h>

class TiffSampleReader {
public:
    // fileSize bounds what an uncompressed strip or tile can hold; maxPixels the picture
    // and, four bytes a pixel, the decoded samples held at once.
    static void Read(TIFF* tiff, const TiffLayout& layout, qint64 fileSize, qint64 maxPixels,
                     TiffOrientedImage& image);
};
