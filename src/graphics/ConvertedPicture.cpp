/*
 * Turns the bytes of a WebP, AVIF, HEIF or SVG picture into a TPngImage. A caller first gets a
 * Format from a file extension or data type, looked up in one of two tables, and then passes it
 * with the bytes to Convert. That decodes them, encodes the pixels as PNG and loads the PNG into a
 * new picture.
 */
#include "graphics/ConvertedPicture.h"
#include "base/Exception.h"
#include "codecs/AvifDecoder.h"
#include "codecs/DecodeLimits.h"
#include "codecs/HeifDecoder.h"
#include "codecs/PixelLimit.h"
#include "codecs/PngEncoder.h"
#include "codecs/SvgDecoder.h"
#include "codecs/WebpDecoder.h"
#include "graphics/PixelCache.h"
#include "graphics/TPngImage.h"
#include <array>

namespace {

struct Name {
    const char* text;
    ConvertedPicture::Format format;
};

using Format = ConvertedPicture::Format;

constexpr std::array<Name, 5> kExtensions{{{"webp", Format::WebP},
                                           {"avif", Format::Avif},
                                           {"heic", Format::Heif},
                                           {"heif", Format::Heif},
                                           {"svg", Format::Svg}}};
constexpr std::array<Name, 5> kMimeTypes{{{"image/webp", Format::WebP},
                                          {"image/avif", Format::Avif},
                                          {"image/heic", Format::Heif},
                                          {"image/heif", Format::Heif},
                                          {"image/svg+xml", Format::Svg}}};

// Compares the whole text in any letter case: "HEIC" gives Heif, while ".heic" with its dot
// matches no entry and gives nullopt.
template <size_t N>
std::optional<Format> Find(const std::array<Name, N>& names, const QString& text) {
    for (const Name& name : names) {
        if (text.compare(QLatin1String(name.text), Qt::CaseInsensitive) == 0) {
            return name.format;
        }
    }
    return std::nullopt;
}

// The decoded picture is not held by the cache, but it takes as much memory as pixels that
// are: room is made for it as for them.
void MakeRoom(qint64 pixels) {
    // The pixel count goes in as a width with height 1, at 4 bytes each: 1,000,000 pixels ask for
    // 4,000,000 bytes.
    PixelCache::Instance().MakeRoomFor(PixelCache::BytesOf(pixels, 1, 4));
}

QImage Decode(Format format, const QByteArray& bytes) {
    const DecodeLimits limits{PixelLimit::kMaxPixels, MakeRoom};
    switch (format) {
    case Format::WebP:
        return WebpDecoder::Decode(bytes, limits);
    case Format::Avif:
        return AvifDecoder::Decode(bytes, limits);
    case Format::Heif:
        return HeifDecoder::Decode(bytes, limits);
    case Format::Svg:
        return SvgDecoder::Decode(bytes, limits);
    }
    // Each Format returns above, so only a value outside the enumeration gets here, and it gives a
    // null image.
    return {};
}

} // namespace

std::optional<ConvertedPicture::Format> ConvertedPicture::ByExtension(const QString& extension) {
    return Find(kExtensions, extension);
}

std::optional<ConvertedPicture::Format> ConvertedPicture::ByMimeType(const QString& mimeType) {
    return Find(kMimeTypes, mimeType);
}

std::unique_ptr<TPngImage> ConvertedPicture::Convert(Format format, const QByteArray& bytes) {
    // An exception from the decoder passes straight through. Empty output counts as a failed
    // encoding and throws before a TPngImage is made.
    const QByteArray png = PngEncoder::Encode(Decode(format, bytes));
    if (png.isEmpty()) {
        throw EInvalidGraphic(QStringLiteral("画像を PNG に書き出せません"), "out of memory");
    }
    auto picture = std::make_unique<TPngImage>();
    picture->LoadFromBytes(png);
    return picture;
}
