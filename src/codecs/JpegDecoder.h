#pragma once
// Reads a JPEG held in memory with libjpeg-turbo: the header alone, or the whole picture.
// Warnings are not printed. Progressive files with very many scans, and decoder working
// memory past a fixed bound, count as damage.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>

class JpegDecoder {
public:
    struct Header {
        int width = 0;
        int height = 0;
        bool grayscale = false;
        bool progressive = false;
    };

    // Fails with "JPEG エラー #n", n being the decoder's error number, when the header is
    // refused or the picture is over the limits.
    static Header ReadHeader(const QByteArray& bytes, DecodeLimits limits);

    // Decodes a file whose header read as header: Grayscale8 for a greyscale file, RGB32
    // otherwise (CMYK converted). Rows the decoder cannot deliver are grey; a null image
    // means the allocation failed.
    static QImage Decode(const QByteArray& bytes, const Header& header);
};
