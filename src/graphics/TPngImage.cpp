#include "graphics/TPngImage.h"
#include "base/Exception.h"
#include "streams/TStream.h"
#include <QPainter>
#include <QtEndian>
#include <cstring>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace {

EInvalidGraphic PngError(const char* what) {
    return EInvalidGraphic(QStringLiteral("\"Portable Network Graphics\" 画像") +
                           QString::fromUtf8(what));
}

EInvalidGraphic BadSignature() {
    return PngError("のシグネチャが無効です");
}
EInvalidGraphic EndsEarly() {
    return PngError("のデータが途中で終わっています");
}
EInvalidGraphic FirstChunkNotHeader() {
    return PngError("の最初のチャンクが IHDR ではありません");
}
EInvalidGraphic ChecksumMismatch() {
    return PngError("のチェックサムが一致しません");
}
EInvalidGraphic InvalidContent() {
    return PngError("のデータが不正です");
}

constexpr unsigned char Signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

struct HeaderSize {
    quint32 width = 0;
    quint32 height = 0;
};

// Walks every chunk up to IEND before libpng sees the data, to tell the kinds of damage
// apart and to check the pixel count before anything is allocated.
HeaderSize CheckChunks(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < qint64(sizeof Signature)) {
        const bool prefix = size > 0 && std::memcmp(data, Signature, size_t(size)) == 0;
        throw prefix ? EndsEarly() : BadSignature();
    }
    if (std::memcmp(data, Signature, sizeof Signature) != 0) {
        throw BadSignature();
    }
    HeaderSize header;
    bool first = true;
    for (qint64 pos = sizeof Signature;;) {
        if (size - pos < 8) {
            throw EndsEarly();
        }
        const quint32 length = qFromBigEndian<quint32>(data + pos);
        const unsigned char* type = data + pos + 4;
        if (first && std::memcmp(type, "IHDR", 4) != 0) {
            throw FirstChunkNotHeader();
        }
        if (size - pos - 12 < qint64(length)) {
            throw EndsEarly();
        }
        const quint32 stored = qFromBigEndian<quint32>(type + 4 + length);
        if (crc32_z(crc32_z(0, nullptr, 0), type, 4 + size_t(length)) != stored) {
            throw ChecksumMismatch();
        }
        if (first) {
            if (length != 13) {
                throw InvalidContent();
            }
            header.width = qFromBigEndian<quint32>(type + 4);
            header.height = qFromBigEndian<quint32>(type + 8);
            first = false;
        }
        pos += 12 + qint64(length);
        if (std::memcmp(type, "IEND", 4) == 0) {
            return header;
        }
    }
}

struct MemorySource {
    const unsigned char* data;
    size_t size;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) {
        png_error(png, "read past the end");
    }
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

struct PngDecompressor {
    PngDecompressor() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
        if (png != nullptr) {
            info = png_create_info_struct(png);
        }
    }
    ~PngDecompressor() { png_destroy_read_struct(&png, &info, nullptr); }
    PngDecompressor(const PngDecompressor&) = delete;
    PngDecompressor& operator=(const PngDecompressor&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Chunks that do not change the pixels drawn; skipping them saves inflating profiles and
// text.
constexpr png_byte SkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
                                     "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

// Returns the number of passes over the rows (7 for an interlaced picture).
int ChooseTransforms(png_structp png, bool alpha) {
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png); // QImage's 32-bit pixels are B, G, R, A in memory
    if (!alpha) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
#else
    png_set_swap_alpha(png);
    if (!alpha) {
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
#endif
    return png_set_interlace_handling(png);
}

// Decodes into image, or with no image only checks that the whole picture decodes, each
// row going into one scratch row; false when libpng failed. No object with a destructor
// may live across a libpng call here, since a failure jumps from inside libpng back to
// setjmp.
bool DecodeProtected(PngDecompressor& decoder, MemorySource& source, QImage* image,
                     std::vector<png_bytep>& rows, std::vector<png_byte>& scratch) {
    png_structp png = decoder.png;
    png_infop info = decoder.info;
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_read_fn(png, &source, ReadFromMemory);
    // The pixel count is checked before; the sides alone need no smaller limit.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Every checksum was verified in CheckChunks already.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, SkippedChunks,
                                int(sizeof SkippedChunks / 5));
    png_read_info(png, info);
    const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                       png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const int passes = ChooseTransforms(png, alpha);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        return false;
    }
    if (image == nullptr) {
        scratch.resize(size_t(width) * 4);
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, scratch.data(), nullptr);
            }
        }
    } else {
        *image =
            QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image->isNull()) {
            return false;
        }
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            rows[y] = image->scanLine(int(y));
        }
        png_read_image(png, rows.data());
    }
    png_read_end(png, nullptr);
    return true;
}

// Decodes the picture into image, or only checks it with none; false when it fails.
bool Decode(const QByteArray& bytes, QImage* image) {
    PngDecompressor decoder;
    if (decoder.info == nullptr) {
        return false;
    }
    MemorySource source{reinterpret_cast<const unsigned char*>(bytes.constData()),
                        size_t(bytes.size()), 0};
    std::vector<png_bytep> rows;
    std::vector<png_byte> scratch;
    return DecodeProtected(decoder, source, image, rows, scratch);
}

} // namespace

const TGraphicClass& TPngImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TPngImage"),
                                   [] { return std::make_unique<TPngImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TPngImage::Clone() const {
    return std::make_unique<TPngImage>(*this);
}

// A picture file is shown right after it is chosen: its pixels are kept from the check.
void TPngImage::LoadFromBytes(const QByteArray& bytes) {
    Load(bytes, true);
}

// The whole picture is checked; with keepPixels the decoded pixels stay, otherwise the
// check runs row by row and the first draw decodes again, so a board being loaded does not
// hold the pixels of every picture at once.
void TPngImage::Load(const QByteArray& bytes, bool keepPixels) {
    const HeaderSize header = CheckChunks(bytes);
    if (header.width == 0 || header.height == 0 || header.width > PNG_UINT_31_MAX ||
        header.height > PNG_UINT_31_MAX ||
        qint64(header.width) * qint64(header.height) > kMaxPixels) {
        throw InvalidContent();
    }
    QImage pixels;
    if (!Decode(bytes, keepPixels ? &pixels : nullptr)) {
        throw InvalidContent();
    }
    bytes_ = bytes;
    width_ = int(header.width);
    height_ = int(header.height);
    pixels_ = std::move(pixels);
    decodeTried_ = keepPixels;
}

void TPngImage::Draw(QPainter& painter, const QRect& rect) const {
    if (!decodeTried_ && !Empty()) {
        decodeTried_ = true;
        QImage pixels;
        if (Decode(bytes_, &pixels)) {
            pixels_ = std::move(pixels);
        }
    }
    if (!pixels_.isNull()) {
        painter.drawImage(rect, pixels_);
    }
}

void TPngImage::WriteData(TStream& stream) const {
    stream.WriteBuffer(bytes_.constData(), bytes_.size());
}

void TPngImage::ReadData(QByteArray data) {
    if (data.isEmpty()) {
        bytes_.clear();
        width_ = height_ = 0;
        pixels_ = QImage();
        decodeTried_ = false;
        return;
    }
    Load(data, false);
}
