#pragma once
// The Orientation tag (0x0112) of an Exif block, read by a small bounds-checked parser of its
// own, and the turn and mirror that draw the stored picture upright. Only the first IFD is
// read and no offset is followed twice, so any input is read in bounded time. Anything
// damaged, absurd or missing reads as orientation 1 (upright as stored); nothing fails.
#include <QByteArray>
#include <QImage>
#include <QRect>

class ExifOrientation {
public:
    // The orientation in a JPEG APP1 segment's payload ("Exif\0\0" and a TIFF header); 1
    // for any other segment.
    static int FromApp1(const uchar* data, qsizetype size);
    // The orientation in a TIFF-headed Exif block, as in PNG's eXIf chunk (which some
    // writers also start with "Exif\0\0").
    static int FromTiffHeader(const uchar* data, qsizetype size);
    static int FromTiffHeader(const QByteArray& block) {
        return FromTiffHeader(reinterpret_cast<const uchar*>(block.constData()), block.size());
    }

    // Whether the orientation swaps the picture's width and height (5 to 8).
    static bool Transposed(int orientation) { return orientation >= 5 && orientation <= 8; }
    // The upright picture's size for a stored one of width x height.
    static QSize UprightSize(int width, int height, int orientation) {
        return Transposed(orientation) ? QSize(height, width) : QSize(width, height);
    }
    // The rectangle of the stored picture (of storedSize) that shows as upright in the
    // upright picture, and the other way round.
    static QRect StoredRect(const QRect& upright, QSize storedSize, int orientation);
    static QRect UprightRect(const QRect& stored, QSize storedSize, int orientation);
    // The stored picture turned and mirrored upright, in its own format; stored itself for
    // orientation 1 or a null image, null when the turned copy cannot be allocated.
    static QImage Upright(QImage stored, int orientation);
};
