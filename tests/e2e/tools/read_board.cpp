// Reads a board file with the program's own record reader, as a load does, and prints one
// line a record: Left Top Width Height AutoSize Stretch class md5-of-stored-picture-data; with a
// folder, each record's stored picture data is also written there as N.dat (N from 1).
// Usage: read_board FILE [FOLDER]
#include "app/PictureFormats.h"
#include "boardview/TImage.h"
#include "persistence/ItemRecord.h"
#include "streams/TFileStream.h"
#include "streams/TMemoryStream.h"
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <exception>

namespace {

// The bytes come from having the picture write itself again into memory, not from a slice of the
// board file. An item without a picture gives an empty array.
QByteArray StoredData(const TImage& item) {
    const TGraphic* graphic = item.Picture().Graphic();
    if (graphic == nullptr) {
        return {};
    }
    TMemoryStream stream;
    graphic->WriteData(stream);
    return stream.Bytes();
}

// The dash keeps the output at eight columns and tells a record without a picture from one whose
// picture writes no bytes, which would still get a digest.
QByteArray DataDigest(const TImage& item) {
    if (item.Picture().Graphic() == nullptr) {
        return QByteArrayLiteral("-");
    }
    return QCryptographicHash::hash(StoredData(item), QCryptographicHash::Md5).toHex();
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication is built, because Qt picks its platform plugin there;
    // with offscreen the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: read_board FILE [FOLDER]\n");
        return 2;
    }
    RegisterPictureFormats();
    try {
        TFileStream stream(QString::fromLocal8Bit(argv[1]), TFileStream::fmOpenRead);
        // A file of zero bytes prints nothing and ends with 0.
        for (int record = 1; stream.Position() < stream.Size(); ++record) {
            TImage item;
            ItemRecord itemRecord = ItemRecord::Read(stream);
            itemRecord.CheckPicture();
            itemRecord.ApplyTo(item);
            if (argc == 3) {
                QFile data(QDir(QString::fromLocal8Bit(argv[2]))
                               .filePath(QString::number(record) + QStringLiteral(".dat")));
                // Only a negative result is a failure: a record without a picture writes 0 bytes
                // and leaves an empty N.dat, so the numbering has no gaps.
                if (!data.open(QIODevice::WriteOnly) || data.write(StoredData(item)) < 0) {
                    std::fprintf(stderr, "read_board: cannot write %s\n",
                                 qPrintable(data.fileName()));
                    return 1;
                }
            }
            const TGraphic* graphic = item.Picture().Graphic();
            // The temporaries behind qPrintable and constData live until the whole printf call
            // ends.
            std::printf("%lld %lld %lld %lld %s %s %s %s\n", static_cast<long long>(item.Left()),
                        static_cast<long long>(item.Top()), static_cast<long long>(item.Width()),
                        static_cast<long long>(item.Height()), item.AutoSize() ? "True" : "False",
                        item.Stretch() ? "True" : "False",
                        graphic != nullptr ? qPrintable(graphic->ClassName()) : "-",
                        DataDigest(item).constData());
        }
    } catch (const std::exception& failure) {
        // Lines printed for earlier records stand, so only the exit status 1 shows that the list
        // is incomplete.
        std::fprintf(stderr, "read_board: %s\n", failure.what());
        return 1;
    }
    return 0;
}
