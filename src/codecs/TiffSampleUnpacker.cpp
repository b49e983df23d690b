/*
 * Maps raw samples of 1 to 64 bits to display levels 0 to 255. The constructor works out the
 * levels of integers up to 16 bits in advance, and for 1, 2 and 4 bits those of whole bytes too.
 * Levels then picks the quickest route that suits depth, spacing and row length, and falls back to
 * computing sample by sample through Level. The routes agree because both tables are filled from
 * LevelOfInteger. Nothing changes after construction, so the reading methods may be called in any
 * order.
 */
#include "codecs/TiffSampleUnpacker.h"
#include "codecs/TiffFailure.h"
#include <cmath>
#include <cstring>

namespace {

// The depths that arrive as whole host-order values. The 64-bit one is read by FloatAt alone,
// since Raw returns 32 bits.
bool HostOrderDepth(int bits) {
    return bits == 16 || bits == 24 || bits == 32 || bits == 64;
}

// An IEEE half-precision value.
double HalfToDouble(quint16 h) {
    const int exponent = (h >> 10) & 0x1f;
    const double mantissa = h & 0x3ff;
    const double sign = (h & 0x8000) != 0 ? -1.0 : 1.0;
    // Exponent 0 marks zero and subnormal values, which have no implied leading one.
    if (exponent == 0) {
        return sign * std::ldexp(mantissa, -24);
    }
    if (exponent == 31) {
        // Infinities and NaN are passed on; LevelOfFraction settles them as 0 or 255.
        return mantissa == 0 ? sign * INFINITY : NAN;
    }
    // The 25 is the bias of 15 plus 10 mantissa bits: 0x3C00 has exponent 15 and mantissa 0, so
    // 1024 * 2^-10 = 1.
    return sign * std::ldexp(1024 + mantissa, exponent - 25);
}

// The 24-bit floating point of TIFF: sign, 7 exponent bits biased by 63, 16 mantissa bits.
double Float24ToDouble(quint32 f) {
    const int exponent = (f >> 16) & 0x7f;
    const double mantissa = f & 0xffff;
    const double sign = (f & 0x800000) != 0 ? -1.0 : 1.0;
    if (exponent == 0) {
        return sign * std::ldexp(mantissa, -78);
    }
    if (exponent == 127) {
        return mantissa == 0 ? sign * INFINITY : NAN;
    }
    // The 79 is the bias of 63 plus 16 mantissa bits: 0x3E8000 has exponent 62 and mantissa 32768,
    // so 98304 * 2^-17 = 0.75.
    return sign * std::ldexp(65536 + mantissa, exponent - 79);
}

} // namespace

TiffSampleUnpacker::TiffSampleUnpacker(int bits, Kind kind, std::optional<Range> range)
    : bits_(bits), kind_(kind), range_(range) {
    // The shifts by bits_ and bits_ - 1 further down count on these bounds.
    const bool valid = kind == Kind::Float ? (bits == 16 || bits == 24 || bits == 32 || bits == 64)
                                           : (bits >= 1 && bits <= 32);
    if (!valid) {
        FailInvalidTiff();
    }
    // Written as a negated comparison so that a NaN bound is dropped as well. Equal bounds would
    // otherwise divide by zero.
    if (range_ && !(range_->maximum > range_->minimum)) {
        range_.reset(); // no usable range: the format's own
    }
    // Must come after the range is settled, because LevelOfInteger uses it. At 16 bits the table
    // has 65536 entries; deeper samples are computed one by one.
    if (kind != Kind::Float && bits <= 16) {
        table_.resize(size_t(1) << bits);
        for (quint32 raw = 0; raw < table_.size(); ++raw) {
            table_[raw] = LevelOfInteger(raw);
        }
    }
    if (!table_.empty() && 8 % bits == 0 && bits < 8) {
        const int perByte = 8 / bits;
        byteLevels_.resize(size_t(256 * perByte));
        for (int byte = 0; byte < 256; ++byte) {
            for (int i = 0; i < perByte; ++i) {
                // The leftmost sample sits in the highest bits: byte 0xB4 at 2 bits splits into 2,
                // 3, 1, 0, which as unsigned samples are levels 170, 255, 85, 0.
                const int raw = (byte >> (8 - bits * (i + 1))) & ((1 << bits) - 1);
                byteLevels_[size_t(byte * perByte + i)] = table_[size_t(raw)];
            }
        }
    }
}

// Returns the bits without sign extension or scaling; for floating point they are the bit pattern.
// Not for 64-bit samples.
quint32 TiffSampleUnpacker::Raw(const uchar* data, quint64 index) const {
    if (bits_ == 8) {
        return data[index];
    }
    if (HostOrderDepth(bits_)) {
        // Copied with memcpy because a sample need not be aligned for its type.
        const uchar* p = data + index * quint64(bits_ / 8);
        if (bits_ == 16) {
            quint16 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        if (bits_ == 32) {
            quint32 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        // No three-byte integer type exists to copy into, so the bytes are joined by hand in host
        // order.
        if (bits_ == 24) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
#else
            return quint32(p[0]) << 16 | quint32(p[1]) << 8 | quint32(p[2]);
#endif
        }
    }
    // Packed most significant bit first: the sample lies within five bytes.
    const quint64 bit = index * quint64(bits_);
    const uchar* p = data + bit / 8;
    quint64 window = 0;
    // Five bytes are read even if the sample ends sooner, so the last samples of a buffer reach
    // into its padding.
    for (int i = 0; i < 5; ++i) {
        window = window << 8 | p[i];
    }
    // Drops the bits to the right of the sample. At 12 bits, index 1 starts at bit 12: from the
    // second byte on, 4 bits in, the shift is 40 - 4 - 12 = 24.
    const int shift = 40 - int(bit % 8) - bits_;
    return quint32((window >> shift) & ((quint64(1) << bits_) - 1));
}

double TiffSampleUnpacker::FloatAt(const uchar* data, quint64 index) const {
    if (bits_ == 64) {
        double v;
        std::memcpy(&v, data + index * 8, sizeof v);
        return v;
    }
    const quint32 raw = Raw(data, index);
    // The bits are reinterpreted as a float, not converted from an integer.
    if (bits_ == 32) {
        float v;
        std::memcpy(&v, &raw, sizeof v);
        return v;
    }
    return bits_ == 16 ? HalfToDouble(quint16(raw)) : Float24ToDouble(raw);
}

uchar TiffSampleUnpacker::LevelOfFraction(double fraction) {
    // Both ends are clamped before the cast, since converting an out-of-range double to uchar is
    // undefined. In between it rounds: 0.5 gives 128.
    if (!(fraction > 0)) { // NaN too
        return 0;
    }
    return fraction >= 1 ? 255 : uchar(fraction * 255 + 0.5);
}

uchar TiffSampleUnpacker::LevelOfInteger(quint32 raw) const {
    const quint64 top = (quint64(1) << bits_) - 1;
    if (kind_ == Kind::Unsigned) {
        // Adding half the divisor rounds to nearest: 512 at 10 bits gives (130560 + 511) / 1023 =
        // 128. A 32-bit sample times 255 needs the 64-bit type. The range plays no part for
        // unsigned samples.
        return uchar((quint64(raw) * 255 + top / 2) / top);
    }
    const qint64 half = qint64(1) << (bits_ - 1);
    // At 8 bits, raw 255 becomes (255 ^ 128) - 128 = -1.
    const qint64 value = (qint64(raw) ^ half) - half; // sign-extended
    if (range_) {
        return LevelOfFraction((double(value) - range_->minimum) /
                               (range_->maximum - range_->minimum));
    }
    // Shifting by half puts the lowest value at level 0 and the highest at 255; at 8 bits, -1
    // lands on 127.
    return uchar((quint64(value + half) * 255 + top / 2) / top);
}

uchar TiffSampleUnpacker::Level(const uchar* data, quint64 index) const {
    if (kind_ != Kind::Float) {
        const quint32 raw = Raw(data, index);
        // The table is empty for integers deeper than 16 bits.
        return table_.empty() ? LevelOfInteger(raw) : table_[raw];
    }
    const double value = FloatAt(data, index);
    if (range_) {
        return LevelOfFraction((value - range_->minimum) / (range_->maximum - range_->minimum));
    }
    return LevelOfFraction(value);
}

void TiffSampleUnpacker::Levels(const uchar* data, quint64 first, int step, int count, uchar* out,
                                int outStep, int rows, quint64 rowBytes) const {
    // Further rows continue in out where the previous one's count samples end, without any row
    // padding.
    const qsizetype rowOut = qsizetype(count) * outStep;
    // Whole bytes of 1-, 2- or 4-bit samples, side by side: the levels of each byte at once.
    if (!byteLevels_.empty() && step == 1 && outStep == 1 && first * quint64(bits_) % 8 == 0) {
        const int perByte = 8 / bits_;
        const int bytes = count / perByte;
        const auto rest = size_t(count % perByte);
        data += first * quint64(bits_) / 8;
        for (int r = 0; r < rows; ++r, data += rowBytes, out += rowOut) {
            uchar* o = out;
            for (int b = 0; b < bytes; ++b, o += perByte) {
                std::memcpy(o, byteLevels_.data() + data[b] * perByte, size_t(perByte));
            }
            // The leading samples of a last, partly used byte: ten 1-bit samples are one whole
            // byte and a rest of 2. With no rest nothing is copied.
            std::memcpy(o, byteLevels_.data() + data[bytes] * perByte, rest);
        }
        return;
    }
    // Short rows of packed samples, the most there can be, without a call per row.
    if (bits_ < 8 && !table_.empty() && count <= 8) {
        // Below 8 bits a sample starts at most 7 bits into a byte and ends within 14, so a
        // two-byte window is enough.
        const quint32 mask = (quint32(1) << bits_) - 1;
        const quint64 stride = quint64(step) * quint64(bits_);
        for (int r = 0; r < rows; ++r, data += rowBytes, out += rowOut) {
            quint64 bit = first * quint64(bits_);
            uchar* o = out;
            for (int i = 0; i < count; ++i, bit += stride, o += outStep) {
                const uchar* p = data + bit / 8;
                const quint32 window = quint32(p[0]) << 8 | p[1];
                *o = table_[(window >> (16 - int(bit % 8) - bits_)) & mask];
            }
        }
        return;
    }
    for (int r = 0; r < rows; ++r, data += rowBytes, out += rowOut) {
        RowLevels(data, first, step, count, out, outStep);
    }
}

void TiffSampleUnpacker::RowLevels(const uchar* data, quint64 first, int step, int count,
                                   uchar* out, int outStep) const {
    // The common depths, straight through the level table.
    if (bits_ == 8 && !table_.empty()) {
        const uchar* p = data + first;
        for (int i = 0; i < count; ++i, p += step, out += outStep) {
            *out = table_[*p];
        }
        return;
    }
    if (bits_ == 16 && !table_.empty()) {
        // Offsets count in bytes here, hence the factor of 2 on both first and step.
        const uchar* p = data + first * 2;
        for (int i = 0; i < count; ++i, p += 2 * step, out += outStep) {
            quint16 v;
            std::memcpy(&v, p, sizeof v);
            *out = table_[v];
        }
        return;
    }
    // 8-bit samples have returned above, so this handles the other packed depths. A sample
    // starting 7 bits in with 15 bits ends at bit 22 of the 24-bit window.
    if (bits_ < 16 && !table_.empty()) {
        // Packed most significant bit first: a sample of up to 15 bits lies within 3 bytes.
        const quint32 mask = (quint32(1) << bits_) - 1;
        quint64 bit = first * quint64(bits_);
        const quint64 stride = quint64(step) * quint64(bits_);
        for (int i = 0; i < count; ++i, bit += stride, out += outStep) {
            const uchar* p = data + bit / 8;
            const quint32 window = quint32(p[0]) << 16 | quint32(p[1]) << 8 | p[2];
            *out = table_[(window >> (24 - int(bit % 8) - bits_)) & mask];
        }
        return;
    }
    // What remains has no table: floating point and integers above 16 bits.
    quint64 index = first;
    for (int i = 0; i < count; ++i, index += quint64(step), out += outStep) {
        *out = Level(data, index);
    }
}
