/*
 * Builds a TIFF in memory by having libtiff write a temporary file and reading its bytes back.
 * Tiff sets the tags first, because libtiff works out strip and tile sizes from them, then hands
 * over the samples plane by plane in strips or tiles. Block gathers the samples of one such piece,
 * and AppendRow packs each of its rows into bytes. FloatBits stands apart: it turns numbers into
 * the raw bits that Content's samples hold.
 */
#include "support/TiffWriter.h"
#include <QTemporaryFile>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tiffio.h>

namespace TiffWriter {
namespace {

// One plane's row of samples as libtiff takes them: 16, 24, 32 and 64 bits in host order,
// other depths packed most significant bit first.
void AppendRow(std::vector<uchar>& out, const std::vector<quint64>& values, int bits) {
    if (bits == 16 || bits == 24 || bits == 32 || bits == 64) {
        for (quint64 v : values) {
            for (int b = 0; b < bits / 8; ++b) { // little-endian host
                out.push_back(uchar(v >> (8 * b)));
            }
        }
        return;
    }
    // Bits are shifted in one at a time and a byte leaves whenever eight are in, so the 12-bit
    // values 0xABC and 0xDEF become AB CD EF.
    quint64 accumulator = 0;
    int filled = 0;
    for (quint64 v : values) {
        for (int b = bits - 1; b >= 0; --b) {
            accumulator = accumulator << 1 | ((v >> b) & 1);
            if (++filled == 8) {
                out.push_back(uchar(accumulator));
                accumulator = 0;
                filled = 0;
            }
        }
    }
    // Each row ends on a byte boundary: ten 1-bit samples take two bytes, the last six bits zero.
    if (filled > 0) {
        out.push_back(uchar(accumulator << (8 - filled)));
    }
}

// With width 4 and 3 samples per pixel, sample 2 of pixel (1, 2) is at (2 * 4 + 1) * 3 + 2 = 29. A
// list too short for the picture throws through at().
quint64 SampleAt(const Content& c, quint32 x, quint32 y, int s) {
    if (x >= c.width || y >= c.height) {
        return 0; // tile padding
    }
    return c.samples.at((size_t(y) * c.width + x) * size_t(c.samplesPerPixel) + size_t(s));
}

// Rows top to top + rows, columns left to left + columns, of one plane (or all samples).
std::vector<uchar> Block(const Content& c, quint32 left, quint32 top, quint32 columns, quint32 rows,
                         int plane) {
    std::vector<uchar> out;
    for (quint32 y = top; y < top + rows; ++y) {
        std::vector<quint64> values;
        for (quint32 x = left; x < left + columns; ++x) {
            if (c.separatePlanes) {
                values.push_back(SampleAt(c, x, y, plane));
            } else {
                for (int s = 0; s < c.samplesPerPixel; ++s) {
                    values.push_back(SampleAt(c, x, y, s));
                }
            }
        }
        AppendRow(out, values, c.bitsPerSample);
    }
    return out;
}

// Sample depth and count come before the colour map and the extra samples, since libtiff uses them
// to size the map's tables and to check the extra count.
void SetTags(TIFF* tiff, const Content& c) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, c.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, c.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, c.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, c.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.photometric);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, c.orientation);
    if (!c.iccProfile.isEmpty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, quint32(c.iccProfile.size()),
                     c.iccProfile.constData());
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, c.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 c.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (!c.extraSamples.empty()) {
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, quint16(c.extraSamples.size()),
                     c.extraSamples.data());
    }
    // libtiff assumes 2 by 2 chroma subsampling unless told otherwise; 1, 1 fits the full set of
    // samples that Block gives for each pixel.
    if (c.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    }
    if (c.sampleRange) {
        TIFFSetField(tiff, TIFFTAG_SMINSAMPLEVALUE, c.sampleRange->first);
        TIFFSetField(tiff, TIFFTAG_SMAXSAMPLEVALUE, c.sampleRange->second);
    }
    if (!c.colourMap.isEmpty()) {
        const qsizetype n = c.colourMap.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, c.colourMap.data(), c.colourMap.data() + n,
                     c.colourMap.data() + 2 * n);
    }
    if (c.tileWidth != 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, c.tileWidth);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, c.tileLength);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip != 0 ? c.rowsPerStrip : c.height);
    }
}

void WriteData(TIFF* tiff, const Content& c) {
    const int planes = c.separatePlanes ? c.samplesPerPixel : 1;
    for (int p = 0; p < planes; ++p) {
        if (c.tileWidth != 0) {
            // Edge tiles are written whole: a picture 20 wide with tiles 16 wide has tiles at 0
            // and 16, and columns 20 to 31 of the second are zero.
            for (quint32 top = 0; top < c.height; top += c.tileLength) {
                for (quint32 left = 0; left < c.width; left += c.tileWidth) {
                    std::vector<uchar> block = Block(c, left, top, c.tileWidth, c.tileLength, p);
                    TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, quint16(p)),
                                         block.data(), tmsize_t(block.size()));
                }
            }
            continue;
        }
        const quint32 rows = c.rowsPerStrip != 0 ? c.rowsPerStrip : c.height;
        for (quint32 top = 0; top < c.height; top += rows) {
            // The last strip holds just the rows left: height 10 with 4 rows a strip gives 4, 4
            // and 2.
            std::vector<uchar> block = Block(c, 0, top, c.width, std::min(rows, c.height - top), p);
            TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, top, quint16(p)), block.data(),
                                  tmsize_t(block.size()));
        }
    }
}

} // namespace

QByteArray Tiff(const Content& content) {
    QTemporaryFile file;
    if (!file.open()) {
        throw std::runtime_error("no temporary file");
    }
    // Opening created the file and its name, which libtiff now writes to. The file is removed with
    // this object, so its bytes are read before returning.
    file.close();
    TIFF* tiff =
        TIFFOpen(file.fileName().toLocal8Bit().constData(), content.bigEndian ? "wb" : "wl");
    if (tiff == nullptr) {
        throw std::runtime_error("libtiff cannot write the fixture");
    }
    SetTags(tiff, content);
    WriteData(tiff, content);
    // Closing writes out the tag directory; the file is not complete before this.
    TIFFClose(tiff);
    if (!file.open()) {
        throw std::runtime_error("fixture not written");
    }
    return file.readAll();
}

quint64 FloatBits(double value, int bits) {
    if (bits == 64) {
        quint64 out;
        std::memcpy(&out, &value, sizeof out);
        return out;
    }
    if (bits == 32) {
        const float f = float(value);
        quint32 out;
        std::memcpy(&out, &f, sizeof out);
        return out;
    }
    // 16 (IEEE half, bias 15, 10 mantissa bits) or 24 (bias 63, 16 mantissa bits): normal
    // values only, which is all the fixtures use.
    const int exponentBits = bits == 16 ? 5 : 7;
    const int mantissaBits = bits == 16 ? 10 : 16;
    const int bias = (1 << (exponentBits - 1)) - 1;
    const quint64 sign = value < 0 ? quint64(1) << (bits - 1) : 0;
    // Zero has no leading 1 bit, so the mantissa formula below would go negative.
    if (value == 0) {
        return sign;
    }
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent); // 0.5 <= fraction < 1
    // Doubling moves the fraction into 1 to 2, hence exponent - 1 below. For -1.5 in 16 bits:
    // fraction 0.75, exponent 1, mantissa 512, biased exponent 15, giving 0x8000 | 0x3C00 | 0x200
    // = 0xBE00.
    const auto mantissa = quint64(std::lround((fraction * 2 - 1) * double(1 << mantissaBits)));
    return sign | quint64(exponent - 1 + bias) << mantissaBits | mantissa;
}

} // namespace TiffWriter
