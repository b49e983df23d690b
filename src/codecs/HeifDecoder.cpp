/*
 * Turns HEIF bytes into a QImage laid directly over the pixels libheif decoded. Decode goes from
 * context to primary image handle to decoded image, each held by a unique_ptr until the last is
 * handed to the QImage. Errors from libheif and sizes over the limits all end in Fail, which
 * throws, so whatever was acquired by then is released on the way out.
 */
#include "codecs/HeifDecoder.h"
#include "base/Exception.h"
#include <algorithm>
#include <cmath>
#include <libheif/heif.h>
#include <limits>
#include <memory>

namespace {

[[noreturn]] void Fail(const QString& reason) {
    throw EInvalidGraphic(QStringLiteral("HEIF 画像が不正です (%1)").arg(reason), reason);
}

void Check(const heif_error& error) {
    if (error.code != heif_error_Ok) {
        Fail(QString::fromUtf8(error.message != nullptr ? error.message : "unknown error"));
    }
}

void CheckSize(int width, int height, const DecodeLimits& limits) {
    if (!limits.Allows(width, height)) {
        Fail(QStringLiteral("%1 × %2 ピクセルは大きすぎます").arg(width).arg(height));
    }
}

// The square root is rounded down so that a square of this side stays within the limit: 10 pixels
// give 3, as 3 × 3 = 9. The lower bound keeps the side at least 1.
int MaxSide(const DecodeLimits& limits) {
    const auto side = qint64(std::sqrt(double(limits.maxPixels)));
    return int(std::clamp<qint64>(side, 1, std::numeric_limits<int>::max()));
}

struct Release {
    void operator()(heif_context* context) const { heif_context_free(context); }
    void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
    void operator()(const heif_image* image) const { heif_image_release(image); }
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

} // namespace

QImage HeifDecoder::Decode(const QByteArray& bytes, DecodeLimits limits) {
    const std::unique_ptr<heif_context, Release> context(heif_context_alloc());
    if (!context) {
        Fail(QStringLiteral("Out of memory"));
    }
    // libheif sizes a grid picture by its grid, not by the size checked below: with both
    // sides held to the square root of the pixel limit, a grid is within it too.
    heif_context_set_maximum_image_size_limit(context.get(), MaxSide(limits));
    heif_context_set_max_decoding_threads(context.get(), 1);
    // libheif reads straight from bytes here, so they must stay alive and unchanged while the
    // context is in use.
    Check(heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                     size_t(bytes.size()), nullptr));
    heif_image_handle* rawHandle = nullptr;
    Check(heif_context_get_primary_image_handle(context.get(), &rawHandle));
    const std::unique_ptr<const heif_image_handle, Release> handle(rawHandle);
    CheckSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()),
              limits);
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    limits.MakeRoom(heif_image_handle_get_width(handle.get()),
                    heif_image_handle_get_height(handle.get()));
    const std::unique_ptr<heif_decoding_options, Release> options(heif_decoding_options_alloc());
    // Without options the decode below gets null, which libheif takes as its defaults.
    if (options) {
        options->convert_hdr_to_8bit = 1;
    }
    heif_image* rawImage = nullptr;
    Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get()));
    std::unique_ptr<const heif_image, Release> decoded(rawImage);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    // Checked again because these dimensions come from the decoded image, not from the handle
    // checked before.
    CheckSize(width, height, limits);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr || stride <= 0) {
        Fail(QStringLiteral("no interleaved RGB plane"));
    }
    // A row must hold all its pixels, or QImage would read past it: 100 pixels with alpha need 400
    // bytes, without 300. Computed in size_t so that the product cannot overflow int.
    if (size_t(stride) < size_t(width) * (alpha ? 4 : 3)) {
        Fail(QStringLiteral("no interleaved RGB plane"));
    }
    // The image shares libheif's pixels and releases them with its last copy.
    const heif_image* shared = decoded.release();
    // Given const pixels, QImage copies them before any write, so libheif's plane is never
    // modified. The const_cast only fits the cleanup's void* parameter.
    return QImage(
        plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
        [](void* image) { heif_image_release(static_cast<const heif_image*>(image)); },
        const_cast<heif_image*>(shared));
}
