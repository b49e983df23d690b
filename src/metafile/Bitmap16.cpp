/*
 * Turns a 16-bit-era device bitmap inside a metafile record into an RGB32 image. Decode first
 * checks the header, the layout and the extent of the rows against the record, then converts pixel
 * by pixel through PixelAt, which relies on those checks and tests nothing itself.
 */
#include "metafile/Bitmap16.h"

namespace {

QRgb PixelAt(const uchar* row, int x, int bitsPixel, QRgb zero, QRgb one) {
    switch (bitsPixel) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        return (row[x / 8] >> (7 - x % 8)) & 1 ? one : zero;
    case 16: {
        const int v = row[2 * x] | (row[2 * x + 1] << 8);
        // Five bits per channel, red highest: 31 becomes 255 and 16 becomes 131.
        return qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
    }
    case 24:
        return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: // 32
        return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    }
}

} // namespace

QImage Bitmap16::Decode(const MetafileRecordView& r, qint64 headerAt, qint64 bitsAt,
                        qint64 maxPixels, QColor zeroBits, QColor oneBits) {
    if (!r.Fits(headerAt, kHeaderSize)) {
        return {};
    }
    const qint64 width = r.I16(headerAt + 2), height = r.I16(headerAt + 4);
    const qint64 rowBytes = r.I16(headerAt + 6);
    const int planes = r.U8(headerAt + 8), bitsPixel = r.U8(headerAt + 9);
    const bool known = bitsPixel == 1 || bitsPixel == 16 || bitsPixel == 24 || bitsPixel == 32;
    // Rows may be padded but not too short: 10 one-bit pixels need (10 + 7) / 8 = 2 bytes.
    if (!known || planes != 1 || width <= 0 || height <= 0 || width * height > maxPixels ||
        rowBytes < (width * bitsPixel + 7) / 8 || !r.Fits(bitsAt, height, rowBytes)) {
        return {};
    }
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    const QRgb zero = zeroBits.rgb(), one = oneBits.rgb();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = r.Data() + bitsAt + y * rowBytes;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = PixelAt(row, x, bitsPixel, zero, one);
        }
    }
    return image;
}
