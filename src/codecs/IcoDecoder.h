#pragma once
// Reads an icon file (ICO): the directory, then the one entry shown, a bitmap entry with its
// AND mask (or its 32-bit alpha) or a PNG entry. The entry shown is the one closest to the
// system's icon size of 32 x 32, the deeper colour winning a tie.
#include "codecs/ByteReader.h"
#include "codecs/DecodeLimits.h"
#include <QImage>

class IcoDecoder {
public:
    // Premultiplied ARGB. Fails with the icon message on anything that is not a readable
    // icon, or whose entry shown is over the limits.
    static QImage Decode(const QByteArray& file, DecodeLimits limits);

private:
    struct Candidate {
        qint64 offset = 0;
        qint64 size = 0;
        int width = 0;
        int height = 0;
        int depth = 0;
        bool png = false;
    };

    static bool Peek(const ByteReader& entry, Candidate& candidate);
    static bool Better(const Candidate& a, const Candidate& b);
    static QImage DecodeBitmapEntry(const ByteReader& entry, DecodeLimits limits);
    static QImage DecodePngEntry(const ByteReader& entry, DecodeLimits limits);
};
