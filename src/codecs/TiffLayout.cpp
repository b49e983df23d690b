/*
 * Turns the tags of an open TIFF's directory into a TiffLayout, or throws through FailInvalidTiff
 * when they describe nothing that can be drawn. Read goes in a fixed order: sides and limits, the
 * fax check, orientation and profile, sample counts, then the photometric value, which decides
 * whether the picture is left to libtiff's RGBA interface. The other pictures go on to ReadModel
 * and ReadAlpha, which complete the same layout object. StoredBytesHold weighs a claimed decoded
 * size against the bytes really stored.
 */
#include "codecs/TiffLayout.h"
#include "codecs/TiffFailure.h"

namespace {

// libtiff writes through an untyped variable argument, so T must be exactly the type it stores for
// the tag: quint16 for the tags asked for here. With neither a value nor a default the result
// stays zero.
template <typename T> T Defaulted(TIFF* tiff, ttag_t tag) {
    T value{};
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

bool IsFax(int compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
           compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
}

// Five models go to the sample reader, unless they are packed as old-style JPEG. Other values,
// unknown ones included, are left for libtiff's RGBA interface to accept or refuse.
bool NeedsRgbaInterface(TIFF* tiff, int photometric) {
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_SEPARATED:
        return Defaulted<quint16>(tiff, TIFFTAG_COMPRESSION) == COMPRESSION_OJPEG;
    default:
        return true;
    }
}

// As libtiff's own reader: a missing photometric tag means grey or RGB by the sample count.
int Photometric(TIFF* tiff, int colourSamples) {
    quint16 photometric = 0;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1) {
        return photometric;
    }
    if (colourSamples == 1) {
        return PHOTOMETRIC_MINISBLACK;
    }
    if (colourSamples == 3) {
        return PHOTOMETRIC_RGB;
    }
    // Two colour samples, or more than three, do not settle the model.
    FailInvalidTiff();
}

TiffSampleUnpacker::Kind KindOf(int sampleFormat) {
    switch (sampleFormat) {
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_VOID:
        return TiffSampleUnpacker::Kind::Unsigned;
    case SAMPLEFORMAT_INT:
        return TiffSampleUnpacker::Kind::Signed;
    case SAMPLEFORMAT_IEEEFP:
        return TiffSampleUnpacker::Kind::Float;
    // Complex sample formats and unknown values end here.
    default:
        FailInvalidTiff();
    }
}

// SMinSampleValue and SMaxSampleValue, lowest and highest over the samples, when both are set.
std::optional<TiffSampleUnpacker::Range> RangeOf(TIFF* tiff) {
    double minimum = 0;
    double maximum = 0;
    if (TIFFGetField(tiff, TIFFTAG_SMINSAMPLEVALUE, &minimum) != 1 ||
        TIFFGetField(tiff, TIFFTAG_SMAXSAMPLEVALUE, &maximum) != 1) {
        return std::nullopt;
    }
    return TiffSampleUnpacker::Range{minimum, maximum};
}

// On entry colourSamples counts the samples that are not extra; on return, those the model uses. A
// surplus is accepted and left out: RGB with five samples, none marked extra, comes out with 3.
void ReadModel(TIFF* tiff, int photometric, TiffLayout& layout) {
    const int available = layout.colourSamples;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        layout.model = TiffLayout::Model::Grey;
        layout.inverted = photometric == PHOTOMETRIC_MINISWHITE;
        layout.colourSamples = 1;
        break;
    case PHOTOMETRIC_RGB:
        layout.model = TiffLayout::Model::Rgb;
        layout.colourSamples = 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        if (Defaulted<quint16>(tiff, TIFFTAG_INKSET) != INKSET_CMYK) {
            FailInvalidTiff();
        }
        layout.model = TiffLayout::Model::Cmyk;
        layout.colourSamples = 4;
        break;
    case PHOTOMETRIC_PALETTE: {
        // A palette sample is an index, so it must be unsigned, and 16 bits hold it to 65536
        // entries. The three pointers lead into libtiff's own storage: the layout does not own
        // them, and they hold only while the TIFF stays open on this directory.
        if (layout.kind != TiffSampleUnpacker::Kind::Unsigned || layout.bitsPerSample > 16 ||
            TIFFGetField(tiff, TIFFTAG_COLORMAP, &layout.colourMap[0], &layout.colourMap[1],
                         &layout.colourMap[2]) != 1) {
            FailInvalidTiff();
        }
        layout.model = TiffLayout::Model::Palette;
        layout.colourSamples = 1;
        break;
    }
    default:
        FailInvalidTiff();
    }
    // Compared with the count saved on entry: RGB with 2 colour samples fails here, before a
    // reader could ask for a third.
    if (available < layout.colourSamples) {
        FailInvalidTiff();
    }
}

// The first extra sample is alpha when the file says so; an unspecified one counts as
// associated alpha beside three or more colour samples, as libtiff's RGBA reader takes it.
void ReadAlpha(TIFF* tiff, TiffLayout& layout) {
    quint16 count = 0;
    quint16* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) != 1) {
        // No tag at all: a fourth sample beside RGB is associated alpha, as libtiff's RGBA
        // reader takes it.
        if (layout.model == TiffLayout::Model::Rgb && layout.samplesPerPixel == 4) {
            layout.alphaSample = 3;
            layout.alpha = TiffLayout::Alpha::Associated;
        }
        return;
    }
    if (count == 0 || kinds == nullptr) {
        return;
    }
    // Extra samples come last, so the first one follows the colour: 5 samples with 1 extra put
    // alpha at index 4.
    layout.alphaSample = layout.samplesPerPixel - count;
    switch (kinds[0]) {
    case EXTRASAMPLE_ASSOCALPHA:
        layout.alpha = TiffLayout::Alpha::Associated;
        break;
    case EXTRASAMPLE_UNASSALPHA:
        layout.alpha = TiffLayout::Alpha::Unassociated;
        break;
    default:
        // RGB with one unspecified extra has 4 samples and gets associated alpha; grey with one
        // has 2 and gets none.
        layout.alpha =
            layout.samplesPerPixel > 3 ? TiffLayout::Alpha::Associated : TiffLayout::Alpha::None;
        break;
    }
    if (layout.alpha == TiffLayout::Alpha::None) {
        layout.alphaSample = -1;
    }
}

} // namespace

TiffLayout TiffLayout::Read(TIFF* tiff, DecodeLimits limits) {
    TiffLayout layout;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height) != 1 ||
        !limits.Allows(layout.width, layout.height)) {
        FailInvalidTiff();
    }
    layout.compression = Defaulted<quint16>(tiff, TIFFTAG_COMPRESSION);
    layout.samplesPerPixel = Defaulted<quint16>(tiff, TIFFTAG_SAMPLESPERPIXEL);
    layout.bitsPerSample = Defaulted<quint16>(tiff, TIFFTAG_BITSPERSAMPLE);
    // Fax codes one bilevel sample; libtiff would otherwise set out to decode the rest.
    if (IsFax(layout.compression) && (layout.samplesPerPixel != 1 || layout.bitsPerSample != 1)) {
        FailInvalidTiff();
    }
    // Reached only by a picture within the limits that has passed the fax check.
    limits.MakeRoom(layout.width, layout.height);
    layout.orientation = Defaulted<quint16>(tiff, TIFFTAG_ORIENTATION);
    // A value outside 1 to 8 does not refuse the file; the picture is drawn as stored.
    if (layout.orientation < ORIENTATION_TOPLEFT || layout.orientation > ORIENTATION_LEFTBOT) {
        layout.orientation = ORIENTATION_TOPLEFT;
    }
    quint32 profileSize = 0;
    const void* profile = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) == 1 && profile != nullptr) {
        // This constructor copies the bytes, so the profile, unlike the colour map, outlives the
        // TIFF handle.
        layout.iccProfile = QByteArray(static_cast<const char*>(profile), qsizetype(profileSize));
    }
    quint16 extraCount = 0;
    quint16* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    // At least one sample must remain for colour once the extra ones are taken off.
    if (layout.samplesPerPixel < 1 || extraCount >= layout.samplesPerPixel) {
        FailInvalidTiff();
    }
    layout.colourSamples = layout.samplesPerPixel - extraCount;
    const int photometric = Photometric(tiff, layout.colourSamples);
    // Leaving here keeps away from ReadModel the photometric values it would refuse.
    if (NeedsRgbaInterface(tiff, photometric)) {
        layout.throughRgba = true;
        return layout;
    }
    layout.kind = KindOf(Defaulted<quint16>(tiff, TIFFTAG_SAMPLEFORMAT));
    if (layout.kind != TiffSampleUnpacker::Kind::Unsigned) {
        layout.range = RangeOf(tiff);
    }
    // With a single sample both arrangements store the same bytes, so it counts as contiguous.
    layout.separatePlanes =
        Defaulted<quint16>(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE &&
        layout.samplesPerPixel > 1;
    layout.tiled = TIFFIsTiled(tiff) != 0;
    // ReadModel needs kind, bitsPerSample and colourSamples set above, and ReadAlpha needs the
    // model it chooses.
    ReadModel(tiff, photometric, layout);
    ReadAlpha(tiff, layout);
    return layout;
}

// An upper bound only: true does not mean that the data is complete. With PackBits, 100 stored
// bytes can give at most 6400, so a claim of 10000 is refused. Doubles keep the products from
// wrapping around.
bool TiffLayout::StoredBytesHold(double decodedBytes, double rows, qint64 storedBytes) const {
    const double stored = double(storedBytes);
    switch (compression) {
    case COMPRESSION_NONE:
        return decodedBytes <= stored;
    case COMPRESSION_PACKBITS: // a run of 128 bytes in two
        return decodedBytes <= 64 * stored;
    case COMPRESSION_LZW: // a code of 9 bits at least for a string of 4096 bytes at most
        return decodedBytes <= 4096.0 * 8 / 9 * stored;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: // a match of 258 bytes in two bits
        return decodedBytes <= 1032 * stored;
    case COMPRESSION_PIXARLOG: // deflated 16-bit values, given out as floats at most
        return decodedBytes <= 2 * 1032 * stored;
    default:
        // Fax is judged by rows, not bytes: at one bit a row, 10 stored bytes hold at most 80
        // rows. Other codecs pass.
        return !IsFax(compression) || rows <= 8 * stored;
    }
}

bool TiffLayout::LeavesRowsUnwritten() const {
    return IsFax(compression);
}
