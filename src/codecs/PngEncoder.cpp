#include "codecs/PngEncoder.h"
#include <csetjmp>
#include <png.h>
#include <zlib.h>

namespace {

void AppendToArray(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void NoFlush(png_structp) {}

void NoWarning(png_structp, png_const_charp) {}

// Writes image (RGBA8888, RGBX8888 or RGB888) into out; false when libpng failed. No object with a
// destructor may live across a libpng call here, since a failure jumps from inside libpng
// back to setjmp.
bool EncodeProtected(png_structp png, png_infop info, const QImage& image, QByteArray* out) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    const bool alpha = image.format() == QImage::Format_RGBA8888;
    const bool filler = image.format() == QImage::Format_RGBX8888;
    png_set_write_fn(png, out, AppendToArray, NoFlush);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (filler) {
        // The fourth byte of each RGBX pixel is left out.
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    for (int y = 0; y < image.height(); ++y) {
        png_write_row(png, image.constScanLine(y));
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

QByteArray PngEncoder::Encode(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    // Rows of these formats are written as they are; others are converted first.
    const QImage rows =
        image.format() == QImage::Format_RGB888
            ? image
            : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                            : QImage::Format_RGBX8888);
    if (rows.isNull()) {
        return {};
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, NoWarning);
    if (png == nullptr) {
        return {};
    }
    png_infop info = png_create_info_struct(png);
    QByteArray out;
    const bool written = info != nullptr && EncodeProtected(png, info, rows, &out);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return written ? out : QByteArray();
}
