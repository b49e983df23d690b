// Reads a board file with the program's own record reader, as a load does, and prints one
// line a record: Left Top Width Height AutoSize Stretch class md5-of-stored-picture-data.
// Usage: read_board FILE
#include "app/PictureFormats.h"
#include "boardview/TImage.h"
#include "persistence/ItemRecord.h"
#include "streams/TFileStream.h"
#include "streams/TMemoryStream.h"
#include <QApplication>
#include <QCryptographicHash>
#include <cstdio>
#include <exception>

namespace {

QByteArray DataDigest(const TImage& item) {
    const TGraphic* graphic = item.Picture().Graphic();
    if (graphic == nullptr) {
        return QByteArrayLiteral("-");
    }
    TMemoryStream stream;
    graphic->WriteData(stream);
    return QCryptographicHash::hash(stream.Bytes(), QCryptographicHash::Md5).toHex();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_board FILE\n");
        return 2;
    }
    RegisterPictureFormats();
    try {
        TFileStream stream(QString::fromLocal8Bit(argv[1]), TFileStream::fmOpenRead);
        while (stream.Position() < stream.Size()) {
            TImage item;
            ItemRecord record = ItemRecord::Read(stream);
            record.CheckPicture();
            record.ApplyTo(item);
            const TGraphic* graphic = item.Picture().Graphic();
            std::printf("%lld %lld %lld %lld %s %s %s %s\n", static_cast<long long>(item.Left()),
                        static_cast<long long>(item.Top()), static_cast<long long>(item.Width()),
                        static_cast<long long>(item.Height()), item.AutoSize() ? "True" : "False",
                        item.Stretch() ? "True" : "False",
                        graphic != nullptr ? qPrintable(graphic->ClassName()) : "-",
                        DataDigest(item).constData());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "read_board: %s\n", failure.what());
        return 1;
    }
    return 0;
}
