#pragma once
// Reads a device-independent bitmap: the header (core, info, V2 to V5), the colour table and
// the pixels in 1, 4, 8, 16, 24 or 32 bits, uncompressed, RLE4, RLE8 or with bit fields,
// bottom-up or top-down. Construction checks everything a decode will touch, so Decode()
// cannot fail on a decoder that was constructed.
#include "platform/ByteReader.h"
#include <QImage>
#include <array>
#include <vector>

class DibDecoder {
public:
    // A bitmap file's DIB, or an icon entry's: there the height counts the AND mask too,
    // the pixels follow the colour table and the 32-bit form carries alpha.
    enum class Kind { File, Icon };
    static constexpr qint64 PixelsAfterColourTable = -1;

    // dib: the bytes from the bitmap header on, failing with the caller's message.
    // pixelOffset: where the pixels start, relative to dib, or PixelsAfterColourTable.
    DibDecoder(const ByteReader& dib, qint64 pixelOffset, Kind kind);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitCount() const { return bitCount_; }
    // The first byte after the pixel rows (for icons, where the AND mask begins).
    qint64 PixelDataEnd() const { return pixelEnd_; }

    // The pixels as ARGB32 (not premultiplied), top row first. alphaUsed tells whether the
    // alpha channel held anything but zeros; an all-zero channel comes out opaque. A null
    // image means the allocation failed.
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

    void ReadHeader(qint64 pixelOffset);
    void ReadMasks(quint32 headerSize);
    void ReadColourTable(qint64 tableStart, qint64 storedCount, int entrySize, qint64 pixelOffset);
    void CheckPixelData();
    void ValidateRle();
    // Walks the RLE stream; with an image, writes the pixels into it. Fails on a stream
    // that ends before the picture does.
    void WalkRle(QImage* image) const;

    void DecodeRow(const uchar* source, QRgb* target) const;
    void DecodeRows(QImage& image) const;
    qint64 Stride() const;

    ByteReader dib_;
    Kind kind_;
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
