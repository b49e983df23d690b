#pragma once
// Tagged picture fixtures: Exif blocks (a TIFF header and one IFD), a JPEG with such a
// block as an APP1 segment, and a PNG with a chunk of any type added after its IHDR.
#include <QByteArray>
#include <QtEndian>
#include <zlib.h>

namespace ExifBlock {

// A TIFF header and one IFD of the Orientation tag (a short), in either byte order.
inline QByteArray Orientation(int orientation, bool bigEndian = false) {
    QByteArray block(bigEndian ? "MM" : "II", 2);
    block.resize(26);
    const auto put16 = [&](int at, quint16 value) {
        if (bigEndian) {
            qToBigEndian(value, block.data() + at);
        } else {
            qToLittleEndian(value, block.data() + at);
        }
    };
    const auto put32 = [&](int at, quint32 value) {
        if (bigEndian) {
            qToBigEndian(value, block.data() + at);
        } else {
            qToLittleEndian(value, block.data() + at);
        }
    };
    put16(2, 42);
    put32(4, 8);      // the IFD
    put16(8, 1);      // one entry
    put16(10, 0x112); // Orientation
    put16(12, 3);     // SHORT
    put32(14, 1);
    put32(18, 0);
    put16(18, quint16(orientation));
    put32(22, 0); // no next IFD
    return block;
}

// The JPEG with an APP1 segment of "Exif\0\0" and block after its start marker.
inline QByteArray JpegWithExif(const QByteArray& jpeg, const QByteArray& block) {
    QByteArray payload = QByteArray("Exif\0\0", 6) + block;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((payload.size() + 2) >> 8));
    segment.append(char((payload.size() + 2) & 0xFF));
    segment.append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// The PNG with a chunk of type (4 letters) and data inserted after its IHDR.
inline QByteArray PngWithChunk(const QByteArray& png, const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk.append(type, 4);
    chunk.append(data);
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4),
                               uInt(chunk.size() - 4))),
                 crc.data());
    constexpr int kAfterHeader = 8 + 25;
    return png.left(kAfterHeader) + chunk + crc + png.mid(kAfterHeader);
}

} // namespace ExifBlock
