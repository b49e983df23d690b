#pragma once
// Reads the primary picture of a HEIF file held in memory (HEIC, also AVIF-in-HEIF) with
// libheif, with its alpha where it has one and its rotation, mirroring and crop applied, as
// 8-bit RGB(A). The primary picture's size is held to the limits before it is decoded, and
// each side to the square root of the pixel limit (16384 for the picture classes' limit),
// since libheif sizes a grid picture by its grid alone.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>

class HeifDecoder {
public:
    // RGBA8888 for a picture with alpha, RGB888 otherwise, sharing libheif's pixels. Fails with
    // EInvalidGraphic "HEIF 画像が不正です (REASON)", REASON being libheif's message or the limit
    // the picture is over.
    static QImage Decode(const QByteArray& bytes, DecodeLimits limits);
};
