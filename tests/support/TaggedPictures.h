#pragma once
// Tagged picture fixtures: Exif blocks (a TIFF header and one IFD), a JPEG with such a
// block as an APP1 segment or with an ICC profile in APP2 chunks, and a PNG with a chunk
// of any type (an eXIf, an iCCP) added after its IHDR.
#include <QByteArray>
#include <QtEndian>
#include <vector>
#include <zlib.h>

namespace TaggedPictures {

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
inline QByteArray Segment(char marker, const QByteArray& payload) {
    QByteArray segment("\xFF", 1);
    segment.append(marker);
    segment.append(char((payload.size() + 2) >> 8));
    segment.append(char((payload.size() + 2) & 0xFF));
    return segment + payload;
}

inline QByteArray JpegWithExif(const QByteArray& jpeg, const QByteArray& block) {
    return jpeg.left(2) + Segment('\xE1', QByteArray("Exif\0\0", 6) + block) + jpeg.mid(2);
}

// The JPEG with profile split into APP2 "ICC_PROFILE" chunks of at most chunkBytes, written
// in the order of order (chunk numbers from 1; empty: in order), each claiming count chunks
// (0: as many as there are).
inline QByteArray JpegWithIcc(const QByteArray& jpeg, const QByteArray& profile,
                              int chunkBytes = 60000, std::vector<int> order = {}, int count = 0) {
    const int chunks = int((profile.size() + chunkBytes - 1) / chunkBytes);
    if (order.empty()) {
        for (int i = 1; i <= chunks; ++i) {
            order.push_back(i);
        }
    }
    QByteArray segments;
    for (const int number : order) {
        QByteArray payload("ICC_PROFILE\0", 12);
        payload.append(char(number));
        payload.append(char(count != 0 ? count : chunks));
        payload.append(profile.mid(qsizetype(number - 1) * chunkBytes, chunkBytes));
        segments.append(Segment('\xE2', payload));
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// An iCCP chunk's data: a profile name, deflate, the compressed profile.
inline QByteArray IccpData(const QByteArray& profile) {
    uLongf size = compressBound(uLong(profile.size()));
    QByteArray compressed(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
             reinterpret_cast<const Bytef*>(profile.constData()), uLong(profile.size()));
    compressed.resize(qsizetype(size));
    return QByteArray("profile\0\0", 9) + compressed;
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

} // namespace TaggedPictures
