// Fuzz target: arbitrary bytes through the JPEG picture's reader, drawing and data; bands
// decoded on their own or one after another from one decoder, which must have the whole
// decode's pixels wherever they are decoded at all; and the reduced decodes, of their size.
#include "FuzzDraw.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegDecoder.h"
#include "graphics/TJPEGImage.h"
#include <cstdlib>
#include <exception>

namespace {

void CompareBands(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    JpegDecoder::Header header;
    try {
        header = JpegDecoder::ReadHeader(bytes, {qint64(1) << 20});
    } catch (const std::exception&) {
        return;
    }
    // Bands are of the stored picture, before the orientation turns it.
    const QImage whole =
        JpegDecoder::DecodeRegion(bytes, header, QRect(0, 0, header.width, header.height));
    if (whole.isNull()) {
        return;
    }
    QImage banded(whole.size(), whole.format());
    const int middle = header.height / 3;
    const bool decoded =
        JpegDecoder::DecodeRowsInto(bytes, header, 0, middle, banded.scanLine(0),
                                    banded.bytesPerLine()) &&
        JpegDecoder::DecodeRowsInto(bytes, header, middle, header.height - middle,
                                    banded.scanLine(middle), banded.bytesPerLine());
    if (decoded && banded != whole) {
        std::abort();
    }
    // The same thirds read one after another from one decoder.
    QImage pieces(whole.size(), whole.format());
    JpegDecoder::RowReader reader(bytes, header);
    const int second = 2 * header.height / 3;
    const bool read =
        middle > 0 && second > middle &&
        reader.Read(0, middle, pieces.scanLine(0), pieces.bytesPerLine()) &&
        reader.Read(middle, second - middle, pieces.scanLine(middle), pieces.bytesPerLine()) &&
        reader.Read(second, header.height - second, pieces.scanLine(second), pieces.bytesPerLine());
    if (read && pieces != whole) {
        std::abort();
    }
    // Reduced decodes are turned upright, as whole ones are.
    for (const int denominator : {2, 4, 8}) {
        const QImage reduced = JpegDecoder::DecodeScaled(bytes, header, denominator);
        const QSize stored = JpegDecoder::ScaledSize(header, denominator);
        const QSize upright =
            ExifOrientation::UprightSize(stored.width(), stored.height(), header.orientation);
        if (!reduced.isNull() &&
            (reduced.size() != upright || reduced.format() != whole.format())) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CompareBands(data, size);
    return FuzzPicture<TJPEGImage>(data, size);
}
