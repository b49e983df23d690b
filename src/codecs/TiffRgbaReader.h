#pragma once
// Reads the pixels of a TIFF through libtiff's RGBA interface, for the colour models that
// only it converts (YCbCr with subsampling and JPEG-in-TIFF, the Lab and log-luminance
// models, old-style JPEG): band by band, a strip or a row of tiles high, in the order the
// file stores them, so the caller's orientation applies as for every other picture.
#include "codecs/TiffLayout.h"
#include <QImage>
#include <tiffio.h>

class TiffRgbaReader {
public:
    // Fails with the image message on anything the RGBA interface refuses, and on samples
    // that a file of fileSize bytes cannot hold by its codec's greatest expansion.
    // The picture is allocated once the file has passed the checks.
    static QImage Read(TIFF* tiff, const TiffLayout& layout, qint64 fileSize, qint64 maxPixels);
};
