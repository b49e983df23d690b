#pragma once
// What the first directory of an open TIFF says about its pixels, checked: sides within
// the pixel limit, a colour model the reader draws, where the colour and alpha samples lie.
// Pictures that only libtiff's RGBA interface converts (YCbCr, the Lab and log-luminance
// models, old-style JPEG) are marked for it. Fax codecs are refused for anything but one
// bilevel sample, before anything is decoded.
#include "codecs/DecodeLimits.h"
#include "codecs/TiffSampleUnpacker.h"
#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <tiffio.h>

struct TiffLayout {
    enum class Model { Grey, Palette, Rgb, Cmyk };
    enum class Alpha { None, Associated, Unassociated };

    // Fails with the image message when the directory cannot be drawn.
    static TiffLayout Read(TIFF* tiff, DecodeLimits limits);

    // Whether stored bytes of the given count can hold decodedBytes of samples in rows
    // decoded rows, by the codec's greatest expansion: PackBits, LZW and deflate make at
    // most a fixed number of bytes of one stored byte, a fax row takes one bit at least.
    // Codecs without such a bound (JPEG's arithmetic coding, LZMA, Zstandard, WebP, LERC)
    // are held by the pixel limit alone.
    bool StoredBytesHold(double decodedBytes, double rows, qint64 storedBytes) const;
    // Fax codecs leave the rows after a strip's early end as they were: their buffers must
    // be cleared first.
    bool LeavesRowsUnwritten() const;

    quint32 width = 0;
    quint32 height = 0;
    int compression = COMPRESSION_NONE;
    int orientation = ORIENTATION_TOPLEFT;
    QByteArray iccProfile;    // tag 34675, empty when there is none
    bool throughRgba = false; // the remaining fields are then unset

    Model model = Model::Grey;
    bool inverted = false; // min-is-white grey
    int bitsPerSample = 8;
    int samplesPerPixel = 1;
    TiffSampleUnpacker::Kind kind = TiffSampleUnpacker::Kind::Unsigned;
    std::optional<TiffSampleUnpacker::Range> range;
    bool separatePlanes = false;
    bool tiled = false;
    int colourSamples = 1; // samples 0 .. colourSamples - 1 carry the colour
    Alpha alpha = Alpha::None;
    int alphaSample = -1;
    const quint16* colourMap[3] = {nullptr, nullptr, nullptr}; // palette, 2^bits entries
};
