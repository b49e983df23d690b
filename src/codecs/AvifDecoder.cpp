/*
 * Decode takes libavif through a fixed order of calls: create, attach the bytes, parse, fetch one
 * frame, convert. The RGB conversion writes straight into the QImage's own memory, so the picture
 * is not copied afterwards. A step that does not succeed ends in a Fail overload, which throws,
 * and the unique_ptr then frees the decoder and the frame it owns.
 */
#include "codecs/AvifDecoder.h"
#include "base/Exception.h"
#include <algorithm>
#include <avif/avif.h>
#include <cstring>
#include <memory>

namespace {

[[noreturn]] void Fail(const QString& reason) {
    throw EInvalidGraphic(QStringLiteral("AVIF 画像が不正です (%1)").arg(reason), reason);
}

[[noreturn]] void Fail(avifResult result, const avifDecoder& decoder) {
    QString reason = QString::fromUtf8(avifResultToString(result));
    // The diagnostic is a fixed-size array, so strnlen keeps the read inside it even without a
    // terminator.
    const QString detail = QString::fromUtf8(
        decoder.diag.error, qsizetype(strnlen(decoder.diag.error, sizeof decoder.diag.error)));
    if (!detail.isEmpty()) {
        reason += QStringLiteral(": ") + detail;
    }
    Fail(reason);
}

void CheckSize(uint32_t width, uint32_t height, const DecodeLimits& limits) {
    if (!limits.Allows(width, height)) {
        Fail(QStringLiteral("%1 × %2 ピクセルは大きすぎます").arg(width).arg(height));
    }
}

struct DecoderDeleter {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

} // namespace

QImage AvifDecoder::Decode(const QByteArray& bytes, DecodeLimits limits) {
    const std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    if (!decoder) {
        Fail(QStringLiteral("Out of memory"));
    }
    decoder->maxThreads = 1;
    // The clamp makes the cast to uint32_t lossless. A maxPixels of 0 becomes 1 here, but
    // CheckSize still refuses every picture then.
    decoder->imageSizeLimit =
        uint32_t(std::clamp<qint64>(limits.maxPixels, 1, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    // libavif reads from this memory without copying it, so bytes has to stay alive and unchanged
    // until the last decoder call.
    avifResult result = avifDecoderSetIOMemory(
        decoder.get(), reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    if (result == AVIF_RESULT_OK) {
        result = avifDecoderParse(decoder.get());
    }
    if (result != AVIF_RESULT_OK) {
        Fail(result, *decoder);
    }
    CheckSize(decoder->image->width, decoder->image->height, limits);
    result = avifDecoderNextImage(decoder.get());
    if (result != AVIF_RESULT_OK) {
        Fail(result, *decoder);
    }
    // The AV1 data may give another size than the container did.
    const avifImage* frame = decoder->image;
    CheckSize(frame->width, frame->height, limits);
    // Called after the check, so the product is at most maxPixels, and before the QImage
    // allocates.
    limits.MakeRoom(frame->width, frame->height);
    const bool alpha = frame->alphaPlane != nullptr;
    QImage image(int(frame->width), int(frame->height),
                 alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (image.isNull()) {
        Fail(QStringLiteral("Out of memory"));
    }
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, frame);
    rgb.depth = 8;
    // Both QImage formats store four bytes in R, G, B, A order, so one layout serves them; without
    // an alpha plane libavif fills the fourth byte as opaque, which RGBX8888 requires.
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.alphaPremultiplied = AVIF_FALSE;
    rgb.pixels = image.bits();
    rgb.rowBytes = uint32_t(image.bytesPerLine());
    result = avifImageYUVToRGB(frame, &rgb);
    if (result != AVIF_RESULT_OK) {
        Fail(result, *decoder);
    }
    return image;
}
