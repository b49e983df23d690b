/*
 * Turns decoded samples into QRgb pixels in two steps: Unpack brings the used samples to levels 0
 * to 255, interleaved by pixel in levels_, and Paint combines them by colour model and alpha.
 * Convert tries the plain 8-bit RGB shortcut first, and ConvertRows joins as many rows as the
 * layout permits into one pass. Paint depends on what the preceding Unpack left in levels_ and the
 * index fields, so the two run as a pair with matching pixel counts, and the planes must stay
 * readable until Paint is done. As that state belongs to the object, one converter cannot serve
 * two threads at once.
 */
#include "codecs/TiffRowConverter.h"
#include "codecs/IccTransform.h"
#include <algorithm>
#include <cstring>

namespace {

// Writers that store 8-bit colour maps in the 16-bit table are recognised as libtiff does:
// no entry above 255.
std::vector<QRgb> PaletteOf(const TiffLayout& layout) {
    // The three colour maps must each hold 2^bitsPerSample entries: 256 for 8-bit indices.
    const size_t size = size_t(1) << layout.bitsPerSample;
    const quint16* const* map = layout.colourMap;
    bool eightBit = true;
    for (size_t i = 0; i < size && eightBit; ++i) {
        eightBit = map[0][i] < 256 && map[1][i] < 256 && map[2][i] < 256;
    }
    // The 16-bit case rounds to the nearest level: 32768 gives (8355840 + 32767) / 65535 = 128.
    // The largest product, 65535 * 255, still fits an int.
    const auto level = [eightBit](quint16 v) {
        return eightBit ? int(v) : (v * 255 + 32767) / 65535;
    };
    std::vector<QRgb> palette(size);
    for (size_t i = 0; i < size; ++i) {
        palette[i] = qRgb(level(map[0][i]), level(map[1][i]), level(map[2][i]));
    }
    return palette;
}

// Product of two levels taken as fractions of 255, rounded to nearest: 128 and 128 give (16384 +
// 127) / 255 = 64. A factor of 255 leaves the other unchanged.
int Multiply(int a, int b) {
    return (a * b + 127) / 255;
}

} // namespace

TiffRowConverter::TiffRowConverter(const TiffLayout& layout)
    : layout_(layout), unpacker_(layout.bitsPerSample, layout.kind, layout.range) {
    // A palette's index sample is read raw; it is listed so that its plane is read.
    for (int s = 0; s < layout.colourSamples; ++s) {
        used_.push_back(s);
    }
    if (layout.model == TiffLayout::Model::Palette) {
        palette_ = PaletteOf(layout);
    }
    // Alpha goes in after the colours because Paint takes it from the last level of a pixel.
    if (layout.alphaSample >= 0) {
        used_.push_back(layout.alphaSample);
    }
    rowPlanes_.assign(size_t(layout.samplesPerPixel), nullptr);
    // With alpha there would be five levels a pixel, which do not fit the four-byte pixels that
    // Paint converts in place. A null profile leaves CMYK to the arithmetic in Colour.
    if (layout.model == TiffLayout::Model::Cmyk && layout.alpha == TiffLayout::Alpha::None) {
        cmykProfile_ = IccTransform::ToSrgb(layout.iccProfile, IccTransform::Input::Cmyk);
    }
}

void TiffRowConverter::Unpack(const uchar* const* planes, quint64 first, int count, int rows,
                              quint64 rowBytes) {
    const size_t channels = used_.size();
    // The product is formed in size_t so that it cannot wrap as an int, and the minimum of one
    // keeps data() a real pointer when no pixels are asked for.
    levels_.resize(std::max<size_t>(size_t(count) * size_t(rows) * channels, 1));
    const auto spp = quint64(layout_.samplesPerPixel);
    // One pass per used sample, written channels apart: with four channels, the second fills
    // levels 1, 5, 9 and so on.
    for (size_t c = 0; c < channels; ++c) {
        const int sample = used_[c];
        if (layout_.separatePlanes) {
            unpacker_.Levels(planes[sample], first, 1, count, levels_.data() + c, int(channels),
                             rows, rowBytes);
        } else {
            // In contiguous data sample s of pixel p has index p * spp + s: sample 2 of pixel 10
            // at three samples a pixel is 32.
            unpacker_.Levels(planes[0], first * spp + quint64(sample), int(spp), count,
                             levels_.data() + c, int(channels), rows, rowBytes);
        }
    }
    // Colour looks the indices up later from this pointer, and just one start is kept, so several
    // rows work only if they follow one another without padding.
    if (layout_.model == TiffLayout::Model::Palette) {
        indexRow_ = planes[0];
        indexFirst_ = layout_.separatePlanes ? first : first * spp;
        indexStep_ = layout_.separatePlanes ? 1 : int(spp);
    }
}

// Gives the opaque colour, before alpha is applied. The levels are those of one pixel in used_
// order; pixel matters just to the palette, which reads the raw index instead.
QRgb TiffRowConverter::Colour(const uchar* levels, quint64 pixel) const {
    switch (layout_.model) {
    case TiffLayout::Model::Grey: {
        const int grey = layout_.inverted ? 255 - levels[0] : levels[0];
        return qRgb(grey, grey, grey);
    }
    case TiffLayout::Model::Rgb:
        return qRgb(levels[0], levels[1], levels[2]);
    case TiffLayout::Model::Cmyk: {
        // Level 255 is full ink, so each colour is what its ink leaves, scaled by what black
        // leaves: no cyan with black 128 gives red 255 * 127 / 255 = 127.
        const int white = 255 - levels[3];
        return qRgb(Multiply(255 - levels[0], white), Multiply(255 - levels[1], white),
                    Multiply(255 - levels[2], white));
    }
    case TiffLayout::Model::Palette:
        // A raw index has bitsPerSample bits and the palette 2^bitsPerSample entries, so the
        // lookup stays in range.
        return palette_[unpacker_.Raw(indexRow_, indexFirst_ + pixel * quint64(indexStep_))];
    }
    return 0;
}

// 8-bit contiguous RGB without alpha, the most common TIFF, straight from the bytes.
bool TiffRowConverter::ConvertPlainRgb(const uchar* const* planes, quint64 first, int count,
                                       QRgb* out) const {
    // On false nothing has been written to out, and Convert takes the general route.
    if (layout_.bitsPerSample != 8 || layout_.kind != TiffSampleUnpacker::Kind::Unsigned ||
        layout_.separatePlanes || layout_.model != TiffLayout::Model::Rgb ||
        layout_.alpha != TiffLayout::Alpha::None) {
        return false;
    }
    // Stepping by samplesPerPixel passes over extra samples that are not used as alpha.
    const auto step = size_t(layout_.samplesPerPixel);
    const uchar* p = planes[0] + first * step;
    for (int i = 0; i < count; ++i, p += step) {
        out[i] = qRgb(p[0], p[1], p[2]);
    }
    return true;
}

void TiffRowConverter::Convert(const uchar* const* planes, quint64 first, int count, QRgb* out) {
    if (ConvertPlainRgb(planes, first, count, out)) {
        return;
    }
    Unpack(planes, first, count);
    Paint(count, out);
}

void TiffRowConverter::ConvertRows(const uchar* const* planes, quint64 rowBytes, quint64 rowWidth,
                                   int rows, int count, QRgb* out) {
    const quint64 samples = layout_.separatePlanes ? 1 : quint64(layout_.samplesPerPixel);
    const quint64 rowBits = rowWidth * samples * quint64(layout_.bitsPerSample);
    // Ten 1-bit grey pixels take 10 bits of a 16-bit row, so the padding rules out a single run;
    // sixteen fill it exactly. A clipped tile has count below rowWidth and fails the first test.
    if (quint64(count) == rowWidth && rowBits == rowBytes * 8) {
        Convert(planes, 0, rows * count, out);
        return;
    }
    // Palette indices are read from the row itself, one row at a time.
    if (layout_.model != TiffLayout::Model::Palette) {
        // Unpack drops the row padding, so levels_ holds rows * count pixels back to back.
        Unpack(planes, 0, count, rows, rowBytes);
        Paint(rows * count, out);
        return;
    }
    for (int r = 0; r < rows; ++r) {
        const quint64 offset = rowBytes * quint64(r);
        if (layout_.separatePlanes) {
            // Entries of unused planes stay null, as their source pointers may be null too.
            for (int sample : used_) {
                rowPlanes_[size_t(sample)] = planes[sample] + offset;
            }
        } else {
            rowPlanes_[0] = planes[0] + offset;
        }
        Convert(rowPlanes_.data(), 0, count, out + qsizetype(r) * count);
    }
}

void TiffRowConverter::Paint(int count, QRgb* out) const {
    const size_t channels = used_.size();
    const uchar* levels = levels_.data();
    if (cmykProfile_) { // four inks a pixel, turned into opaque pixels in place
        // Relies on used_ being the four inks in order, as many bytes as a QRgb has.
        std::memcpy(out, levels, size_t(count) * 4);
        cmykProfile_->Convert(reinterpret_cast<uchar*>(out), count);
        return;
    }
    if (layout_.alpha == TiffLayout::Alpha::None && layout_.model == TiffLayout::Model::Rgb) {
        for (int i = 0; i < count; ++i, levels += 3) { // the common case, kept tight
            out[i] = qRgb(levels[0], levels[1], levels[2]);
        }
        return;
    }
    if (layout_.alpha == TiffLayout::Alpha::None && layout_.model == TiffLayout::Model::Grey) {
        // For a level of 0 to 255, XOR with 255 equals subtraction from 255: 200 becomes 55.
        const int flip = layout_.inverted ? 255 : 0;
        for (int i = 0; i < count; ++i) {
            const int grey = flip ^ levels[i];
            out[i] = qRgb(grey, grey, grey);
        }
        return;
    }
    // Reached by palettes, CMYK without a profile, and the layouts with alpha.
    for (int i = 0; i < count; ++i, levels += channels) {
        const QRgb colour = Colour(levels, quint64(i));
        if (layout_.alpha == TiffLayout::Alpha::None) {
            out[i] = colour;
            continue;
        }
        const int alpha = levels[channels - 1];
        // Associated colours are already multiplied by alpha. The clamp keeps the premultiplied
        // rule that no colour exceeds alpha: red 130 at alpha 128 becomes 128.
        if (layout_.alpha == TiffLayout::Alpha::Associated) {
            out[i] = qRgba(std::min(qRed(colour), alpha), std::min(qGreen(colour), alpha),
                           std::min(qBlue(colour), alpha), alpha);
        } else {
            // Unassociated colours are multiplied here: red 200 at alpha 128 gives 25727 / 255 =
            // 100.
            out[i] = qRgba(Multiply(qRed(colour), alpha), Multiply(qGreen(colour), alpha),
                           Multiply(qBlue(colour), alpha), alpha);
        }
    }
}
