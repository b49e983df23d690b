/*
 * Turns a QImage into the header and pixel bytes of an uncompressed 24-bit bitmap. The header's
 * positive height tells readers that rows run bottom-up, so Bits has to start with the image's
 * last row.
 */
#include "support/DibWriter.h"
#include "support/LittleEndian.h"

using LittleEndian::Append16;
using LittleEndian::Append32;

QByteArray DibWriter::InfoHeader(const QImage& image) {
    QByteArray out;
    Append32(out, 40);
    Append32(out, quint32(image.width()));
    Append32(out, quint32(image.height()));
    Append16(out, 1);
    Append16(out, 24);
    for (int i = 0; i < 6; ++i)
        Append32(out, 0);
    return out;
}

QByteArray DibWriter::Bits(const QImage& image) {
    QByteArray out;
    // Each row is padded with zeros to a multiple of four bytes: 5 pixels need 15 and take 16.
    const int stride = (image.width() * 3 + 3) & ~3;
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            row[3 * x] = char(qBlue(c));
            row[3 * x + 1] = char(qGreen(c));
            row[3 * x + 2] = char(qRed(c));
        }
        out += row;
    }
    return out;
}

QImage DibWriter::Quadrants(int side, QColor tl, QColor tr, QColor bl, QColor br) {
    QImage image(side, side, QImage::Format_RGB32);
    // With an odd side the right and bottom quadrants are larger: 5 splits into 2 and 3.
    const int half = side / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixelColor(x, y, y < half ? (x < half ? tl : tr) : (x < half ? bl : br));
    return image;
}
