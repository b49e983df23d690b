/*
 * Decodes a PNG held in memory straight into the scan lines of an ARGB32 image through libpng's
 * low-level reader. Decode owns the libpng state and the input cursor; ReadHeader reads up to the
 * image data and fixes the output format, then ReadRows fills the rows. The read function has to
 * be set before ReadHeader, and the size is checked between the two steps, before any pixels are
 * allocated. A libpng error jumps back into whichever helper is running, which returns false, and
 * Decode answers with a null image.
 */
#include "codecs/PngPixels.h"
#include "codecs/PixelLimit.h"
#include <cstring>
#include <png.h>
#include <vector>

namespace {

struct MemoryInput {
    const uchar* data;
    size_t size;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    // Comparing with the remainder avoids a sum that could wrap; position never passes size. With
    // 100 bytes and position 90, a request for 10 is served and one for 11 goes to png_error,
    // which does not return, so the copy is not reached.
    if (count > input->size - input->position) {
        png_error(png, "unexpected end of data");
    }
    std::memcpy(out, input->data + input->position, count);
    input->position += count;
}

// libpng's error callback must not return.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
    // Lands in the setjmp of the helper in progress. ReadHeader and ReadRows each set their own,
    // because jumping into a function that has already returned is undefined.
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Releases libpng's reading state on every path.
class ReadState {
public:
    ReadState() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
        if (png_ != nullptr) {
            info_ = png_create_info_struct(png_);
        }
    }
    ~ReadState() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    // A copy would destroy the same libpng structures a second time.
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;

    bool Valid() const { return png_ != nullptr && info_ != nullptr; }
    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Reads the header and sets the transformations to 8-bit samples in QImage's ARGB32 byte
// order. The functions that call setjmp hold no objects with destructors.
bool ReadHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    png_set_expand(png); // palette and low bit depths to 8 bits, tRNS to alpha
    png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Gives pictures without alpha an opaque fourth byte, so that each pixel is 4 bytes; with the
    // BGR order below, memory holds B, G, R, A, which is ARGB32 on a little-endian machine.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
#else
    png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
    png_set_swap_alpha(png);
#endif
    (void)png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Only meaningful after the update above, which recomputes the row size for the
    // transformations. A width of 10 has to give 40 bytes, or the rows would not match the scan
    // lines they are written to.
    return png_get_rowbytes(png, info) == size_t(*width) * 4;
}

bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

QImage PngPixels::Decode(const uchar* data, size_t size) {
    ReadState state;
    if (!state.Valid()) {
        return QImage();
    }
    MemoryInput input{data, size, 0};
    png_set_read_fn(state.Png(), &input, ReadFromMemory);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    // ReadHeader runs first and fills both sides. The product is taken in 64 bits: 65536 x 65536
    // would come out as 0 in 32.
    if (!ReadHeader(state.Png(), state.Info(), &width, &height) || width == 0 || height == 0 ||
        qint64(width) * height > PixelLimit::kMaxPixels) {
        return QImage();
    }
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    if (image.isNull()) {
        return image;
    }
    // Built here and not in ReadRows, since a longjmp out of libpng would skip the vector's
    // destructor.
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = image.scanLine(int(y));
    }
    if (!ReadRows(state.Png(), rows.data())) {
        return QImage();
    }
    return image;
}
