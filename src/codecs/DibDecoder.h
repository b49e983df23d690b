#pragma once
// Reads a device-independent bitmap: the header (core, info, V2 to V5), the colour table and
// the pixels in 1, 4, 8, 16, 24 or 32 bits, uncompressed, RLE4, RLE8 or with bit fields,
// bottom-up or top-down. Construction checks everything a decode will touch, so Decode()
// cannot fail on a decoder that was constructed.
#include "codecs/ByteReader.h"
#include "codecs/DecodeLimits.h"
#include <QImage>
#include <QList>
#include <array>
#include <vector>

class DibDecoder {
public:
    // A bitmap file's DIB, or an icon entry's: there the height counts the AND mask too,
    // the pixels follow the colour table and the 32-bit form carries alpha. A metafile
    // record's DIB is drawn as the record says (MetafileOptions): a cut RLE stream draws
    // what it holds and the pixels it skips stay undrawn.
    enum class Kind { File, Icon, Metafile };
    static constexpr qint64 kPixelsAfterColourTable = -1;

    struct MetafileOptions {
        qint64 maxPixels = 0;                 // the largest width times height read
        bool paletteIndices = false;          // the table holds 16-bit indices into palette
        const QList<QRgb>* palette = nullptr; // the selected logical palette, if any
        bool keepAlpha = false;               // 32-bit pixels carry alpha (alpha blending)
    };

    // dib: the bytes from the bitmap header on, failing with the caller's message.
    // pixelOffset: where the pixels start, relative to dib, or kPixelsAfterColourTable.
    // Each failure names the check that refused the data as its reason.
    DibDecoder(const ByteReader& dib, qint64 pixelOffset, Kind kind, DecodeLimits limits);
    // A metafile's DIB whose pixels may lie apart from its header and colour table.
    DibDecoder(const ByteReader& info, const ByteReader& bits, const MetafileOptions& options);
    DibDecoder(const ByteReader& packed, const MetafileOptions& options);

    // A metafile record's DIB, or a null image when its bytes make none, so that a broken
    // bitmap draws nothing and no failure reaches the paint code.
    static QImage TryDecode(const uchar* info, qint64 infoSize, const uchar* bits, qint64 bitsSize,
                            const MetafileOptions& options);
    // A packed DIB as Windows metafiles carry it: the pixels follow the colour table.
    static QImage TryDecodePacked(const uchar* data, qint64 size, const MetafileOptions& options);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitCount() const { return bitCount_; }
    // The first byte after the pixel rows (for icons, where the AND mask begins).
    qint64 PixelDataEnd() const { return pixelEnd_; }

    // The pixels as ARGB32 (not premultiplied), top row first. A null image means the
    // allocation failed. For a file or an icon, alphaUsed tells whether the alpha channel
    // held anything but zeros; an all-zero channel comes out opaque. A metafile's DIB keeps
    // its alpha as it stands and comes as RGB32 when it has neither alpha nor undrawn pixels.
    QImage Decode(bool* alphaUsed = nullptr) const;

private:
    // One colour component of a bit-field pixel, scaled to 8 bits.
    class Channel {
    public:
        Channel() = default;
        Channel(quint32 mask, uchar absent);
        uchar Get(quint32 pixel) const;

    private:
        quint32 mask_ = 0;
        int shift_ = 0;
        quint32 max_ = 0;
        uchar absent_ = 0;
        std::vector<uchar> table_;
    };

    DibDecoder(const ByteReader& dib, qint64 pixelOffset, const ByteReader* bits, Kind kind,
               const MetafileOptions& options);

    void ReadHeader(qint64 pixelOffset);
    void ReadMasks(quint32 headerSize);
    void ReadColourTable(qint64 tableStart, qint64 storedCount, int entrySize, qint64 pixelOffset);
    QRgb PaletteColour(int index) const;
    void CheckPixelData();
    // Walks the RLE stream; with an image, writes the pixels into it. Fails on a stream
    // that ends before the picture does, unless it is a metafile's.
    void WalkRle(QImage* image) const;

    void DecodeRow(const uchar* source, QRgb* target) const;
    void DecodeRows(QImage& image) const;
    void ApplyAlphaRule(QImage& image, bool* alphaUsed) const;
    qint64 Stride() const;

    ByteReader dib_;
    ByteReader bits_; // the pixels, from their first byte on
    Kind kind_;
    MetafileOptions options_;
    int width_ = 0;
    int height_ = 0;
    bool topDown_ = false;
    int bitCount_ = 0;
    quint32 compression_ = 0;
    bool standardMasks_ = true;
    bool alphaChannel_ = false;
    Channel red_, green_, blue_, alpha_;
    std::array<QRgb, 256> colours_{};
    qint64 pixelOffset_ = 0;
    qint64 pixelEnd_ = 0;
};
