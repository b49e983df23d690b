#pragma once
// Reads a PNG held in memory with libpng, for PNG pictures and the PNG entries of icons.
// Samples are taken as they stand, with no gamma processing (sRGB, gAMA and cHRM count as
// sRGB), the way viewers show them; only an iCCP profile converts them.
// Nothing is printed, and ancillary chunks that do not change the pixels are skipped.
//
// ReadChunks walks every chunk first, telling the kinds of damage apart by message; after
// it, libpng trusts the checksums it verified. Without it, libpng checks them itself.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>

class PngDecoder {
public:
    struct Header {
        // As stored, before the orientation turns the picture.
        quint32 width = 0;
        quint32 height = 0;
        // The eXIf chunk's orientation (before the image data), 1 to 8.
        int orientation = 1;
    };
    // How 16-bit samples become 8-bit ones: their high byte, or rounded to the nearest.
    enum class Samples16 { HighByte, Rounded };

    // The bytes must outlive the decoder.
    PngDecoder(const uchar* data, qint64 size, DecodeLimits limits);
    PngDecoder(const QByteArray& bytes, DecodeLimits limits);

    // Checks the signature and every chunk up to IEND: their lengths, checksums, IHDR first
    // and its size within the limits. Fails with the PNG message for each kind of damage.
    Header ReadChunks();
    // For bytes whose chunks an earlier ReadChunks has walked: libpng trusts the checksums.
    void TrustChunks() { checksumsVerified_ = true; }

    // Decodes every row into one scratch row, keeping no pixels; false when decoding fails.
    // After ReadChunks most files are checked without libpng (see PngRowCheck), with the
    // same answer.
    bool Check() const;
    // The pixels as RGB32, or ARGB32 (not premultiplied) when the picture has an alpha
    // channel or tRNS; a null image when decoding fails or the picture is over the limits.
    // Converted to sRGB by an iCCP profile of RGB, and turned upright by an eXIf
    // orientation, both before the image data.
    QImage Decode(Samples16 samples16 = Samples16::HighByte) const;

    // Called on the decoding thread each time a picture's rows are decoded (a check or a
    // decode); none unless one is installed, as tests do to count the passes.
    using RowPassObserver = void (*)();
    static void SetRowPassObserver(RowPassObserver observer);

    // The PNG message for data that libpng refuses.
    [[noreturn]] static void FailInvalidContent();

private:
    bool Run(QImage* image, Samples16 samples16) const;

    const uchar* data_;
    qint64 size_;
    DecodeLimits limits_;
    bool checksumsVerified_ = false;
    bool chunksWalked_ = false;
};
