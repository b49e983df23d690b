// Fuzz target: arbitrary bytes through the Exif orientation parser, as a JPEG APP1 payload
// and as a TIFF-headed block (PNG's eXIf), and the turn it gives applied to a small picture,
// which must come out of the upright size.
#include "codecs/ExifOrientation.h"
#include <QImage>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fromApp1 = ExifOrientation::FromApp1(data, qsizetype(size));
    const int fromBlock = ExifOrientation::FromTiffHeader(data, qsizetype(size));
    for (const int orientation : {fromApp1, fromBlock}) {
        if (orientation < 1 || orientation > 8) {
            std::abort();
        }
        QImage stored(3, 2, QImage::Format_RGB32);
        stored.fill(Qt::red);
        const QImage upright = ExifOrientation::Upright(stored, orientation);
        if (upright.size() != ExifOrientation::UprightSize(3, 2, orientation)) {
            std::abort();
        }
    }
    return 0;
}
