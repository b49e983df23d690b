#pragma once
// Turns the decoded samples of a TIFF row, as libtiff delivers them (8-bit-aligned depths of
// 16 bits and more in host order, every other depth packed most significant bit first),
// into display levels 0 to 255: unsigned samples over 0 to 2^n - 1, signed ones over
// -2^(n-1) to 2^(n-1) - 1 and floating-point ones over 0 to 1, the latter two over
// SMinSampleValue to SMaxSampleValue where the file gives them. Callers keep at least
// kPadding readable bytes after the last sample they ask for.
#include <QtGlobal>
#include <optional>
#include <vector>

class TiffSampleUnpacker {
public:
    enum class Kind { Unsigned, Signed, Float };
    struct Range {
        double minimum = 0;
        double maximum = 1;
    };

    static constexpr int kPadding = 8;

    // Bits 1 to 32 for integers; 16, 24, 32 or 64 for floating point. Fails otherwise.
    TiffSampleUnpacker(int bits, Kind kind, std::optional<Range> range);

    // Levels of count samples starting at sample index first, every step-th sample, into
    // out[0], out[outStep], ...; then the same of each further row of rows, rowBytes on in
    // data, continuing in out.
    void Levels(const uchar* data, quint64 first, int step, int count, uchar* out, int outStep,
                int rows = 1, quint64 rowBytes = 0) const;
    // The unsigned value of sample index; for palette indices (integers only).
    quint32 Raw(const uchar* data, quint64 index) const;

private:
    double FloatAt(const uchar* data, quint64 index) const;
    uchar Level(const uchar* data, quint64 index) const;
    void RowLevels(const uchar* data, quint64 first, int step, int count, uchar* out,
                   int outStep) const;
    uchar LevelOfInteger(quint32 raw) const;
    static uchar LevelOfFraction(double fraction);

    int bits_;
    Kind kind_;
    std::optional<Range> range_;
    std::vector<uchar> table_;      // levels of every raw value, for integers up to 16 bits
    std::vector<uchar> byteLevels_; // 1, 2 and 4 bits: the 8 / bits levels of every byte
};
