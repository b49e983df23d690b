#pragma once
// The pictures of a drop onto the board, copied out of the drag's data while the drop
// lasts: the local files of a URI list in their order, or else the bytes of the first
// picture type a browser drags (PNG, JPEG, GIF, BMP, TIFF, then WebP, AVIF, HEIC, HEIF,
// SVG). Any other data offers no picture: text, remote URLs and unknown types are refused.
// Files and data of the formats outside the format table become PNG pictures
// (ConvertedPicture).
#include <QByteArray>
#include <QString>
#include <vector>

class QMimeData;
class TPicture;

class DroppedPictures {
public:
    struct Source {
        // A local file, or empty for picture data.
        QString fileName;
        // The type of picture data, and the extension whose reader checks it.
        QString mimeType;
        QString extension;
        QByteArray bytes;
    };

    // Whether data holds a local file or picture data, before any of it is read.
    static bool Offers(const QMimeData& data);
    static DroppedPictures From(const QMimeData& data);

    // Reads one source into picture, as a file of its type is read; throws that reader's
    // failure and leaves picture as it was.
    static void Load(const Source& source, TPicture& picture);
    // How a failure report names a source: its file's path, or its data type.
    static QString NameOf(const Source& source);

    const std::vector<Source>& Sources() const { return sources_; }
    bool Empty() const { return sources_.empty(); }
    void Add(Source source) { sources_.push_back(std::move(source)); }

private:
    std::vector<Source> sources_;
};
