/*
 * Decodes a WebP picture held in memory into a QImage of four bytes a pixel, in RGBA order. The
 * header's features are read first, so that size limits are applied before any pixels are
 * allocated. Still pictures are decoded straight into the QImage's memory; for animations
 * FirstFrame copies the first composed canvas. Failures found here leave as EInvalidGraphic
 * through Fail, so a returned image is completely decoded.
 */
#include "codecs/WebpDecoder.h"
#include "base/Exception.h"
#include <cstring>
#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>

namespace {

// libwebp's own names of its status codes, as its tools print them.
const char* StatusName(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OK:
        return "OK";
    case VP8_STATUS_OUT_OF_MEMORY:
        return "OUT_OF_MEMORY";
    case VP8_STATUS_INVALID_PARAM:
        return "INVALID_PARAM";
    case VP8_STATUS_BITSTREAM_ERROR:
        return "BITSTREAM_ERROR";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "UNSUPPORTED_FEATURE";
    case VP8_STATUS_SUSPENDED:
        return "SUSPENDED";
    case VP8_STATUS_USER_ABORT:
        return "USER_ABORT";
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "NOT_ENOUGH_DATA";
    }
    // Catches a status value outside the cases above, so that Fail still has a name to report.
    return "UNKNOWN";
}

[[noreturn]] void Fail(const QString& reason) {
    // The exception gets the full message as well as the bare reason.
    throw EInvalidGraphic(QStringLiteral("WebP 画像が不正です (%1)").arg(reason), reason);
}

[[noreturn]] void Fail(VP8StatusCode status) {
    Fail(QLatin1String(StatusName(status)));
}

// Lets unique_ptr release the decoder on normal return and when Fail throws halfway.
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame of an animation, composed on its canvas as it first shows.
QImage FirstFrame(const QByteArray& bytes, const WebPBitstreamFeatures& features) {
    // WebPData borrows the bytes without copying them, so they must outlive the decoder; the
    // caller's reference sees to that.
    const WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit(&options) == 0) {
        Fail(VP8_STATUS_INVALID_PARAM);
    }
    // Gives unpremultiplied bytes in the order of Format_RGBA8888, so rows can be copied as they
    // are.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
        WebPAnimDecoderNew(&data, &options));
    if (!decoder) {
        Fail(VP8_STATUS_BITSTREAM_ERROR);
    }
    WebPAnimInfo info;
    // The copy below takes its row length and row count from features, so a canvas of another size
    // would be read with the wrong bounds.
    if (WebPAnimDecoderGetInfo(decoder.get(), &info) == 0 ||
        int(info.canvas_width) != features.width || int(info.canvas_height) != features.height) {
        Fail(VP8_STATUS_BITSTREAM_ERROR);
    }
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The canvas belongs to the decoder and goes away with it, which is why the pixels are copied
    // out before returning.
    if (WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0 || canvas == nullptr) {
        Fail(VP8_STATUS_BITSTREAM_ERROR);
    }
    QImage image(features.width, features.height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        Fail(VP8_STATUS_OUT_OF_MEMORY);
    }
    const size_t rowBytes = size_t(features.width) * 4;
    for (int y = 0; y < features.height; ++y) {
        std::memcpy(image.scanLine(y), canvas + size_t(y) * rowBytes, rowBytes);
    }
    return image;
}

} // namespace

QImage WebpDecoder::Decode(const QByteArray& bytes, DecodeLimits limits) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto size = size_t(bytes.size());
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data, size, &features);
    if (status != VP8_STATUS_OK) {
        Fail(status);
    }
    if (!limits.Allows(features.width, features.height)) {
        Fail(QStringLiteral("%1 × %2 ピクセルは大きすぎます")
                 .arg(features.width)
                 .arg(features.height));
    }
    // libwebp's animation decoder holds two canvases of its own beside the picture, so an
    // animation's canvas is held to a quarter of the pixel limit.
    if (features.has_animation != 0 &&
        qint64(features.width) * features.height > limits.maxPixels / 4) {
        Fail(QStringLiteral("%1 × %2 ピクセルは大きすぎます")
                 .arg(features.width)
                 .arg(features.height));
    }
    // Called once both size checks have passed and before the picture is allocated.
    limits.MakeRoom(features.width, features.height);
    if (features.has_animation != 0) {
        QImage frame = FirstFrame(bytes, features);
        // Without alpha the frame becomes RGBX, so opaque animations and opaque stills come back
        // in the same format.
        return features.has_alpha != 0 ? frame : frame.convertToFormat(QImage::Format_RGBX8888);
    }
    // Both formats have the same byte layout, so MODE_RGBA below serves either; for opaque
    // pictures libwebp writes 255 into the fourth byte, as RGBX expects.
    QImage image(features.width, features.height,
                 features.has_alpha != 0 ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (image.isNull()) {
        Fail(VP8_STATUS_OUT_OF_MEMORY);
    }
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        Fail(VP8_STATUS_INVALID_PARAM);
    }
    config.output.colorspace = MODE_RGBA;
    // Makes libwebp write into the image's own memory instead of allocating a buffer. The image
    // must stay alive and unshared until decoding ends.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    // The stride is taken from the image, since the row length is QImage's to decide.
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode decoded = WebPDecode(data, size, &config);
    // Runs before the status check so that success and failure both pass through it. External
    // memory is not freed by it, so the image keeps its pixels.
    WebPFreeDecBuffer(&config.output);
    // A picture cut short may have filled part of the image; throwing discards it.
    if (decoded != VP8_STATUS_OK) {
        Fail(decoded);
    }
    return image;
}
