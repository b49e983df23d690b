/*
 * Turns a bitmap's header, colour table and pixel bytes into a QImage. ReadHeader normalises the
 * header into a Header, whose sizes then locate the colour table that ReadColors loads. Decode
 * picks the run-length or the uncompressed path and allocates the image that path fills.
 * DecodeUncompressed reads its input through a raw pointer, so Decode must have checked the bit
 * data's length first. DecodePacked only splits one block into info and bits, using InfoSize, and
 * hands both to Decode.
 */
#include "platform/MetafileDib.h"
#include "platform/MetafileRecordView.h"
#include <vector>

namespace {

constexpr quint32 BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6;

// Normalised form of either header kind. The colour table starts at headerSize + masksSize, an
// offset that ReadColors and InfoSize both rely on.
struct Header {
    qint64 headerSize = 0;
    qint64 width = 0;
    qint64 height = 0; // positive
    bool topDown = false;
    int bitCount = 0;
    quint32 compression = BiRgb;
    qint64 colorCount = 0;
    int colorEntrySize = 4;
    quint32 masks[4] = {0, 0, 0, 0};
    qint64 masksSize = 0; // masks stored after a 40-byte header
};

// Fills h and returns false for a header that cannot be decoded. On success width and height are
// positive, and colorCount is at least 1 for depths up to 8 bits and 0 for the deeper ones.
bool ReadHeader(const MetafileRecordView& info, Header& h) {
    h.headerSize = info.U32(0);
    if (!info.Fits(0, h.headerSize))
        return false;
    // The 12-byte core header has 16-bit dimensions and three-byte colours. It holds no
    // compression field or colour count, so those keep their defaults.
    if (h.headerSize == 12) {
        h.width = info.U16(4);
        h.height = info.U16(6);
        h.bitCount = info.U16(10);
        h.colorEntrySize = 3;
    } else if (h.headerSize >= 40) {
        h.width = info.I32(4);
        // A negative height marks rows stored top first: -8 becomes height 8 with topDown set. The
        // 64-bit type lets even the lowest 32-bit value be negated without overflow.
        const qint64 height = info.I32(8);
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        h.bitCount = info.U16(14);
        h.compression = info.U32(16);
        h.colorCount = info.U32(32);
        if (h.compression == BiBitfields || h.compression == BiAlphaBitfields) {
            const qint64 maskCount = h.compression == BiAlphaBitfields ? 4 : 3;
            // Masks sit at offset 40 either way; what differs is whether the header size already
            // counts them. With three masks, a 40-byte header is followed by 12 extra bytes, so
            // masksSize is 12, while a 108-byte header contains them and masksSize stays 0.
            const qint64 at = h.headerSize >= 40 + 4 * maskCount ? 40 : h.headerSize;
            h.masksSize = at == h.headerSize ? 4 * maskCount : 0;
            if (!info.Fits(at, maskCount, 4))
                return false;
            for (int i = 0; i < maskCount; ++i)
                h.masks[i] = info.U32(at + 4 * i);
        }
    } else {
        return false;
    }
    // The product cannot overflow, since both factors come from at most 32 bits. A picture of 8192
    // x 8192 is exactly MaxPixels and still passes.
    if (h.width <= 0 || h.height <= 0 || h.width * h.height > MetafileDib::MaxPixels)
        return false;
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
        // Zero means a full table, and a count too large for the depth is cut to the same size: at
        // 4 bits, both 0 and 300 become 16. The decoders take indices modulo the table size, so it
        // must not be zero.
        if (h.colorCount == 0 || h.colorCount > (qint64(1) << h.bitCount))
            h.colorCount = qint64(1) << h.bitCount;
        break;
    case 16:
    case 24:
    case 32:
        h.colorCount = 0; // a colour table for these depths only advises; not used
        break;
    default:
        return false;
    }
    // Each run-length form fits one depth only. Other compression codes pass here and are sorted
    // out in Decode.
    if (h.compression == BiRle8 && h.bitCount != 8)
        return false;
    if (h.compression == BiRle4 && h.bitCount != 4)
        return false;
    return true;
}

qint64 ColorTableSize(const Header& h, bool paletteIndices) {
    return h.colorCount * (paletteIndices ? 2 : h.colorEntrySize);
}

std::vector<QRgb> ReadColors(const MetafileRecordView& info, const Header& h, bool paletteIndices,
                             const QList<QRgb>* palette) {
    // Preset to opaque black at full length, so the table has colorCount entries however few are
    // stored.
    std::vector<QRgb> colors(size_t(h.colorCount), qRgb(0, 0, 0));
    const qint64 at = h.headerSize + h.masksSize;
    const qint64 entry = paletteIndices ? 2 : h.colorEntrySize;
    for (qint64 i = 0; i < h.colorCount; ++i) {
        if (!info.Fits(at + i * entry, entry))
            break; // a short table leaves the remaining colours black
        if (paletteIndices) {
            const int index = info.U16(at + i * entry);
            const bool known = palette && index < palette->size();
            // An index outside the palette, or a missing palette, falls back to a grey made from
            // the index itself: 5 gives (5, 5, 5).
            colors[size_t(i)] = known ? palette->at(index) : qRgb(index, index, index);
        } else {
            const qint64 e = at + i * entry;
            // Stored colours run blue, green, red; a fourth byte, where there is one, is ignored.
            colors[size_t(i)] = qRgb(info.U8(e + 2), info.U8(e + 1), info.U8(e));
        }
    }
    return colors;
}

// One component of a 16- or 32-bit pixel, found by its mask and brought to the range 0 to 255.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    int bits = 0;
    int Extract(quint32 pixel) const {
        if (mask == 0)
            return 0;
        const quint32 value = (pixel & mask) >> shift;
        // Wide components keep their top eight bits; a 10-bit value is shifted right by 2.
        if (bits >= 8)
            return int(value >> (bits - 8));
        const quint32 max = (1u << bits) - 1;
        // Scales with rounding, so the largest value gives 255. For 5 bits, 16 becomes (16 * 255 +
        // 15) / 31 = 132.
        return int((value * 255 + max / 2) / max);
    }
};

// Derives shift and width from the mask: 0x7C00 has ten low zeros and then five ones, giving shift
// 10 and bits 5. The early return for a zero mask matters, because the first loop would never end
// on it.
Channel ChannelOf(quint32 mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0)
        return c;
    while (!(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

// Needs height * stride readable bytes in bits, and an image of the header's size with 32-bit
// pixels.
void DecodeUncompressed(const MetafileRecordView& bits, const Header& h,
                        const std::vector<QRgb>& colors, bool keepAlpha, QImage& image) {
    // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
    // Decode checks the data length with the same formula, so the two must change together.
    const qint64 stride = ((h.width * h.bitCount + 31) / 32) * 4;
    // Without bit fields, 16-bit pixels hold five bits per component; the 32-bit layout replaces
    // these masks below.
    quint32 defaultMasks[3] = {0x7C00, 0x03E0, 0x001F};
    if (h.bitCount == 32) {
        defaultMasks[0] = 0xFF0000;
        defaultMasks[1] = 0xFF00;
        defaultMasks[2] = 0xFF;
    }
    const bool fields = h.compression == BiBitfields || h.compression == BiAlphaBitfields;
    const Channel red = ChannelOf(fields ? h.masks[0] : defaultMasks[0]);
    const Channel green = ChannelOf(fields ? h.masks[1] : defaultMasks[1]);
    const Channel blue = ChannelOf(fields ? h.masks[2] : defaultMasks[2]);
    const Channel alpha = ChannelOf(fields ? h.masks[3] : (keepAlpha ? 0xFF000000u : 0));
    for (qint64 row = 0; row < h.height; ++row) {
        const qint64 line = row * stride;
        // Rows are stored bottom first unless topDown is set, so stored row 0 goes to the image's
        // last line.
        const qint64 y = h.topDown ? row : h.height - 1 - row;
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        const uchar* in = bits.Data() + line;
        for (qint64 x = 0; x < h.width; ++x) {
            switch (h.bitCount) {
            case 1:
                // The leftmost pixel is the byte's highest bit: x = 10 reads byte 1, shifted right
                // by 5.
                out[x] = colors[size_t((in[x >> 3] >> (7 - (x & 7))) & 1) % colors.size()];
                break;
            case 4:
                // Even pixels take the high half of the byte, odd ones the low half.
                out[x] = colors[size_t((in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF) % colors.size()];
                break;
            case 8:
                out[x] = colors[in[x] % colors.size()];
                break;
            case 24:
                out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
                break;
            default: {
                const qint64 bytes = h.bitCount / 8;
                // Assembles the 2 or 4 bytes lowest first, independent of the host's byte order.
                quint32 pixel = 0;
                for (qint64 b = 0; b < bytes; ++b)
                    pixel |= quint32(in[bytes * x + b]) << (8 * b);
                // With no alpha mask the pixel is opaque.
                const int a = alpha.mask ? alpha.Extract(pixel) : 255;
                out[x] = qRgba(red.Extract(pixel), green.Extract(pixel), blue.Extract(pixel), a);
            }
            }
        }
    }
}

// Run-length decoding; pixels that runs skip stay transparent. Every step consumes input,
// so the loop ends with the data.
void DecodeRle(const MetafileRecordView& bits, const Header& h, const std::vector<QRgb>& colors,
               QImage& image) {
    image.fill(Qt::transparent);
    const bool four = h.compression == BiRle4;
    qint64 x = 0, row = 0, at = 0;
    // Pixels beyond the right edge are dropped, but x still advances; only an end-of-line code
    // brings it back to 0.
    auto put = [&](int index) {
        if (x < h.width && row < h.height) {
            const qint64 y = h.topDown ? row : h.height - 1 - row;
            reinterpret_cast<QRgb*>(image.scanLine(int(y)))[x] =
                colors[size_t(index) % colors.size()];
        }
        ++x;
    };
    while (at + 2 <= bits.Size() && row < h.height) {
        const int count = bits.U8(at), value = bits.U8(at + 1);
        at += 2;
        // A non-zero count repeats the value. In RLE4 the two halves alternate, so count 3 with
        // value 0x12 gives indices 1, 2, 1.
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(four ? ((i & 1) ? value & 0xF : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            // A delta code moves the position right and onward by the next two bytes without
            // writing pixels.
            x += bits.U8(at);
            row += bits.U8(at + 1);
            at += 2;
        } else {
            // Values from 3 up announce that many literal pixels. Five RLE4 pixels occupy 3 bytes,
            // and the position then advances by 4. A run that does not fit in the data ends
            // decoding with the picture drawn so far.
            const qint64 bytes = four ? (value + 1) / 2 : value;
            if (!bits.Fits(at, bytes))
                return;
            for (int i = 0; i < value; ++i) {
                const int byte = bits.U8(at + (four ? i / 2 : i));
                put(four ? ((i & 1) ? byte & 0xF : byte >> 4) : byte);
            }
            at += (bytes + 1) & ~qint64(1); // absolute runs are padded to 16 bits
        }
    }
}

} // namespace

QImage MetafileDib::Decode(const Source& source) {
    if (!source.info || !source.bits)
        return {};
    const MetafileRecordView info(source.info, source.infoSize);
    Header h;
    if (!ReadHeader(info, h))
        return {};
    const std::vector<QRgb> colors = ReadColors(info, h, source.paletteIndices, source.palette);
    const MetafileRecordView bits(source.bits, source.bitsSize);
    const bool rle = h.compression == BiRle8 || h.compression == BiRle4;
    if (!rle) {
        if (h.compression != BiRgb && h.compression != BiBitfields &&
            h.compression != BiAlphaBitfields)
            return {};
        const qint64 stride = ((h.width * h.bitCount + 31) / 32) * 4;
        // DecodeUncompressed does no bounds checks of its own and depends on this one. The
        // run-length path checks as it goes, because its input size is not known beforehand.
        if (!bits.Fits(0, h.height, stride))
            return {};
    }
    // Run-length pictures need an alpha channel for the pixels their runs skip.
    const bool alpha = rle || source.keepAlpha || h.compression == BiAlphaBitfields;
    QImage image(int(h.width), int(h.height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    if (rle)
        DecodeRle(bits, h, colors, image);
    else
        DecodeUncompressed(bits, h, colors, source.keepAlpha, image);
    return image;
}

qint64 MetafileDib::InfoSize(const uchar* data, qint64 size, bool paletteIndices) {
    const MetafileRecordView info(data, size);
    Header h;
    if (!ReadHeader(info, h))
        return -1;
    // An 8-bit core bitmap takes 12 + 256 * 3 = 780 bytes. The whole table must be present here,
    // whereas Decode accepts a short one.
    const qint64 total = h.headerSize + h.masksSize + ColorTableSize(h, paletteIndices);
    return total <= size ? total : -1;
}

QImage MetafileDib::DecodePacked(const uchar* data, qint64 size, bool paletteIndices,
                                const QList<QRgb>* palette) {
    const qint64 infoSize = InfoSize(data, size, paletteIndices);
    if (infoSize < 0)
        return {};
    Source source;
    // The info part ends exactly where the bits begin, so the colour table cannot run into pixel
    // data. keepAlpha stays false.
    source.info = data;
    source.infoSize = infoSize;
    source.bits = data + infoSize;
    source.bitsSize = size - infoSize;
    source.paletteIndices = paletteIndices;
    source.palette = palette;
    return Decode(source);
}
