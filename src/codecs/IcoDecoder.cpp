/*
 * Picks one picture out of an icon directory and decodes only that one. Decode first passes the
 * entries within reach to Peek, which reads their headers without touching pixels, and Better
 * keeps the front-runner. The Candidate carries the winner's offset, size and kind into the second
 * step, where the PNG or the bitmap path produces the image. A null image from either path ends in
 * a failed Require, and no other entry is tried in its place.
 */
#include "codecs/IcoDecoder.h"
#include "codecs/DibDecoder.h"
#include "codecs/PngDecoder.h"
#include <cstring>
#include <optional>

namespace {

const QString& InvalidIcon() {
    static const QString message = QStringLiteral("アイコンイメージが不正です");
    return message;
}

// The literal has a ninth, terminating byte, so comparisons must give the length 8 themselves.
constexpr char PngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kSystemIconSize = 32;

// Samples per pixel by PNG colour type; a palette index counts as one. An unknown type gives 0,
// which makes the depth 0 and loses ties but does not rule the entry out.
int PngChannels(int colourType) {
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 0;
    }
}

} // namespace

QImage IcoDecoder::Decode(const QByteArray& file, DecodeLimits limits) {
    const ByteReader ico(file, InvalidIcon());
    ico.Require(ico.Has(0, 6), "directory header cut short");
    ico.Require(ico.U16(0) == 0 && ico.U16(2) == 1, "not an icon directory");
    const int count = ico.U16(4);
    ico.Require(count > 0, "no entries");
    ico.Require(ico.Has(6, qint64(16) * count), "directory cut short");
    std::optional<Candidate> best;
    for (int i = 0; i < count; ++i) {
        const qint64 base = 6 + qint64(16) * i;
        Candidate candidate;
        candidate.size = ico.U32(base + 8);
        candidate.offset = ico.U32(base + 12);
        // Entries whose data is out of reach or unreadable cannot be chosen.
        if (!ico.Has(candidate.offset, candidate.size) ||
            !Peek(ico.Slice(candidate.offset, candidate.size), candidate)) {
            continue;
        }
        // Only a strictly better entry replaces the best, so of equal ones the first in the
        // directory stays.
        if (!best || Better(candidate, *best)) {
            best = candidate;
        }
    }
    ico.Require(best.has_value(), "no readable entry");
    const ByteReader entry = ico.Slice(best->offset, best->size);
    QImage image = best->png ? DecodePngEntry(entry, limits) : DecodeBitmapEntry(entry, limits);
    ico.Require(!image.isNull(), "entry does not decode");
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The entry's real size and colour depth, from its own header rather than the directory's
// bytes, which writers often leave at zero.
bool IcoDecoder::Peek(const ByteReader& entry, Candidate& candidate) {
    // 26 bytes reach through the signature, the chunk's length and type, and IHDR's fields up to
    // the colour type at offset 25.
    if (entry.Has(0, 26) && std::memcmp(entry.Bytes(0, 8), PngSignature, 8) == 0) {
        if (entry.U32BigEndian(8) != 13 || std::memcmp(entry.Bytes(12, 4), "IHDR", 4) != 0) {
            return false;
        }
        const quint32 width = entry.U32BigEndian(16);
        const quint32 height = entry.U32BigEndian(20);
        candidate.png = true;
        // Clamped first, since a larger unsigned value would not fit the int.
        candidate.width = int(qMin<quint32>(width, INT_MAX));
        candidate.height = int(qMin<quint32>(height, INT_MAX));
        // Bits per pixel, comparable with a bitmap's: 8-bit RGBA gives 8 * 4 = 32.
        candidate.depth = entry.U8(24) * PngChannels(entry.U8(25));
        return width > 0 && height > 0;
    }
    if (!entry.Has(0, 16)) {
        return false;
    }
    const quint32 headerSize = entry.U32(0);
    if (headerSize == 12) {
        candidate.width = entry.U16(4);
        // The stored height covers the colour rows and the mask rows together, so 64 means a
        // 32-pixel icon.
        candidate.height = entry.U16(6) / 2;
        candidate.depth = entry.U16(10);
    } else if (headerSize >= 40) {
        candidate.width = entry.I32(4);
        candidate.height = entry.I32(8) / 2;
        candidate.depth = entry.U16(14);
    } else {
        return false;
    }
    return candidate.width > 0 && candidate.height > 0;
}

// For example, 16 x 16 and 48 x 48 are both 32 away from the target; the larger area then picks 48
// x 48.
bool IcoDecoder::Better(const Candidate& a, const Candidate& b) {
    auto distance = [](const Candidate& c) {
        return qAbs(qint64(c.width) - kSystemIconSize) + qAbs(qint64(c.height) - kSystemIconSize);
    };
    if (distance(a) != distance(b)) {
        return distance(a) < distance(b);
    }
    const qint64 areaA = qint64(a.width) * a.height;
    const qint64 areaB = qint64(b.width) * b.height;
    if (areaA != areaB) {
        return areaA > areaB; // scaling down looks better than scaling up
    }
    return a.depth > b.depth;
}

// The colour bitmap, then the AND mask whose set bits are transparent. A 32-bit entry with
// a real alpha channel needs no mask; one whose alpha is all zero uses its mask.
QImage IcoDecoder::DecodeBitmapEntry(const ByteReader& entry, DecodeLimits limits) {
    const DibDecoder dib(entry, DibDecoder::kPixelsAfterColourTable, DibDecoder::Kind::Icon,
                         limits);
    limits.MakeRoom(dib.Width(), dib.Height());
    bool alphaUsed = false;
    QImage image = dib.Decode(&alphaUsed);
    if (image.isNull() || alphaUsed) {
        return image;
    }
    const int width = dib.Width();
    const int height = dib.Height();
    // One bit per pixel, padded to whole 32-bit words: a width of 48 takes 8 bytes.
    const qint64 stride = (qint64(width) + 31) / 32 * 4;
    const qint64 maskStart = dib.PixelDataEnd();
    // Checks the whole mask once, before the loop reads its rows.
    entry.Require(entry.Has(maskStart, stride * height), "AND mask cut short");
    for (int r = 0; r < height; ++r) {
        const uchar* mask = entry.Bytes(maskStart + r * stride, stride);
        // Mask rows run from the bottom up, so row 0 belongs to the last line of the image.
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(height - 1 - r));
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
            if ((mask[x >> 3] >> (7 - (x & 7))) & 1) {
                // Clears colour along with alpha, leaving the pixel fully transparent.
                line[x] = 0;
            }
        }
    }
    return image;
}

// ReadChunks is not called here, so damage shows up as a null image, not as one of its specific
// errors.
QImage IcoDecoder::DecodePngEntry(const ByteReader& entry, DecodeLimits limits) {
    return PngDecoder(entry.Bytes(0, entry.Size()), entry.Size(), limits)
        .Decode(PngDecoder::Samples16::Rounded);
}
