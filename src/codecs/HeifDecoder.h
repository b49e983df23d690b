#pragma once
// Reads the primary picture of a HEIF file held in memory (HEIC, also AVIF-in-HEIF) with
// libheif, with its alpha where it has one and its rotation, mirroring and crop applied, as
// 8-bit RGB(A). The primary picture's size is held to the limits before it is decoded, and
// libheif to the same largest side.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>

class HeifDecoder {
public:
    // RGBA8888 for a picture with alpha, RGBX8888 otherwise. Fails with EInvalidGraphic
    // "HEIF 画像が不正です (REASON)", REASON being libheif's message or the limit the
    // picture is over.
    static QImage Decode(const QByteArray& bytes, DecodeLimits limits);
};
