#pragma once
// Reads an AVIF picture held in memory with libavif: of an image sequence the first frame,
// with its alpha where it has one, converted to 8-bit RGB(A). The size given by the
// container is held to the limits before anything is decoded, and libavif and its AV1
// decoder are held to the same pixel count.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>

class AvifDecoder {
public:
    // RGBA8888 for a picture with alpha, RGBX8888 otherwise. Fails with EInvalidGraphic
    // "AVIF 画像が不正です (REASON)", REASON being libavif's message and its diagnostic, or
    // the limit the picture is over.
    static QImage Decode(const QByteArray& bytes, DecodeLimits limits);
};
