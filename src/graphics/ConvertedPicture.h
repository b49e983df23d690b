#pragma once
// Pictures in formats that the format table does not hold (WebP, AVIF, HEIC/HEIF, SVG),
// read by their own decoders and kept as a TPngImage: a PNG written losslessly from the
// decoded pixels, with alpha where the picture has it, so that a board file records them
// under a class of the table and stays readable by any reader of the board format. Not in
// the open dialog; the drop takes them by extension or data type.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class TPngImage;

class ConvertedPicture {
public:
    enum class Format { WebP, Avif, Heif, Svg };

    // The format a file extension names (webp, avif, heic, heif, svg; any letter case).
    static std::optional<Format> ByExtension(const QString& extension);
    // The format a data type names (image/webp, image/avif, image/heic, image/heif,
    // image/svg+xml).
    static std::optional<Format> ByMimeType(const QString& mimeType);

    // Decodes bytes of format (held to the picture classes' pixel limit) and returns the
    // TPngImage of their pixels. Fails with the decoder's EInvalidGraphic, naming the
    // format and its library's message; nothing is made then.
    static std::unique_ptr<TPngImage> Convert(Format format, const QByteArray& bytes);
};
