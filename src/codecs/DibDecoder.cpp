/*
 * Turns the bytes of a device-independent bitmap into a 32-bit image in two stages. Construction
 * runs ReadHeader, which sets the size, masks and colour table, then places bits_ on the first
 * pixel byte and runs CheckPixelData, which needs both. Decode then fills an image through WalkRle
 * or, row by row, through DecodeRows, and settles alpha last. WalkRle serves both stages, first
 * without an image as a check. The static entry points wrap the two stages and turn a refusal into
 * a null image.
 */
#include "codecs/DibDecoder.h"
#include "base/Exception.h"
#include "codecs/HugePageImage.h"
#include <algorithm>
#include <bit>

namespace {

constexpr quint32 BI_RGB = 0;
constexpr quint32 BI_RLE8 = 1;
constexpr quint32 BI_RLE4 = 2;
constexpr quint32 BI_BITFIELDS = 3;
constexpr quint32 BI_ALPHABITFIELDS = 6;

bool IsInfoHeaderSize(quint32 size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

bool IsBitFields(quint32 compression) {
    return compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
}

bool IsRle(quint32 compression) {
    return compression == BI_RLE8 || compression == BI_RLE4;
}

// JPEG and PNG inside a bitmap are not read.
bool IsReadableCompression(quint32 compression) {
    return compression == BI_RGB || IsRle(compression) || IsBitFields(compression);
}

bool CompressionFits(quint32 compression, int bitCount) {
    switch (compression) {
    case BI_RGB:
        return true;
    case BI_RLE8:
        return bitCount == 8;
    case BI_RLE4:
        return bitCount == 4;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        return bitCount == 16 || bitCount == 32;
    default: // JPEG and PNG inside a bitmap are not read
        return false;
    }
}

// A reader over bytes the caller keeps alive; its failures never leave this decoder.
ByteReader RawReader(const uchar* data, qint64 size) {
    return ByteReader(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)),
                      QString());
}

} // namespace

// Prepares the scaling of a masked component to 0..255, rounded to nearest. For mask 0x7C00 shift_
// is 10 and max_ is 31, so a component of 16 gives (16 * 255 + 15) / 31 = 132 and 31 gives 255.
DibDecoder::Channel::Channel(quint32 mask, uchar absent) : mask_(mask), absent_(absent) {
    // A zero mask leaves max_ at 0, which Get takes as absent; returning here also keeps the shift
    // below 32 and the divisor away from zero.
    if (mask == 0) {
        return;
    }
    shift_ = std::countr_zero(mask);
    max_ = mask >> shift_;
    if (max_ < 65536) {
        table_.resize(max_ + 1);
        for (quint32 v = 0; v <= max_; ++v) {
            table_[v] = uchar((v * 255 + max_ / 2) / max_);
        }
    }
}

uchar DibDecoder::Channel::Get(quint32 pixel) const {
    if (max_ == 0) {
        return absent_;
    }
    const quint32 v = (pixel & mask_) >> shift_;
    if (!table_.empty()) {
        return table_[v];
    }
    // The product is taken in 64 bits because a wide mask can make v * 255 exceed 32 bits.
    return uchar((quint64(v) * 255 + max_ / 2) / max_);
}

DibDecoder::DibDecoder(const ByteReader& dib, qint64 pixelOffset, Kind kind, DecodeLimits limits)
    : DibDecoder(dib, pixelOffset, nullptr, kind, {limits.maxPixels}) {}

// Passing info.Size() as the pixel offset confines the colour table to the bytes of info, so a
// short table is read as far as it goes.
DibDecoder::DibDecoder(const ByteReader& info, const ByteReader& bits,
                       const MetafileOptions& options)
    : DibDecoder(info, info.Size(), &bits, Kind::Metafile, options) {}

DibDecoder::DibDecoder(const ByteReader& packed, const MetafileOptions& options)
    : DibDecoder(packed, kPixelsAfterColourTable, nullptr, Kind::Metafile, options) {}

DibDecoder::DibDecoder(const ByteReader& dib, qint64 pixelOffset, const ByteReader* bits, Kind kind,
                       const MetafileOptions& options)
    : dib_(dib), bits_(bits != nullptr ? *bits : dib), kind_(kind), options_(options) {
    // ReadHeader must come first, since it works out pixelOffset_ when the pixels follow the
    // colour table. Without separate bits, bits_ is a plain copy of dib until the slice below
    // replaces it.
    ReadHeader(pixelOffset);
    if (bits == nullptr) {
        dib_.Require(dib_.Has(pixelOffset_, 0), "pixels start past the data");
        bits_ = dib_.Slice(pixelOffset_, dib_.Size() - pixelOffset_);
    }
    CheckPixelData();
}

QImage DibDecoder::TryDecode(const uchar* info, qint64 infoSize, const uchar* bits, qint64 bitsSize,
                             const MetafileOptions& options) {
    if (info == nullptr || bits == nullptr || infoSize < 0 || bitsSize < 0) {
        return {};
    }
    try {
        return DibDecoder(RawReader(info, infoSize), RawReader(bits, bitsSize), options).Decode();
    } catch (const EInvalidGraphic&) {
        return {};
    }
}

QImage DibDecoder::TryDecodePacked(const uchar* data, qint64 size, const MetafileOptions& options) {
    if (data == nullptr || size < 0) {
        return {};
    }
    try {
        return DibDecoder(RawReader(data, size), options).Decode();
    } catch (const EInvalidGraphic&) {
        return {};
    }
}

void DibDecoder::ReadHeader(qint64 pixelOffset) {
    dib_.Require(dib_.Has(0, 4), "no bitmap header");
    const quint32 headerSize = dib_.U32(0);
    // 64 bits let the most negative 32-bit height be negated without overflow.
    qint64 height = 0;
    qint64 storedColours = 0;
    int entrySize = 4;
    qint64 tableStart = headerSize;
    int planes = 0;
    if (headerSize == 12) {
        width_ = dib_.U16(4);
        height = dib_.U16(6);
        planes = dib_.U16(8);
        bitCount_ = dib_.U16(10);
        dib_.Require(bitCount_ == 1 || bitCount_ == 4 || bitCount_ == 8 || bitCount_ == 24,
                     "unknown bit count");
        entrySize = 3;
        // A core header stores no colour count, so the table is taken as full: 1 << 4 = 16 entries
        // for 4 bits, and none for 24.
        storedColours = bitCount_ <= 8 ? qint64(1) << bitCount_ : 0;
    } else {
        dib_.Require(IsInfoHeaderSize(headerSize), "unknown header size");
        const qint32 width = dib_.I32(4);
        dib_.Require(width > 0, "width not positive");
        width_ = width;
        height = dib_.I32(8);
        planes = dib_.U16(12);
        bitCount_ = dib_.U16(14);
        compression_ = dib_.U32(16);
        const quint32 coloursUsed = dib_.U32(32);
        dib_.Require(bitCount_ == 1 || bitCount_ == 4 || bitCount_ == 8 || bitCount_ == 16 ||
                         bitCount_ == 24 || bitCount_ == 32,
                     "unknown bit count");
        dib_.Require(IsReadableCompression(compression_), "compression not read");
        dib_.Require(CompressionFits(compression_, bitCount_),
                     "compression does not fit the bit count");
        // A stored count is kept even above 8 bits, where the colours are unused, because
        // ReadColourTable needs the table's length to find pixels that follow it.
        if (coloursUsed != 0) {
            storedColours = coloursUsed;
        } else if (bitCount_ <= 8) {
            storedColours = qint64(1) << bitCount_;
        }
    }
    dib_.Require(planes == 1, "planes not 1");
    if (kind_ == Kind::Icon) {
        dib_.Require(height > 0, "icon height not positive");
        dib_.Require(!IsRle(compression_), "RLE icon");
        // The stored height covers the picture and its mask, so 64 becomes 32; a height of 1
        // becomes 0 and fails below.
        height /= 2;
    }
    topDown_ = height < 0;
    height = std::abs(height);
    dib_.Require(width_ > 0, "width zero");
    dib_.Require(height > 0, "height zero");
    dib_.Require(!(topDown_ && IsRle(compression_)), "top-down RLE");
    dib_.Require(qint64(width_) * height <= options_.maxPixels, "over the pixel limit");
    height_ = int(height);

    if (options_.paletteIndices) {
        entrySize = 2;
    }
    ReadMasks(headerSize);
    // Masks that follow the header push the table back: three after a 40-byte header put it at 52,
    // four at 56. A 52-byte header already holds three, so a separate alpha mask ends at 56.
    // Longer headers contain all four.
    if (IsBitFields(compression_) && headerSize == 40) {
        tableStart = 40 + (compression_ == BI_ALPHABITFIELDS ? 16 : 12);
    } else if (compression_ == BI_ALPHABITFIELDS && headerSize == 52) {
        tableStart = 56;
    }
    ReadColourTable(tableStart, storedColours, entrySize, pixelOffset);
}

// Bit-field masks stand at offset 40 whether they end the header (V2 and later) or follow
// an info header. Without bit fields, the defaults of the bit count apply.
void DibDecoder::ReadMasks(quint32 headerSize) {
    quint32 red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF, alpha = 0;
    if (bitCount_ == 16) {
        red = 0x7C00;
        green = 0x03E0;
        blue = 0x001F;
    }
    // A file is left out here, so the top byte of its plain 32-bit pixels is ignored and they come
    // out opaque.
    const bool alphaBlended =
        kind_ == Kind::Icon || (kind_ == Kind::Metafile && options_.keepAlpha);
    if (alphaBlended && bitCount_ == 32) {
        alpha = 0xFF000000;
    }
    if (IsBitFields(compression_)) {
        red = dib_.U32(40);
        green = dib_.U32(44);
        blue = dib_.U32(48);
        // A header too short for a fourth mask keeps the default alpha, so a 32-bit icon with a
        // 40-byte header and BI_BITFIELDS still uses the top byte.
        if (headerSize >= 56 || compression_ == BI_ALPHABITFIELDS) {
            alpha = dib_.U32(52);
        }
    }
    // Metafile drawing ignores an alpha mask unless it blends, or the form is alpha-only.
    if (kind_ == Kind::Metafile && !options_.keepAlpha && compression_ != BI_ALPHABITFIELDS) {
        alpha = 0;
    }
    // With these masks a 32-bit pixel read as little-endian is already laid out as QRgb, so
    // DecodeRow can take it over without calling Channel.
    standardMasks_ = red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF &&
                     (alpha == 0 || alpha == 0xFF000000);
    alphaChannel_ = alpha != 0;
    red_ = Channel(red, 0);
    green_ = Channel(green, 0);
    blue_ = Channel(blue, 0);
    alpha_ = Channel(alpha, 255);
}

// Reads the entries that lie before the pixels; indexes past them give opaque black.
void DibDecoder::ReadColourTable(qint64 tableStart, qint64 storedCount, int entrySize,
                                 qint64 pixelOffset) {
    // Entries past 1 << bitCount_ cannot be indexed, so they are not read, but they still count
    // toward the pixel offset. An 8-bit DIB with a 40-byte header and 300 stored colours reads 256
    // of them and has its pixels at 40 + 300 * 4 = 1240.
    qint64 readable = bitCount_ <= 8 ? std::min(storedCount, qint64(1) << bitCount_) : 0;
    if (pixelOffset == kPixelsAfterColourTable) {
        pixelOffset_ = tableStart + storedCount * entrySize;
    } else {
        dib_.Require(pixelOffset >= tableStart, "pixels start inside the header");
        pixelOffset_ = pixelOffset;
        // The bytes between the table's start and the pixels bound the count, and a partial entry
        // is dropped: 10 bytes hold two 4-byte entries.
        readable = std::min(readable, (pixelOffset - tableStart) / entrySize);
    }
    dib_.Require(dib_.Has(tableStart, readable * entrySize), "colour table cut short");
    // Filling all 256 slots first gives a defined colour to each index a 1, 4 or 8-bit pixel can
    // hold.
    colours_.fill(qRgb(0, 0, 0));
    for (qint64 i = 0; i < readable; ++i) {
        const qint64 at = tableStart + i * entrySize;
        if (options_.paletteIndices) {
            colours_[size_t(i)] = PaletteColour(dib_.U16(at));
        } else {
            const uchar* entry = dib_.Bytes(at, 3);
            colours_[size_t(i)] = qRgb(entry[2], entry[1], entry[0]);
        }
    }
}

// An index past the selected palette, or without one, gives the grey of its low byte.
QRgb DibDecoder::PaletteColour(int index) const {
    const QList<QRgb>* palette = options_.palette;
    return palette != nullptr && index < palette->size() ? palette->at(index)
                                                         : qRgb(index, index, index);
}

// Bytes from one stored row to the next, rounded up to a multiple of 4. Five 24-bit pixels take
// 120 bits: (120 + 31) / 32 * 4 = 16 bytes, of which 15 hold pixels.
qint64 DibDecoder::Stride() const {
    return (qint64(width_) * bitCount_ + 31) / 32 * 4;
}

void DibDecoder::CheckPixelData() {
    if (IsRle(compression_)) {
        pixelEnd_ = dib_.Size();
        // A dry run makes the same checks as the drawing pass, so a bad stream fails here and not
        // during Decode.
        WalkRle(nullptr);
        return;
    }
    const qint64 rowBytes = (qint64(width_) * bitCount_ + 7) / 8;
    // An icon's AND mask follows whole rows; a file's last row may lack its padding.
    const qint64 needed =
        kind_ == Kind::Icon ? Stride() * height_ : Stride() * (height_ - 1) + rowBytes;
    bits_.Require(bits_.Has(0, needed), "pixel rows cut short");
    pixelEnd_ = pixelOffset_ + Stride() * height_;
}

// Reads byte pairs until the rows run out, an end code comes or the data stops. x advances the
// same way with or without an image, so the checking and drawing passes take the same path. Each
// turn consumes at least two bytes, which bounds the loop.
void DibDecoder::WalkRle(QImage* image) const {
    const bool nibbles = compression_ == BI_RLE4;
    const bool cutAllowed = kind_ == Kind::Metafile;
    qint64 p = 0;
    int x = 0;
    qint64 row = 0; // counted from the bottom
    QRgb* line = nullptr;
    auto put = [&](int index) {
        if (x >= width_) {
            return; // pixels past the row's end are dropped
        }
        // The row pointer is fetched at the first pixel actually written, while row is still below
        // height_. A delta may move row past the picture, and the loop then ends before another
        // pixel.
        if (image != nullptr) {
            if (line == nullptr) {
                line = reinterpret_cast<QRgb*>(image->scanLine(int(height_ - 1 - row)));
            }
            line[x] = colours_[size_t(index)];
        }
        ++x;
    };
    // High nibble first: a run of 3 with value 0x12 gives 1, 2, 1.
    auto nibble = [](uchar byte, int i) { return (i & 1) ? byte & 0x0F : byte >> 4; };
    while (row < height_) {
        if (!bits_.Has(p, 2)) {
            // The stream may stop once the last row is full, without an end code.
            bits_.Require(cutAllowed || (row == height_ - 1 && x >= width_),
                          "RLE stream ends before the picture");
            return;
        }
        const int count = bits_.U8(p);
        const int value = bits_.U8(p + 1);
        p += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                put(nibbles ? nibble(uchar(value), i) : value);
            }
            continue;
        }
        // Bytes of data after the pair. RLE4 packs two pixels in one, so an absolute run of 5
        // takes 3; for codes 0 and 1 the result is not used.
        const qint64 bytes = value == 2 ? 2 : nibbles ? (value + 1) / 2 : value;
        if (value > 1 && !bits_.Has(p, bytes)) {
            bits_.Require(cutAllowed, value == 2 ? "RLE delta past the data"
                                                 : "RLE absolute run past the data");
            return;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++row;
            line = nullptr;
            break;
        // Accepted with rows still left; their pixels keep the fill colour Decode gave them.
        case 1: // end of bitmap
            return;
        case 2: // delta
            x = std::min(width_, x + bits_.U8(p));
            row += bits_.U8(p + 1);
            p += 2;
            line = nullptr;
            break;
        default: { // absolute run, padded to a 16-bit boundary
            const uchar* data = bits_.Bytes(p, bytes);
            for (int i = 0; i < value; ++i) {
                put(nibbles ? nibble(data[i / 2], i) : data[i]);
            }
            // 3 bytes advance p by 4. The padding byte was not part of the check, so p may end one
            // past the data, which Has refuses on the next turn.
            p += (bytes + 1) & ~qint64(1);
            break;
        }
        }
    }
}

void DibDecoder::DecodeRow(const uchar* source, QRgb* target) const {
    auto compose = [this](quint32 v) {
        return qRgba(red_.Get(v), green_.Get(v), blue_.Get(v), alpha_.Get(v));
    };
    switch (bitCount_) {
    case 1:
        for (int x = 0; x < width_; ++x) {
            // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
            target[x] = colours_[(source[x >> 3] >> (7 - (x & 7))) & 1];
        }
        break;
    case 4:
        for (int x = 0; x < width_; ++x) {
            target[x] = colours_[(source[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        }
        break;
    case 8:
        for (int x = 0; x < width_; ++x) {
            target[x] = colours_[source[x]];
        }
        break;
    case 16:
        for (int x = 0; x < width_; ++x) {
            target[x] = compose(quint32(source[2 * x]) | (quint32(source[2 * x + 1]) << 8));
        }
        break;
    case 24:
        for (int x = 0; x < width_; ++x) {
            const uchar* p = source + 3 * x;
            target[x] = qRgb(p[2], p[1], p[0]);
        }
        break;
    default: {
        // Without an alpha channel the top byte is not alpha, so it is forced to 255.
        const quint32 opaque = alphaChannel_ ? 0 : 0xFF000000;
        for (int x = 0; x < width_; ++x) {
            const uchar* p = source + 4 * x;
            const quint32 v = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) |
                              (quint32(p[3]) << 24);
            target[x] = standardMasks_ ? (v | opaque) : compose(v);
        }
        break;
    }
    }
}

void DibDecoder::DecodeRows(QImage& image) const {
    const qint64 stride = Stride();
    const qint64 rowBytes = (qint64(width_) * bitCount_ + 7) / 8;
    for (int r = 0; r < height_; ++r) {
        // rowBytes leaves out the padding, which the last row may lack. Bottom-up data puts stored
        // row 0 at y = height_ - 1.
        const uchar* source = bits_.Bytes(r * stride, rowBytes);
        const int y = topDown_ ? r : height_ - 1 - r;
        DecodeRow(source, reinterpret_cast<QRgb*>(image.scanLine(y)));
    }
}

QImage DibDecoder::Decode(bool* alphaUsed) const {
    QImage image = HugePageImage::Allocate(width_, height_, QImage::Format_ARGB32);
    if (alphaUsed != nullptr) {
        *alphaUsed = false;
    }
    if (image.isNull()) {
        return image;
    }
    if (IsRle(compression_)) {
        // Pixels the stream skips keep colour 0; a metafile leaves them undrawn.
        image.fill(kind_ == Kind::Metafile ? QRgb(0) : colours_[0]);
        WalkRle(&image);
    } else {
        DecodeRows(image);
    }
    if (kind_ != Kind::Metafile) {
        ApplyAlphaRule(image, alphaUsed);
    } else if (!alphaChannel_ && !IsRle(compression_)) {
        // Relabels the pixels without converting them. RLE images stay ARGB32, since RGB32 would
        // turn the skipped, transparent pixels black.
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return image;
}

// A file's or icon's alpha channel of zeros only means the pixels are opaque.
void DibDecoder::ApplyAlphaRule(QImage& image, bool* alphaUsed) const {
    if (!alphaChannel_) {
        return;
    }
    // The scan stops after the first row with a non-zero alpha, so the second pass runs just for a
    // channel of zeros throughout.
    bool used = false;
    for (int y = 0; y < height_ && !used; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        used = std::any_of(line, line + width_, [](QRgb c) { return qAlpha(c) != 0; });
    }
    if (!used) {
        for (int y = 0; y < height_; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::for_each(line, line + width_, [](QRgb& c) { c |= 0xFF000000; });
        }
    }
    if (alphaUsed != nullptr) {
        *alphaUsed = used;
    }
}
