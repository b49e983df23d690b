#pragma once
// Writes small device-independent bitmaps for test metafiles: a 40-byte info header and
// 24-bit bottom-up rows.
#include <QByteArray>
#include <QImage>

class DibWriter {
public:
    static QByteArray InfoHeader(const QImage& image);
    static QByteArray Bits(const QImage& image);
    static QByteArray Packed(const QImage& image) { return InfoHeader(image) + Bits(image); }
    // An image of four colours, one per quadrant: top left, top right, bottom left, bottom right.
    static QImage Quadrants(int side, QColor tl, QColor tr, QColor bl, QColor br);
};
