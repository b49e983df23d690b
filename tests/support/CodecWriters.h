#pragma once
// Small encoders for building picture fixtures in tests: JPEG through libjpeg, PNG
// through libpng and GIF through giflib, all in memory.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QVector>
#include <array>
#include <functional>

namespace CodecWriters {

// An RGB (or, for a Grayscale8 image, greyscale) JPEG.
QByteArray Jpeg(const QImage& image, int quality = 95, bool progressive = false);
// An RGB JPEG whose chroma is sampled once per h x v pixels (2 x 2: 4:2:0, 2 x 1: 4:2:2,
// 1 x 1: 4:4:4).
QByteArray SubsampledJpeg(const QImage& image, int h, int v, bool progressive = false);
// A picture of one CMYK colour. With adobe the inks are stored inverted behind an Adobe
// marker, as Photoshop writes them; without it they are stored as they are.
QByteArray CmykJpeg(int width, int height, std::array<uchar, 4> cmyk, bool adobe);
// A baseline RGB JPEG whose rows fill writes one at a time (width x 3 bytes), for
// pictures too large to hold whole.
QByteArray RgbJpegByRows(int width, int height, int quality,
                         const std::function<void(int y, uchar* row)>& fill);
// A progressive JPEG of components (1: grey, 3: YCbCr, each sampled 1 x 1) whose first
// scan, of the DC of all components, makes the top-left blocks light grey (191) and leaves
// the rest mid-grey, followed by scans - 1 scans of the AC coefficients of one component
// each in turn, of no data: 10 bytes a scan, each scan a pass over the component's blocks.
QByteArray ProgressiveJpegOfEmptyScans(int width, int height, int components, int scans);

struct PngContent {
    int width = 0;
    int height = 0;
    int colorType = 0; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    QVector<QByteArray> rows;           // packed rows as the PNG stores them
    QVector<QRgb> palette;              // for palette pictures; alpha goes into tRNS
    QVector<quint16> transparentColour; // tRNS for grey (1 value) or RGB (3 values)
};
QByteArray Png(const PngContent& content);
// A PNG of the given header whose image data is a few bytes of zeros, far fewer than its
// rows need (it fails with the PNG message once they run out).
QByteArray PngOfHeader(quint32 width, quint32 height, int bitDepth, int colorType, bool interlaced);

struct GifContent {
    int screenWidth = 0;
    int screenHeight = 0;
    QRect frame;
    QVector<QRgb> palette;  // the global colour map (2, 4, ..., 256 entries)
    QVector<uchar> indices; // frame.width() * frame.height(), top to bottom
    int transparentIndex = -1;
    bool interlaced = false;
};
QByteArray Gif(const GifContent& content);

// Offset of the first chunk of the given type in a PNG, or -1.
qsizetype PngChunk(const QByteArray& png, const char* type);
// Rewrites the CRC of the chunk starting at offset after its data was changed.
void FixPngCrc(QByteArray& png, qsizetype offset);

} // namespace CodecWriters
