#pragma once
// Reads a WebP picture held in memory with libwebp: lossy or lossless, with or without
// alpha; of an animation the first frame as it shows on the canvas. The canvas size is read
// from the header and held to the limits before anything is allocated for the pixels.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>

class WebpDecoder {
public:
    // RGBA8888 for a picture with alpha, RGBX8888 otherwise. Fails with EInvalidGraphic
    // "WebP 画像が不正です (REASON)", REASON being libwebp's status (BITSTREAM_ERROR,
    // NOT_ENOUGH_DATA, ...) or the limit the picture is over.
    static QImage Decode(const QByteArray& bytes, DecodeLimits limits);
};
