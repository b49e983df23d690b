/*
 * Converts a picture through libtiff band by band and hands each row to TiffOrientedImage. Read
 * first checks that the file can hold the claimed samples, then starts the converter, and only
 * then allocates the picture and the band buffer. Any failure throws, so a partly read picture is
 * never returned.
 */
#include "codecs/TiffRgbaReader.h"
#include "codecs/TiffFailure.h"
#include "codecs/TiffOrientedImage.h"
#include <algorithm>
#include <vector>

namespace {

// libtiff's converter state, ended however the read ends.
class RgbaImage {
public:
    explicit RgbaImage(TIFF* tiff) {
        char message[1024] = {};
        // The argument 1 makes libtiff stop at the first read error. A throw here skips the
        // destructor, so TIFFRGBAImageEnd is never called on a state that did not begin.
        if (TIFFRGBAImageOK(tiff, message) != 1 ||
            TIFFRGBAImageBegin(&image_, tiff, 1, message) != 1) {
            FailInvalidTiff();
        }
        begun_ = true;
    }
    ~RgbaImage() {
        if (begun_) {
            TIFFRGBAImageEnd(&image_);
        }
    }
    // A copy would end the same libtiff state twice.
    RgbaImage(const RgbaImage&) = delete;
    RgbaImage& operator=(const RgbaImage&) = delete;
    TIFFRGBAImage* operator->() { return &image_; }
    TIFFRGBAImage* get() { return &image_; }

private:
    TIFFRGBAImage image_{};
    bool begun_ = false;
};

quint32 BandRows(TIFF* tiff, quint32 height) {
    quint32 rows = 0;
    if (TIFFIsTiled(tiff) != 0) {
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    }
    // The lower bound keeps Read's loop advancing; the upper one cuts the default for a missing
    // rows-per-strip tag, 4294967295, to the height. The height must be at least 1.
    return std::clamp<quint32>(rows, 1, height);
}

// The bytes the strips or tiles decode to, and their rows, all planes together.
void CheckStoredBytes(TIFF* tiff, const TiffLayout& layout, qint64 fileSize) {
    double bytes = 0;
    double rows = 0;
    if (TIFFIsTiled(tiff) != 0) {
        quint32 tileLength = 0;
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
        // The tile count already includes all planes, and edge tiles count in full because they
        // decode in full.
        bytes = double(TIFFTileSize64(tiff)) * TIFFNumberOfTiles(tiff);
        rows = double(tileLength) * TIFFNumberOfTiles(tiff);
    } else {
        // All strips divided by those of the first plane: 30 strips with 10 to a plane give 3
        // planes.
        const double planes = double(TIFFNumberOfStrips(tiff)) /
                              double(TIFFComputeStrip(tiff, layout.height - 1, 0) + 1);
        bytes = double(TIFFVStripSize64(tiff, layout.height)) * planes;
        rows = double(layout.height) * planes;
    }
    if (!layout.StoredBytesHold(bytes, rows, fileSize)) {
        FailInvalidTiff();
    }
}

} // namespace

QImage TiffRgbaReader::Read(TIFF* tiff, const TiffLayout& layout, qint64 fileSize,
                            qint64 maxPixels) {
    CheckStoredBytes(tiff, layout, fileSize);
    RgbaImage rgba(tiff);
    // Asking for the file's own orientation makes libtiff flip nothing: rows come as stored.
    rgba->req_orientation = quint16(layout.orientation);
    const quint32 width = layout.width;
    const quint32 bandRows = BandRows(tiff, layout.height);
    // Widened first, since 65536 rows of 65536 pixels would wrap to 0 in 32 bits.
    if (quint64(bandRows) * width > quint64(maxPixels)) {
        FailInvalidTiff();
    }
    // libtiff's raster: premultiplied R, G, B, A in the bytes of each 32-bit value.
    TiffOrientedImage image(int(layout.width), int(layout.height), layout.orientation);
    std::vector<uint32_t> band(size_t(bandRows) * width);
    std::vector<QRgb> pixels(width);
    // Bands start on strip or tile boundaries, so none is decoded for two bands. A height of 100
    // with 64-row tiles gives bands of 64 and 36 rows.
    for (quint32 top = 0; top < layout.height; top += bandRows) {
        const quint32 rows = std::min(bandRows, layout.height - top);
        rgba->row_offset = int(top);
        rgba->col_offset = 0;
        if (TIFFRGBAImageGet(rgba.get(), band.data(), width, rows) != 1) {
            FailInvalidTiff();
        }
        for (quint32 i = 0; i < rows; ++i) {
            const uint32_t* source = band.data() + size_t(i) * width;
            for (quint32 x = 0; x < width; ++x) {
                // Only the channel order changes: opaque red goes from 0xFF0000FF to 0xFFFF0000.
                // The colours are already multiplied by alpha, as the target format expects.
                pixels[x] = qRgba(int(TIFFGetR(source[x])), int(TIFFGetG(source[x])),
                                  int(TIFFGetB(source[x])), int(TIFFGetA(source[x])));
            }
            image.Put(int(top + i), 0, pixels.data(), int(width));
        }
    }
    return image.Take();
}
