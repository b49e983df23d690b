/*
 * Makes JPEG, PNG and GIF files in memory, each returned as a QByteArray. JPEGs made from pixels
 * share one libjpeg routine, which asks a callback for one row at a time. PNG and GIF content goes
 * through libpng and giflib, whose write callbacks append to the result. Two more builders, a
 * progressive JPEG and a PNG with a chosen header, are put together byte by byte. The last two
 * functions find a PNG chunk and renew its checksum; both work with the offset of the chunk's
 * length field, not of its type.
 */
#include "support/CodecWriters.h"
#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace CodecWriters {
namespace {

// libjpeg allocates the buffer and settles both fields when compression finishes, so Bytes() has
// the file only after jpeg_finish_compress. Bytes() copies, so its result outlives the buffer
// freed here.
struct JpegSink {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~JpegSink() { std::free(buffer); }
    QByteArray Bytes() const {
        return QByteArray(reinterpret_cast<char*>(buffer), qsizetype(size));
    }
};

// libjpeg expects this handler not to return, and its default one ends the process. Throwing hands
// the failure to the caller instead.
[[noreturn]] void ThrowJpeg(j_common_ptr) {
    throw std::runtime_error("jpeg encoder failed");
}

// The callback gets the row number and must set width * components samples. The row buffer is
// reused, so samples it leaves alone keep the previous row's values. With h or v at 0 the
// library's own sampling factors stay.
template <typename FillRows>
QByteArray CompressJpeg(int width, int height, int components, J_COLOR_SPACE space, int quality,
                        bool progressive, bool adobe, FillRows fill, int h = 0, int v = 0) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = ThrowJpeg;
    jpeg_create_compress(&cinfo);
    JpegSink sink;
    jpeg_mem_dest(&cinfo, &sink.buffer, &sink.size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on the input colour space and component count set above, and overwrite
    // the other settings, so every adjustment has to come after this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // For CMYK the defaults turn this marker on, so it is set both ways here: otherwise a CMYK
    // file without it could not be made.
    cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
    // Only the first component gets the factors and the others get 1 x 1. RGB input is stored as
    // YCbCr, so 2 and 2 keep brightness in full and halve both colour components in each
    // direction.
    if (h > 0 && v > 0) {
        cinfo.comp_info[0].h_samp_factor = h;
        cinfo.comp_info[0].v_samp_factor = v;
        for (int c = 1; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * size_t(components));
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        fill(int(cinfo.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return sink.Bytes();
}

void AppendToBuffer(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<char*>(data), qsizetype(length));
}

// Memory needs no flushing, but passing null instead would make libpng use its default flush,
// which takes the io pointer for a FILE.
void FlushNothing(png_structp) {}

// libpng's error handler must not return; this jumps to the setjmp in Png, which cleans up and
// throws.
[[noreturn]] void JumpPng(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// giflib takes a count other than the requested length as a failed write.
int AppendGif(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

} // namespace

// Grayscale8 images become one-component files; all other formats are converted to RGB first. Rows
// are copied one by one because QImage pads its lines to four bytes: an RGB row 5 pixels wide has
// 15 bytes of samples in a line of 16.
QByteArray Jpeg(const QImage& image, int quality, bool progressive) {
    if (image.format() == QImage::Format_Grayscale8) {
        return CompressJpeg(image.width(), image.height(), 1, JCS_GRAYSCALE, quality, progressive,
                            false, [&](int y, JSAMPLE* row) {
                                std::memcpy(row, image.constScanLine(y), size_t(image.width()));
                            });
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return CompressJpeg(rgb.width(), rgb.height(), 3, JCS_RGB, quality, progressive, false,
                        [&](int y, JSAMPLE* row) {
                            std::memcpy(row, rgb.constScanLine(y), size_t(rgb.width()) * 3);
                        });
}

QByteArray SubsampledJpeg(const QImage& image, int h, int v, bool progressive) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return CompressJpeg(
        rgb.width(), rgb.height(), 3, JCS_RGB, 90, progressive, false,
        [&](int y, JSAMPLE* row) {
            std::memcpy(row, rgb.constScanLine(y), size_t(rgb.width()) * 3);
        },
        h, v);
}

// Rows are made on demand, so the uncompressed picture is never held in memory as a whole.
QByteArray RgbJpegByRows(int width, int height, int quality,
                         const std::function<void(int y, uchar* row)>& fill) {
    return CompressJpeg(width, height, 3, JCS_RGB, quality, false, false, fill);
}

// Every pixel gets the same four values, passed on as given: the adobe flag changes only the
// marker, not the samples.
QByteArray CmykJpeg(int width, int height, std::array<uchar, 4> cmyk, bool adobe) {
    return CompressJpeg(width, height, 4, JCS_CMYK, 95, false, adobe, [&](int, JSAMPLE* row) {
        for (int x = 0; x < width; ++x) {
            std::memcpy(row + 4 * x, cmyk.data(), 4);
        }
    });
}

// The scan count includes the DC scan, so 1 gives no AC scan at all. Width and height are stored
// in 16 bits each.
QByteArray ProgressiveJpegOfEmptyScans(int width, int height, int components, int scans) {
    QByteArray jpeg("\xFF\xD8", 2);
    auto marker = [&jpeg](uchar type, const QByteArray& body) {
        jpeg.append(char(0xFF));
        jpeg.append(char(type));
        // The length counts its own two bytes but not the marker: the 65-byte table below is
        // stored with length 67.
        jpeg.append(char((body.size() + 2) >> 8));
        jpeg.append(char((body.size() + 2) & 0xFF));
        jpeg.append(body);
    };
    // One quantisation table: 8 for the DC, 1 for the rest.
    QByteArray table(65, char(1));
    table[0] = 0;
    table[1] = 8;
    marker(0xDB, table);
    QByteArray frame;
    frame.append(char(8));
    frame.append(char(height >> 8)).append(char(height & 0xFF));
    frame.append(char(width >> 8)).append(char(width & 0xFF));
    frame.append(char(components));
    for (int c = 1; c <= components; ++c) {
        // Every component is sampled 1 x 1 and uses quantisation table 0, the only one defined.
        frame.append(char(c)).append(char(0x11)).append(char(0));
    }
    marker(0xC2, frame);
    // DC table 0: "0" is a difference of 0, "10" one of six bits; AC table 0: "0" ends a
    // block.
    QByteArray huffman;
    huffman.append(char(0x00));
    QByteArray counts(16, char(0));
    // Each count is the number of codes of one length, from 1 bit up: one code of one bit and one
    // of two bits, for the symbols 0 and 6 appended next.
    counts[0] = 1;
    counts[1] = 1;
    huffman.append(counts).append(char(0)).append(char(6));
    huffman.append(char(0x10));
    counts[1] = 0;
    huffman.append(counts).append(char(0));
    marker(0xC4, huffman);
    QByteArray dcScan;
    dcScan.append(char(components));
    for (int c = 1; c <= components; ++c) {
        dcScan.append(char(c)).append(char(0));
    }
    dcScan.append(char(0)).append(char(0)).append(char(0));
    marker(0xDA, dcScan);
    jpeg.append(char(0xBF)); // "10", then +63: a DC of 504, level 191
    for (int s = 1; s < scans; ++s) {
        // Each further scan names one component in turn and covers coefficients 1 to 63; with
        // three components, scans 1 to 4 take 1, 2, 3, 1. No coded data follows the scan header.
        const char acScan[] = {1, char((s - 1) % components + 1), 0, 1, 63, 0};
        // The size is passed because the array contains zero bytes, at which a plain C string
        // would end.
        marker(0xDA, QByteArray(acScan, sizeof acScan));
    }
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

// The image data is always 64 zero bytes before compression, whatever the header says, so a huge
// size can be declared at no cost in memory.
QByteArray PngOfHeader(quint32 width, quint32 height, int bitDepth, int colorType,
                       bool interlaced) {
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    auto chunk = [&png](const char* type, const QByteArray& data) {
        const qsizetype offset = png.size();
        png.append(4, char(0));
        qToBigEndian(quint32(data.size()), png.data() + offset);
        png.append(type, 4).append(data).append(4, char(0));
        // The checksum comes last: it reads the stored length and covers type and data, so all of
        // them, and the four bytes it fills, must be in place.
        FixPngCrc(png, offset);
    };
    QByteArray header(13, char(0));
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = char(colorType);
    header[12] = char(interlaced ? 1 : 0);
    chunk("IHDR", header);
    chunk("IDAT", qCompress(QByteArray(64, char(0))).mid(4)); // without Qt's length prefix
    chunk("IEND", QByteArray());
    return png;
}

// Rows are written without any transformation, so each must already be packed at the given bit
// depth, and there must be at least as many rows as the height: libpng reads one pointer per line.
QByteArray Png(const PngContent& content) {
    QByteArray out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpPng, IgnorePngWarning);
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    for (QRgb c : content.palette) {
        colours.push_back(png_color{png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
        alphas.push_back(png_byte(qAlpha(c)));
    }
    png_color_16 key{};
    std::vector<png_bytep> rows;
    for (const QByteArray& row : content.rows) {
        rows.push_back(reinterpret_cast<png_bytep>(const_cast<char*>(row.constData())));
    }
    // The vectors are filled before this point, so a jump back here skips none of their
    // destructors, and the throw then releases them.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png encoder failed");
    }
    png_set_write_fn(png, &out, AppendToBuffer, FlushNothing);
    // libpng's default limit is a million pixels per side; this raises it to the format's maximum.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, png_uint_32(content.width), png_uint_32(content.height),
                 content.bitDepth, content.colorType,
                 content.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!colours.empty()) {
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
        // A palette whose colours are all opaque gets no transparency chunk.
        if (std::any_of(alphas.begin(), alphas.end(), [](png_byte a) { return a != 255; })) {
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
        }
    }
    // One value is a grey key and three are an RGB key; any other count writes none.
    if (content.transparentColour.size() == 1) {
        key.gray = content.transparentColour[0];
        png_set_tRNS(png, info, nullptr, 0, &key);
    } else if (content.transparentColour.size() == 3) {
        key.red = content.transparentColour[0];
        key.green = content.transparentColour[1];
        key.blue = content.transparentColour[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

QByteArray Gif(const GifContent& content) {
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    int bits = 1;
    // A GIF colour table has a power of two entries, at least 2. Five colours give 3 bits and 8
    // entries, the last three black.
    while ((1 << bits) < content.palette.size()) {
        ++bits;
    }
    std::vector<GifColorType> colours(size_t(1) << bits, GifColorType{0, 0, 0});
    for (int i = 0; i < content.palette.size(); ++i) {
        colours[size_t(i)] = GifColorType{GifByteType(qRed(content.palette[i])),
                                          GifByteType(qGreen(content.palette[i])),
                                          GifByteType(qBlue(content.palette[i]))};
    }
    ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
    // The graphics control block needs GIF89a, and the version is written with the screen
    // description, so it is chosen first.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, content.screenWidth, content.screenHeight, bits, 0, map);
    if (content.transparentIndex >= 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 0;
        control.TransparentColor = content.transparentIndex;
        GifByteType block[4];
        const size_t size = EGifGCBToExtension(&control, block);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(size), block);
    }
    const QRect& f = content.frame;
    EGifPutImageDesc(gif, f.x(), f.y(), f.width(), f.height(), content.interlaced, nullptr);
    // giflib only flags the image as interlaced; the lines must be supplied in interlaced order.
    // For a height of 10 that is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    static constexpr int starts[] = {0, 4, 2, 1};
    static constexpr int steps[] = {8, 8, 4, 2};
    std::vector<int> order;
    if (content.interlaced) {
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = starts[pass]; y < f.height(); y += steps[pass]) {
                order.push_back(y);
            }
        }
    } else {
        for (int y = 0; y < f.height(); ++y) {
            order.push_back(y);
        }
    }
    for (int y : order) {
        // The indices are one byte per pixel, top to bottom without padding, even when the file is
        // interlaced.
        EGifPutLine(gif, const_cast<GifPixelType*>(content.indices.constData() + y * f.width()),
                    f.width());
    }
    EGifCloseFile(gif, &error);
    // The screen description took its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    return out;
}

// Gives the offset of the first chunk of that type, or -1. The walk starts after the 8-byte
// signature and adds 12 bytes for length, type and checksum: a 13-byte IHDR at 8 puts the next
// chunk at 33.
qsizetype PngChunk(const QByteArray& png, const char* type) {
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (std::memcmp(png.constData() + pos + 4, type, 4) == 0) {
            return pos;
        }
        pos += 12 + qsizetype(length);
    }
    return -1;
}

// The checksum covers type and data but not the length, which must already be right. For 13 data
// bytes it reads 17 bytes from offset + 4 and writes at offset + 21.
void FixPngCrc(QByteArray& png, qsizetype offset) {
    const quint32 length = qFromBigEndian<quint32>(png.constData() + offset);
    const auto* start = reinterpret_cast<const Bytef*>(png.constData() + offset + 4);
    const quint32 crc = quint32(crc32(0, start, uInt(4 + length)));
    qToBigEndian(crc, png.data() + offset + 8 + length);
}

} // namespace CodecWriters
