#include "codecs/PngDecoder.h"
#include "base/Exception.h"
#include "codecs/ExifOrientation.h"
#include "codecs/HugePageImage.h"
#include "codecs/IccTransform.h"
#include "codecs/PngRowCheck.h"
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <libdeflate.h>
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

std::atomic<PngDecoder::RowPassObserver> rowPassObserver{nullptr};

void NoteRowPass() {
    if (const PngDecoder::RowPassObserver observer = rowPassObserver.load()) {
        observer();
    }
}

constexpr unsigned char Signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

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

// The largest ICC profile an iCCP chunk may inflate to; a larger one is not used.
constexpr qint64 kMaxProfileBytes = qint64(16) << 20;

// The tags of the chunks before the first IDAT that change how the pixels are drawn: the
// eXIf orientation and the iCCP chunk's compressed profile.
struct PictureTags {
    int orientation = 1;
    const unsigned char* compressedProfile = nullptr;
    qint64 compressedProfileSize = 0;
};

// Walks the chunks up to the first IDAT; a chunk running past the end ends the walk.
PictureTags ReadTags(const unsigned char* data, qint64 size) {
    PictureTags tags;
    bool exifSeen = false;
    for (qint64 pos = 8; size - pos >= 12;) {
        const quint32 length = qFromBigEndian<quint32>(data + pos);
        const unsigned char* type = data + pos + 4;
        if (size - pos - 12 < qint64(length) || std::memcmp(type, "IDAT", 4) == 0) {
            break;
        }
        if (std::memcmp(type, "eXIf", 4) == 0 && !exifSeen) {
            exifSeen = true;
            tags.orientation = ExifOrientation::FromTiffHeader(type + 4, qsizetype(length));
        } else if (std::memcmp(type, "iCCP", 4) == 0 && tags.compressedProfile == nullptr) {
            // A name of 1 to 79 bytes and its terminator, the method (0, deflate), the data.
            const auto* name = type + 4;
            const auto* end = static_cast<const unsigned char*>(
                std::memchr(name, 0, std::min<size_t>(length, 80)));
            if (end != nullptr && end > name && qint64(end - name) + 2 <= qint64(length) &&
                end[1] == 0) {
                tags.compressedProfile = end + 2;
                tags.compressedProfileSize = qint64(length) - qint64(end - name) - 2;
            }
        }
        pos += 12 + qint64(length);
    }
    return tags;
}

// The iCCP profile inflated, or empty when it is damaged or larger than a profile may be.
QByteArray InflatedProfile(const PictureTags& tags) {
    if (tags.compressedProfile == nullptr) {
        return QByteArray();
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return QByteArray();
    }
    QByteArray profile;
    stream.next_in = const_cast<Bytef*>(tags.compressedProfile);
    stream.avail_in = uInt(tags.compressedProfileSize);
    int result = Z_OK;
    while (result == Z_OK) {
        const qsizetype done = profile.size();
        const qsizetype step = std::max<qsizetype>(done, 4096);
        if (done + step > kMaxProfileBytes) {
            result = Z_MEM_ERROR;
            break;
        }
        profile.resize(done + step);
        stream.next_out = reinterpret_cast<Bytef*>(profile.data() + done);
        stream.avail_out = uInt(step);
        result = inflate(&stream, Z_NO_FLUSH);
        profile.resize(done + step - qsizetype(stream.avail_out));
        if (result == Z_BUF_ERROR && stream.avail_out == 0) {
            result = Z_OK;
        }
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? profile : QByteArray();
}

// libpng's error callback must not return.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Releases libpng's reading state on every path.
struct ReadState {
    ReadState() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
        if (png != nullptr) {
            info = png_create_info_struct(png);
        }
    }
    ~ReadState() { png_destroy_read_struct(&png, &info, nullptr); }
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Chunks that do not change the pixels drawn; skipping them saves inflating profiles and
// text.
constexpr png_byte SkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
                                     "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

// To 8-bit samples in QImage's 32-bit byte order. Returns the number of passes over the
// rows (7 for an interlaced picture).
int ChooseTransforms(png_structp png, bool alpha, PngDecoder::Samples16 samples16) {
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    if (samples16 == PngDecoder::Samples16::Rounded) {
        png_set_scale_16(png);
    } else {
        png_set_strip_16(png);
    }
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

// What libpng allocates for its rows when it starts reading them (png_read_start_row): the
// row being read and the row before it, each of the widest pixel any transform makes, for
// the width rounded up to 8 pixels and a few bytes to spare; and a check's scratch row of
// stored samples halved. The decode's transforms make at most 32-bit pixels of 8-bit samples
// and 64-bit ones of 16-bit samples.
qint64 RowBuffers(quint32 width, int bitDepth, int colorType) {
    const int channels = colorType == PNG_COLOR_TYPE_RGB          ? 3
                         : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                  : 1;
    const qint64 widestBits = std::max(qint64(channels) * bitDepth, qint64(bitDepth > 8 ? 64 : 32));
    const qint64 roundedWidth = (qint64(width) + 7) / 8 * 8;
    const qint64 row = (roundedWidth * widestBits + 7) / 8 + 1 + widestBits / 8 + 48;
    const qint64 scratch = (qint64(width) * channels * std::min(bitDepth, 8) + 7) / 8;
    return 2 * row + scratch;
}

bool RowBuffersFit(quint32 width, int bitDepth, int colorType) {
    return RowBuffers(width, bitDepth, colorType) <= DecodeLimits::kMaxRowBuffers;
}

struct Output {
    QImage* image; // none: only check that every row decodes
    PngDecoder::Samples16 samples16;
    DecodeLimits limits;
    bool checksumsVerified;
    std::vector<png_byte>* scratch; // the one row of a check
};

// Decodes into output.image, or with none only checks that the whole picture decodes, row
// by row; false when libpng failed. No object with a destructor may live across a libpng
// call here, since a failure jumps from inside libpng back to setjmp.
bool DecodeProtected(const ReadState& state, MemorySource& source, const Output& output) {
    png_structp png = state.png;
    png_infop info = state.info;
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_read_fn(png, &source, ReadFromMemory);
    // The pixel count is checked below; the sides alone need no smaller limit.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    if (output.checksumsVerified) {
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    }
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, SkippedChunks,
                                int(sizeof SkippedChunks / 5));
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!output.limits.Allows(width, height) ||
        !RowBuffersFit(width, png_get_bit_depth(png, info), png_get_color_type(png, info))) {
        return false;
    }
    if (output.image != nullptr) {
        output.limits.MakeRoom(width, height);
    }
    if (output.image == nullptr) {
        // A check reads the rows as stored, 16-bit samples halved so that the row takes no
        // more than a decoded one: the other transforms change the pixels, never what
        // libpng accepts, and cost a sixth of the time.
        png_set_strip_16(png);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        output.scratch->resize(png_get_rowbytes(png, info));
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, output.scratch->data(), nullptr);
            }
        }
    } else {
        const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                           png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        const int passes = ChooseTransforms(png, alpha, output.samples16);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != size_t(width) * 4) {
            return false;
        }
        QImage& image = *output.image;
        image = HugePageImage::Allocate(int(width), int(height),
                                        alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image.isNull()) {
            return false;
        }
        uchar* const pixels = image.bits();
        const size_t rowBytes = size_t(image.bytesPerLine());
        // Every row of every pass, as png_read_image reads them, but without its table of
        // every row first: a tall picture of a few bytes fails at once.
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, pixels + y * rowBytes, nullptr);
            }
        }
    }
    png_read_end(png, nullptr);
    return true;
}

} // namespace

PngDecoder::PngDecoder(const uchar* data, qint64 size, DecodeLimits limits)
    : data_(data), size_(size), limits_(limits) {}

PngDecoder::PngDecoder(const QByteArray& bytes, DecodeLimits limits)
    : PngDecoder(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), limits) {}

void PngDecoder::FailInvalidContent() {
    throw InvalidContent();
}

// Walks every chunk up to IEND before libpng sees the data, to tell the kinds of damage
// apart and to check the pixel count and the rows' buffers before anything is allocated.
PngDecoder::Header PngDecoder::ReadChunks() {
    if (size_ < qint64(sizeof Signature)) {
        const bool prefix = size_ > 0 && std::memcmp(data_, Signature, size_t(size_)) == 0;
        throw prefix ? EndsEarly() : BadSignature();
    }
    if (std::memcmp(data_, Signature, sizeof Signature) != 0) {
        throw BadSignature();
    }
    Header header;
    int bitDepth = 0;
    int colorType = 0;
    bool first = true;
    bool exifSeen = false;
    bool imageDataSeen = false;
    for (qint64 pos = sizeof Signature;;) {
        if (size_ - pos < 8) {
            throw EndsEarly();
        }
        const quint32 length = qFromBigEndian<quint32>(data_ + pos);
        const unsigned char* type = data_ + pos + 4;
        if (first && std::memcmp(type, "IHDR", 4) != 0) {
            throw FirstChunkNotHeader();
        }
        if (size_ - pos - 12 < qint64(length)) {
            throw EndsEarly();
        }
        const quint32 stored = qFromBigEndian<quint32>(type + 4 + length);
        // libdeflate's CRC-32 is zlib's, several times as fast.
        if (libdeflate_crc32(0, type, 4 + size_t(length)) != stored) {
            throw ChecksumMismatch();
        }
        if (first) {
            if (length != 13) {
                throw InvalidContent();
            }
            header.width = qFromBigEndian<quint32>(type + 4);
            header.height = qFromBigEndian<quint32>(type + 8);
            bitDepth = type[4 + 8];
            colorType = type[4 + 9];
            first = false;
        }
        if (std::memcmp(type, "eXIf", 4) == 0 && !exifSeen && !imageDataSeen) {
            exifSeen = true;
            header.orientation = ExifOrientation::FromTiffHeader(type + 4, qsizetype(length));
        }
        imageDataSeen = imageDataSeen || std::memcmp(type, "IDAT", 4) == 0;
        pos += 12 + qint64(length);
        if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
    }
    if (header.width > PNG_UINT_31_MAX || header.height > PNG_UINT_31_MAX ||
        !limits_.Allows(header.width, header.height) ||
        !RowBuffersFit(header.width, bitDepth, colorType)) {
        throw InvalidContent();
    }
    checksumsVerified_ = true;
    chunksWalked_ = true;
    return header;
}

void PngDecoder::SetRowPassObserver(RowPassObserver observer) {
    rowPassObserver.store(observer);
}

bool PngDecoder::Check() const {
    if (chunksWalked_ && PngRowCheck::Accepts(data_, size_)) {
        NoteRowPass();
        return true;
    }
    return Run(nullptr, Samples16::HighByte);
}

QImage PngDecoder::Decode(Samples16 samples16) const {
    QImage image;
    if (!Run(&image, samples16)) {
        return QImage();
    }
    // An iCCP profile is used even beside an sRGB chunk; without one the samples are taken
    // as sRGB, whatever gAMA and cHRM say.
    const PictureTags tags = ReadTags(data_, size_);
    const QByteArray profile = InflatedProfile(tags);
    if (const auto transform = IccTransform::ToSrgb(profile, IccTransform::Input::Rgb32)) {
        transform->ConvertRows(image, 0, image.height());
    }
    return ExifOrientation::Upright(std::move(image), tags.orientation);
}

bool PngDecoder::Run(QImage* image, Samples16 samples16) const {
    NoteRowPass();
    ReadState state;
    if (state.info == nullptr) {
        return false;
    }
    MemorySource source{data_, size_t(size_), 0};
    std::vector<png_byte> scratch;
    return DecodeProtected(state, source,
                           {image, samples16, limits_, checksumsVerified_, &scratch});
}
