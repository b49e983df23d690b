/*
 * The two parsing entry points strip an optional or required Exif prefix and walk the first IFD to
 * a number from 1 to 8. That number then selects the case in Upright, which turns pixels, and in
 * StoredRect and UprightRect, which turn rectangles between the two pictures. The three switches
 * describe the same geometry, so a change to one case has to be matched in the others.
 */
#include "codecs/ExifOrientation.h"
#include <QTransform>
#include <cstring>

namespace {

constexpr quint16 kOrientationTag = 0x0112;
constexpr quint16 kTypeShort = 3;
constexpr qsizetype kTiffHeaderSize = 8;
constexpr qsizetype kEntrySize = 12;

// Reads 16- and 32-bit numbers of the block's byte order, every read checked.
class BlockReader {
public:
    BlockReader(const uchar* data, qsizetype size, bool bigEndian)
        : data_(data), size_(size), bigEndian_(bigEndian) {}

    // U16 and U32 do not test their offset, so callers settle the range here first. Comparing
    // count with size_ - offset avoids a sum that could overflow: with size 20 and offset 18, a
    // count of 2 passes and 3 does not.
    bool Has(qint64 offset, qint64 count) const {
        return offset >= 0 && count >= 0 && offset <= size_ && count <= size_ - offset;
    }
    quint16 U16(qint64 offset) const {
        const uchar* p = data_ + offset;
        // The bytes 01 12 give 0x0112 in big-endian order and 0x1201 in little-endian order.
        return bigEndian_ ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
    }
    quint32 U32(qint64 offset) const {
        const uchar* p = data_ + offset;
        return bigEndian_ ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                          : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    }

private:
    const uchar* data_;
    qsizetype size_;
    bool bigEndian_;
};

} // namespace

int ExifOrientation::FromApp1(const uchar* data, qsizetype size) {
    static constexpr char kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (data == nullptr || size < qsizetype(sizeof kExif) ||
        std::memcmp(data, kExif, sizeof kExif) != 0) {
        return 1;
    }
    return FromTiffHeader(data + sizeof kExif, size - qsizetype(sizeof kExif));
}

int ExifOrientation::FromTiffHeader(const uchar* data, qsizetype size) {
    static constexpr char kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (data != nullptr && size >= qsizetype(sizeof kExif) &&
        std::memcmp(data, kExif, sizeof kExif) == 0) {
        // Offsets in the block count from the byte-order mark, so the base has to move past the
        // prefix before anything is read.
        data += sizeof kExif;
        size -= qsizetype(sizeof kExif);
    }
    // Eight bytes cover the mark, the number at 2 and the offset at 4, which are read below
    // without a call to Has.
    if (data == nullptr || size < kTiffHeaderSize) {
        return 1;
    }
    bool bigEndian = false;
    if (data[0] == 'M' && data[1] == 'M') {
        bigEndian = true;
    } else if (data[0] != 'I' || data[1] != 'I') {
        return 1;
    }
    const BlockReader reader(data, size, bigEndian);
    if (reader.U16(2) != 42) {
        return 1;
    }
    // Held in 64 bits, so adding the entry table's length to an offset near 2^32 cannot wrap. An
    // offset below 8 would point into the header itself.
    const qint64 ifd = reader.U32(4);
    if (ifd < kTiffHeaderSize || !reader.Has(ifd, 2)) {
        return 1;
    }
    // An IFD whose entries run past the block is damaged as a whole.
    const int entries = reader.U16(ifd);
    // This one check covers every read in the loop: 3 entries need 36 bytes after the two-byte
    // count.
    if (!reader.Has(ifd + 2, qint64(entries) * kEntrySize)) {
        return 1;
    }
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = ifd + 2 + qint64(i) * kEntrySize;
        // The first entry with the tag decides the result, and later duplicates are not looked at.
        if (reader.U16(entry) != kOrientationTag) {
            continue;
        }
        // A short held in the entry itself; any other form is not the tag Exif defines.
        if (reader.U16(entry + 2) != kTypeShort || reader.U32(entry + 4) != 1) {
            return 1;
        }
        // A short sits in the first two bytes of the four-byte value field in either byte order,
        // so U16 reads it where U32 would give a shifted number for big-endian data.
        const int value = reader.U16(entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

QImage ExifOrientation::Upright(QImage stored, int orientation) {
    if (stored.isNull() || orientation <= 1 || orientation > 8) {
        return stored;
    }
    QImage upright;
    switch (orientation) {
    case 2:
        // Calling mirrored on an rvalue lets Qt flip in place when no other QImage shares the
        // pixels.
        upright = std::move(stored).mirrored(true, false);
        break;
    case 3:
        upright = std::move(stored).mirrored(true, true);
        break;
    case 4:
        upright = std::move(stored).mirrored(false, true);
        break;
    case 5: // transposed: stored row y is upright column y
        // The clockwise turn takes stored (x, y) to (h - 1 - y, x), and the horizontal flip makes
        // that (y, x). Case 7 flips vertically instead and ends at (h - 1 - y, w - 1 - x).
        upright = stored.transformed(QTransform().rotate(90)).mirrored(true, false);
        break;
    case 6:
        upright = stored.transformed(QTransform().rotate(90));
        break;
    case 7: // transversed
        upright = stored.transformed(QTransform().rotate(90)).mirrored(false, true);
        break;
    default: // 8
        upright = stored.transformed(QTransform().rotate(270));
        break;
    }
    return upright;
}

// Here w and h are the stored sides even though the rectangle is an upright one. For a stored 40 x
// 30 picture with orientation 6, the upright 10 x 5 rectangle at (0, 0) comes from the stored 5 x
// 10 one at (0, 30 - 10) = (0, 20).
QRect ExifOrientation::StoredRect(const QRect& upright, QSize storedSize, int orientation) {
    const int w = storedSize.width(), h = storedSize.height();
    const int x = upright.x(), y = upright.y(), uw = upright.width(), uh = upright.height();
    switch (orientation) {
    case 2:
        return QRect(w - (x + uw), y, uw, uh);
    case 3:
        return QRect(w - (x + uw), h - (y + uh), uw, uh);
    case 4:
        return QRect(x, h - (y + uh), uw, uh);
    case 5:
        return QRect(y, x, uh, uw);
    case 6:
        return QRect(y, h - (x + uw), uh, uw);
    case 7:
        return QRect(w - (y + uh), h - (x + uw), uh, uw);
    case 8:
        return QRect(w - (y + uh), x, uh, uw);
    default:
        return upright;
    }
}

// The inverse of StoredRect. Cases 2 to 5 undo themselves and keep their formulas; 7 does too,
// with w and h exchanged because the upright sides are swapped. Cases 6 and 8 undo each other, so
// each takes the other's form from StoredRect, again with the sides exchanged.
QRect ExifOrientation::UprightRect(const QRect& stored, QSize storedSize, int orientation) {
    const int w = storedSize.width(), h = storedSize.height();
    const int x = stored.x(), y = stored.y(), sw = stored.width(), sh = stored.height();
    switch (orientation) {
    case 2:
        return QRect(w - (x + sw), y, sw, sh);
    case 3:
        return QRect(w - (x + sw), h - (y + sh), sw, sh);
    case 4:
        return QRect(x, h - (y + sh), sw, sh);
    case 5:
        return QRect(y, x, sh, sw);
    case 6:
        return QRect(h - (y + sh), x, sh, sw);
    case 7:
        return QRect(h - (y + sh), w - (x + sw), sh, sw);
    case 8:
        return QRect(y, w - (x + sw), sh, sw);
    default:
        return stored;
    }
}
