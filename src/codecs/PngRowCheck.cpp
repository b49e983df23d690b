#include "codecs/PngRowCheck.h"
#include "codecs/DecodeLimits.h"
#include <QtEndian>
#include <algorithm>
#include <vector>
#include <zlib.h>

namespace {

constexpr qint64 kSignatureBytes = 8;
// libpng's sizes: the IDAT bytes it hands zlib at once, and its buffer after the last row.
constexpr quint32 kImageDataReadSize = 8192;
constexpr size_t kFinishBufferBytes = 1024;
// Longer rows are left to libpng, which refuses them before allocating them.
constexpr qint64 kMaxRowBytes = DecodeLimits::kMaxRowBuffers;

constexpr quint32 TypeOf(const char (&name)[5]) {
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16 |
           quint32(uchar(name[2])) << 8 | quint32(uchar(name[3]));
}
constexpr quint32 kIHDR = TypeOf("IHDR");
constexpr quint32 kPLTE = TypeOf("PLTE");
constexpr quint32 kIDAT = TypeOf("IDAT");
constexpr quint32 kIEND = TypeOf("IEND");

// libpng refuses a chunk type with anything but ASCII letters.
bool LettersOnly(quint32 type) {
    for (int shift = 0; shift < 32; shift += 8) {
        const uchar c = uchar(type >> shift);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

bool Ancillary(quint32 type) {
    return ((type >> 24) & 0x20) != 0;
}

struct Chunk {
    const uchar* data = nullptr;
    quint32 length = 0;
    quint32 type = 0;
};

// The chunks in file order, each whole within the bytes.
class ChunkWalk {
public:
    ChunkWalk(const uchar* data, qint64 size) : data_(data), size_(size) {}

    bool Next(Chunk& chunk) {
        if (size_ - pos_ < 12) {
            return false;
        }
        const quint32 length = qFromBigEndian<quint32>(data_ + pos_);
        // libpng refuses lengths over 2^31 - 1.
        if (length > 0x7FFFFFFF || size_ - pos_ - 12 < qint64(length)) {
            return false;
        }
        chunk = {data_ + pos_ + 8, length, qFromBigEndian<quint32>(data_ + pos_ + 4)};
        pos_ += 12 + qint64(length);
        return true;
    }

private:
    const uchar* data_;
    qint64 size_;
    qint64 pos_ = kSignatureBytes;
};

// The IHDR fields libpng reads, and whether it accepts them.
struct Header {
    quint32 width = 0;
    quint32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool interlaced = false;

    bool Read(const Chunk& chunk) {
        if (chunk.type != kIHDR || chunk.length != 13) {
            return false;
        }
        width = qFromBigEndian<quint32>(chunk.data);
        height = qFromBigEndian<quint32>(chunk.data + 4);
        bitDepth = chunk.data[8];
        colorType = chunk.data[9];
        const int compression = chunk.data[10];
        const int filter = chunk.data[11];
        const int interlace = chunk.data[12];
        interlaced = interlace == 1;
        const bool depthKnown =
            bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
        const bool typeKnown =
            colorType == 0 || colorType == 2 || colorType == 3 || colorType == 4 || colorType == 6;
        const bool depthFits = colorType == 3   ? bitDepth <= 8
                               : colorType == 0 ? true
                                                : bitDepth >= 8;
        return width > 0 && height > 0 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF &&
               depthKnown && typeKnown && depthFits && compression == 0 && filter == 0 &&
               interlace <= 1;
    }

    int PixelBits() const {
        const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
        return channels * bitDepth;
    }
};

// The image data as libpng hands it to zlib: at most kImageDataReadSize bytes at once, of
// one IDAT chunk, and the following chunk when one is used up.
class ImageData {
public:
    ImageData(ChunkWalk& walk, const Chunk& first)
        : walk_(walk), next_(first.data), left_(first.length) {}

    // false where libpng fails: the next chunk is not an IDAT ("not enough image data").
    bool Refill(z_stream& stream) {
        while (left_ == 0) {
            Chunk chunk;
            if (!walk_.Next(chunk) || chunk.type != kIDAT) {
                return false;
            }
            next_ = chunk.data;
            left_ = chunk.length;
        }
        const quint32 take = std::min(kImageDataReadSize, left_);
        stream.next_in = const_cast<Bytef*>(next_);
        stream.avail_in = take;
        next_ += take;
        left_ -= take;
        return true;
    }

private:
    ChunkWalk& walk_;
    const uchar* next_;
    quint32 left_;
};

// zlib's inflate as libpng calls it: a window over 32 KiB is refused before zlib sees it.
int Inflate(z_stream& stream, bool& first) {
    if (first && stream.avail_in > 0) {
        if ((*stream.next_in >> 4) > 7) {
            return Z_DATA_ERROR;
        }
        first = false;
    }
    return inflate(&stream, Z_NO_FLUSH);
}

class RowReader {
public:
    RowReader(ChunkWalk& walk, const Chunk& first) : data_(walk, first) {}
    ~RowReader() {
        if (initialised_) {
            inflateEnd(&stream_);
        }
    }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    bool Start() {
        // A window size of 0: zlib takes the one the stream's header gives, as under libpng.
        initialised_ = inflateInit2(&stream_, 0) == Z_OK;
        return initialised_;
    }

    // One row's bytes, its filter type first; false where libpng fails.
    bool Read(uchar* row, size_t bytes) {
        stream_.next_out = row;
        size_t wanted = bytes;
        do {
            if (stream_.avail_in == 0 && !data_.Refill(stream_)) {
                return false;
            }
            const uInt out = uInt(std::min<size_t>(wanted, uInt(-1)));
            wanted -= out;
            stream_.avail_out = out;
            const int result = Inflate(stream_, first_);
            wanted += stream_.avail_out;
            stream_.avail_out = 0;
            if (result == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            if (result != Z_OK) {
                return false;
            }
        } while (wanted > 0);
        return wanted == 0 && row[0] <= 4;
    }

    // After the last row libpng reads the stream to its end, forgiving damage but not the
    // image data running out.
    bool Finish() {
        if (ended_) {
            return true;
        }
        uchar buffer[kFinishBufferBytes];
        size_t extra = 0;
        do {
            if (stream_.avail_in == 0 && !data_.Refill(stream_)) {
                return false;
            }
            stream_.next_out = buffer;
            stream_.avail_out = sizeof buffer;
            const int result = Inflate(stream_, first_);
            extra += sizeof buffer - stream_.avail_out;
            stream_.avail_out = 0;
            if (result != Z_OK) {
                return true;
            }
        } while (extra > 0);
        return true;
    }

private:
    ImageData data_;
    z_stream stream_{};
    bool initialised_ = false;
    bool first_ = true;
    bool ended_ = false;
};

// Every row of every pass, as libpng reads them.
bool ReadRows(const Header& header, RowReader& reader) {
    struct Pass {
        quint32 x0, y0, dx, dy;
    };
    static constexpr Pass kWhole[] = {{0, 0, 1, 1}};
    static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const Pass* passes = header.interlaced ? kAdam7 : kWhole;
    const int passCount = header.interlaced ? 7 : 1;
    const qint64 rowBytes = (qint64(header.width) * header.PixelBits() + 7) / 8 + 1;
    if (rowBytes > kMaxRowBytes) {
        return false;
    }
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    for (int p = 0; p < passCount; ++p) {
        const Pass& pass = passes[p];
        if (header.width <= pass.x0 || header.height <= pass.y0) {
            continue;
        }
        const qint64 columns = (qint64(header.width) - pass.x0 + pass.dx - 1) / pass.dx;
        const size_t bytes = size_t((columns * header.PixelBits() + 7) / 8 + 1);
        for (qint64 y = pass.y0; y < header.height; y += pass.dy) {
            if (!reader.Read(row.data(), bytes)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool PngRowCheck::Accepts(const uchar* data, qint64 size) {
    ChunkWalk walk(data, size);
    Chunk chunk;
    Header header;
    if (!walk.Next(chunk) || !header.Read(chunk)) {
        return false;
    }
    // The chunks before the image data: those that libpng reads without failing.
    bool palette = false;
    for (;;) {
        if (!walk.Next(chunk) || !LettersOnly(chunk.type)) {
            return false;
        }
        if (chunk.type == kIDAT) {
            break;
        }
        if (chunk.type == kPLTE) {
            const quint32 entries = chunk.length / 3;
            if (header.colorType != 3 || palette || chunk.length % 3 != 0 || entries == 0 ||
                entries > (1U << header.bitDepth)) {
                return false;
            }
            palette = true;
        } else if (!Ancillary(chunk.type)) {
            return false;
        }
        // Every ancillary chunk, tRNS too, is skipped or at worst warned about.
    }
    if (header.colorType == 3 && !palette) {
        return false;
    }
    RowReader reader(walk, chunk);
    if (!reader.Start() || !ReadRows(header, reader) || !reader.Finish()) {
        return false;
    }
    // The chunks after the image data: libpng reads only their types up to IEND.
    for (;;) {
        if (!walk.Next(chunk) || !LettersOnly(chunk.type) || chunk.type == kIHDR) {
            return false;
        }
        if (chunk.type == kIEND) {
            return true;
        }
    }
}
