#include "codecs/TiffSampleReader.h"
#include "codecs/TiffFailure.h"
#include "codecs/TiffOrientedImage.h"
#include "codecs/TiffRowConverter.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Decoded samples, left uninitialised: libtiff fills what is read (and a read that comes
// short fails), so a large strip that a small file only claims costs no memory. The padding
// after the samples is zeroed; so is the whole buffer for codecs that leave rows unwritten.
class Buffer {
public:
    Buffer(size_t bytes, bool cleared)
        : bytes_(std::make_unique_for_overwrite<uchar[]>(bytes + TiffSampleUnpacker::kPadding)) {
        std::memset(bytes_.get() + (cleared ? 0 : bytes), 0,
                    (cleared ? bytes : 0) + TiffSampleUnpacker::kPadding);
    }
    uchar* data() const { return bytes_.get(); }

private:
    std::unique_ptr<uchar[]> bytes_;
};

// Contiguous strips larger than this, and than a quarter of the picture's own pixels, are
// read a row at a time: holding them would cost more than the picture, while libtiff's
// row-at-a-time reads cost too much per row where rows are short.
constexpr quint64 kLargeStrip = quint64(4) << 20;

// Pixels converted at once: rows are converted in runs of about this many pixels, so that
// the cost of a call is not paid per row when rows are short.
constexpr quint64 kRunPixels = quint64(1) << 16;

struct Reading {
    TIFF* tiff;
    const TiffLayout& layout;
    qint64 fileSize;
    qint64 maxPixels;
    qint64 maxBuffer;
    TiffRowConverter converter;
    std::optional<TiffOrientedImage> image; // allocated once the file has passed the checks

    void AllocateImage() {
        image.emplace(int(layout.width), int(layout.height), layout.orientation);
    }
};

// Bytes of count pixels of one plane's row.
quint64 RowBytes(const TiffLayout& layout, quint64 count) {
    const quint64 samples = layout.separatePlanes ? 1 : quint64(layout.samplesPerPixel);
    return (count * samples * quint64(layout.bitsPerSample) + 7) / 8;
}

// Each strip or tile is stored in bytes of its own within the file: samples that the
// file's bytes cannot hold, by the codec's greatest expansion, are refused before anything
// is decoded (libtiff would otherwise estimate missing byte counts and decode the same few
// bytes over and over, or take a fax strip that ends early as ending there).
void CheckStoredBytes(const Reading& r, double samplesBytes, double rows) {
    const double planes = r.layout.separatePlanes ? r.layout.samplesPerPixel : 1;
    if (!r.layout.StoredBytesHold(samplesBytes * planes, rows * planes, r.fileSize)) {
        FailInvalidTiff();
    }
}

// Buffers for the used samples' planes (one buffer for contiguous samples), each of bytes;
// within the caller's bound.
std::vector<Buffer> PlaneBuffers(const Reading& r, quint64 bytes) {
    const size_t planes = r.layout.separatePlanes ? r.converter.UsedSamples().size() : 1;
    if (bytes > quint64(r.maxBuffer) / planes) {
        FailInvalidTiff();
    }
    std::vector<Buffer> buffers;
    for (size_t p = 0; p < planes; ++p) {
        buffers.emplace_back(size_t(bytes), r.layout.LeavesRowsUnwritten());
    }
    return buffers;
}

// Pointers by sample number into the buffers.
std::vector<const uchar*> PlanePointers(const Reading& r, const std::vector<Buffer>& buffers) {
    std::vector<const uchar*> planes(size_t(r.layout.samplesPerPixel), nullptr);
    if (!r.layout.separatePlanes) {
        planes[0] = buffers[0].data();
        return planes;
    }
    const std::vector<int>& used = r.converter.UsedSamples();
    for (size_t i = 0; i < used.size(); ++i) {
        planes[size_t(used[i])] = buffers[i].data();
    }
    return planes;
}

// Converts rows stored rows of the buffers, of rowBytes each, from their first pixel on,
// count pixels a row, and puts them from stored row top, column left on: in runs of rows.
void ConvertRows(Reading& r, const std::vector<const uchar*>& planes, quint64 rowBytes,
                 quint64 rowWidth, quint32 rows, int count, quint32 top, int left,
                 std::vector<QRgb>& pixels) {
    const auto run = quint32(std::max<quint64>(1, kRunPixels / quint64(count)));
    pixels.resize(size_t(std::min(run, rows)) * size_t(count));
    std::vector<const uchar*> at(planes.size());
    for (quint32 first = 0; first < rows; first += run) {
        const quint32 n = std::min(run, rows - first);
        for (size_t p = 0; p < planes.size(); ++p) {
            at[p] = planes[p] != nullptr ? planes[p] + rowBytes * first : nullptr;
        }
        r.converter.ConvertRows(at.data(), rowBytes, rowWidth, int(n), count, pixels.data());
        r.image->PutRows(int(top + first), int(n), left, pixels.data(), count);
    }
}

int PlaneOf(const Reading& r, size_t buffer) {
    return r.layout.separatePlanes ? r.converter.UsedSamples()[buffer] : 0;
}

// Contiguous strips row by row, for strips too large to hold: libtiff decodes each strip
// once, in order.
void ReadScanlines(Reading& r) {
    const quint64 rowBytes = RowBytes(r.layout, r.layout.width);
    if (quint64(TIFFScanlineSize64(r.tiff)) != rowBytes) {
        FailInvalidTiff();
    }
    CheckStoredBytes(r, double(rowBytes) * r.layout.height, r.layout.height);
    std::vector<Buffer> buffers = PlaneBuffers(r, rowBytes);
    const std::vector<const uchar*> planes = PlanePointers(r, buffers);
    r.AllocateImage();
    std::vector<QRgb> pixels(r.layout.width);
    for (quint32 row = 0; row < r.layout.height; ++row) {
        if (TIFFReadScanline(r.tiff, buffers[0].data(), row, 0) != 1) {
            FailInvalidTiff();
        }
        r.converter.Convert(planes.data(), 0, int(r.layout.width), pixels.data());
        r.image->Put(int(row), 0, pixels.data(), int(r.layout.width));
    }
}

quint32 RowsPerStrip(const Reading& r) {
    quint32 rowsPerStrip = 0;
    TIFFGetFieldDefaulted(r.tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    return std::clamp<quint32>(rowsPerStrip, 1, r.layout.height);
}

// Strip by strip, each used plane's strip of the same rows at once.
void ReadStrips(Reading& r) {
    const quint32 rowsPerStrip = RowsPerStrip(r);
    const quint64 rowBytes = RowBytes(r.layout, r.layout.width);
    CheckStoredBytes(r, double(rowBytes) * r.layout.height, r.layout.height);
    std::vector<Buffer> buffers = PlaneBuffers(r, rowBytes * rowsPerStrip);
    const std::vector<const uchar*> planes = PlanePointers(r, buffers);
    r.AllocateImage();
    std::vector<QRgb> pixels;
    for (quint32 top = 0; top < r.layout.height; top += rowsPerStrip) {
        const quint32 rows = std::min(rowsPerStrip, r.layout.height - top);
        const auto need = tmsize_t(rowBytes * rows);
        for (size_t b = 0; b < buffers.size(); ++b) {
            const uint32_t strip = TIFFComputeStrip(r.tiff, top, uint16_t(PlaneOf(r, b)));
            if (TIFFReadEncodedStrip(r.tiff, strip, buffers[b].data(), need) < need) {
                FailInvalidTiff();
            }
        }
        ConvertRows(r, planes, rowBytes, r.layout.width, rows, int(r.layout.width), top, 0, pixels);
    }
}

void ReadTiles(Reading& r) {
    quint32 tileWidth = 0;
    quint32 tileLength = 0;
    if (TIFFGetField(r.tiff, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
        TIFFGetField(r.tiff, TIFFTAG_TILELENGTH, &tileLength) != 1 || tileWidth == 0 ||
        tileLength == 0) {
        FailInvalidTiff();
    }
    // The tiles cover more than the picture; far more, and they would take unbounded time.
    const quint64 across = (quint64(r.layout.width) + tileWidth - 1) / tileWidth;
    const quint64 down = (quint64(r.layout.height) + tileLength - 1) / tileLength;
    if (double(across) * tileWidth * double(down) * tileLength > 4.0 * double(r.maxPixels)) {
        FailInvalidTiff();
    }
    const quint64 rowBytes = RowBytes(r.layout, tileWidth);
    const quint64 tileBytes = rowBytes * tileLength; // overflow caught by the division below
    if (tileBytes / tileLength != rowBytes || quint64(TIFFTileSize64(r.tiff)) != tileBytes) {
        FailInvalidTiff();
    }
    CheckStoredBytes(r, double(across) * double(down) * double(tileBytes),
                     double(across) * double(down) * tileLength);
    std::vector<Buffer> buffers = PlaneBuffers(r, tileBytes);
    const std::vector<const uchar*> planes = PlanePointers(r, buffers);
    r.AllocateImage();
    std::vector<QRgb> pixels;
    for (quint64 top = 0; top < r.layout.height; top += tileLength) {
        for (quint64 left = 0; left < r.layout.width; left += tileWidth) {
            for (size_t b = 0; b < buffers.size(); ++b) {
                const uint32_t tile = TIFFComputeTile(r.tiff, uint32_t(left), uint32_t(top), 0,
                                                      uint16_t(PlaneOf(r, b)));
                if (TIFFReadEncodedTile(r.tiff, tile, buffers[b].data(), tmsize_t(tileBytes)) <
                    tmsize_t(tileBytes)) {
                    FailInvalidTiff();
                }
            }
            const int columns = int(std::min<quint64>(tileWidth, r.layout.width - left));
            const auto rows = quint32(std::min<quint64>(tileLength, r.layout.height - top));
            ConvertRows(r, planes, rowBytes, tileWidth, rows, columns, quint32(top), int(left),
                        pixels);
        }
    }
}

} // namespace

QImage TiffSampleReader::Read(TIFF* tiff, const TiffLayout& layout, qint64 fileSize,
                              qint64 maxPixels) {
    // Decoded samples held at once: no more than the picture itself takes.
    Reading reading{tiff, layout, fileSize, maxPixels, maxPixels * 4, TiffRowConverter(layout), {}};
    if (layout.tiled) {
        ReadTiles(reading);
    } else if (const quint64 strip = RowBytes(layout, layout.width) * RowsPerStrip(reading);
               layout.separatePlanes || strip <= kLargeStrip ||
               strip <= quint64(layout.width) * layout.height) {
        ReadStrips(reading);
    } else {
        ReadScanlines(reading);
    }
    return reading.image->Take();
}
