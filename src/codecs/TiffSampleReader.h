#pragma once
// Reads the pixels of a TIFF through libtiff's scanline, strip and tile interfaces and
// converts them itself (TiffRowConverter), strip by strip or tile by tile, so no more than
// one strip or row of tiles is held besides the picture, and many short rows at a time, so
// that a row costs little more than its pixels. Every buffer is sized and checked before it
// is allocated; any read that libtiff refuses fails with the image message.
#include "codecs/TiffLayout.h"
#include <QImage>
#include <tiffio.h>

class TiffSampleReader {
public:
    // The picture, allocated once the file has passed the checks. fileSize bounds what the
    // strips or tiles can hold by their codec's greatest expansion; maxPixels the picture
    // and, four bytes a pixel, the decoded samples held at once.
    static QImage Read(TIFF* tiff, const TiffLayout& layout, qint64 fileSize, qint64 maxPixels);
};
