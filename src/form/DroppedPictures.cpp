/*
 * Turns drag data into a list of sources and loads them into pictures one at a time. Offers and
 * From rest on the same two helpers, so data that Offers accepts yields at least one source. A
 * source carries either a file name alone or a MIME type, extension and bytes; Load and NameOf
 * tell the two kinds apart by whether fileName is empty.
 */
#include "form/DroppedPictures.h"
#include "base/Exception.h"
#include "base/Paths.h"
#include "graphics/ConvertedPicture.h"
#include "graphics/TPicture.h"
#include "graphics/TPictureFormatTable.h"
#include "graphics/TPngImage.h"
#include "streams/FileBytes.h"
#include <QMimeData>
#include <QUrl>
#include <array>

namespace {

struct PictureType {
    const char* mimeType;
    const char* extension;
};

// In the order they are preferred when a drag offers several.
constexpr std::array<PictureType, 10> kPictureTypes{{{"image/png", "png"},
                                                     {"image/jpeg", "jpg"},
                                                     {"image/gif", "gif"},
                                                     {"image/bmp", "bmp"},
                                                     {"image/tiff", "tif"},
                                                     {"image/webp", "webp"},
                                                     {"image/avif", "avif"},
                                                     {"image/heic", "heic"},
                                                     {"image/heif", "heif"},
                                                     {"image/svg+xml", "svg"}}};

QStringList LocalFiles(const QMimeData& data) {
    QStringList files;
    if (!data.hasUrls()) {
        return files;
    }
    for (const QUrl& url : data.urls()) {
        // Tested per URL, so a list that mixes remote and local entries keeps the local ones.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            files << url.toLocalFile();
        }
    }
    return files;
}

// Walks the table in order, so data with both image/webp and image/png gives the PNG entry. The
// result points into the static table and stays valid; null means that no listed type is offered.
const PictureType* OfferedType(const QMimeData& data) {
    for (const PictureType& type : kPictureTypes) {
        if (data.hasFormat(QLatin1String(type.mimeType))) {
            return &type;
        }
    }
    return nullptr;
}

} // namespace

bool DroppedPictures::Offers(const QMimeData& data) {
    return !LocalFiles(data).isEmpty() || OfferedType(data) != nullptr;
}

DroppedPictures DroppedPictures::From(const QMimeData& data) {
    DroppedPictures pictures;
    const QStringList files = LocalFiles(data);
    // Local files win: when a drag carries picture data as well, that data is not fetched.
    if (!files.isEmpty()) {
        for (const QString& file : files) {
            pictures.Add(Source{file, {}, {}, {}});
        }
        return pictures;
    }
    if (const PictureType* type = OfferedType(data)) {
        const QString mimeType = QLatin1String(type->mimeType);
        pictures.Add(Source{{}, mimeType, QLatin1String(type->extension), data.data(mimeType)});
    }
    return pictures;
}

void DroppedPictures::Load(const Source& source, TPicture& picture) {
    if (!source.fileName.isEmpty()) {
        // The file is read and converted before SetGraphic is called, so a failure in either step
        // leaves picture untouched.
        if (const auto format = ConvertedPicture::ByExtension(FileExtensionOf(source.fileName))) {
            picture.SetGraphic(ConvertedPicture::Convert(*format, ReadFileBytes(source.fileName)));
        } else {
            picture.LoadFromFile(source.fileName);
        }
        return;
    }
    if (const auto format = ConvertedPicture::ByMimeType(source.mimeType)) {
        picture.SetGraphic(ConvertedPicture::Convert(*format, source.bytes));
        return;
    }
    // The extension comes from kPictureTypes, so image/jpeg data is looked up as "jpg".
    const TGraphicClass* graphicClass =
        TPictureFormatTable::Instance().FindByExtension(source.extension);
    if (graphicClass == nullptr) {
        throw EInvalidGraphic(
            QStringLiteral("拡張子 .%1 の画像形式は処理できません").arg(source.extension));
    }
    // The bytes are loaded into a new graphic, which moves into picture only once that has
    // succeeded; if loading throws, the unique_ptr frees it.
    std::unique_ptr<TGraphic> graphic = graphicClass->create();
    graphic->LoadFromBytes(source.bytes);
    picture.SetGraphic(std::move(graphic));
}

QString DroppedPictures::NameOf(const Source& source) {
    if (!source.fileName.isEmpty()) {
        return source.fileName;
    }
    return QStringLiteral("ドロップされた %1 データ").arg(source.mimeType);
}
