// Placeable Windows metafiles: reading any bytes, then playing what was read onto a small
// image. The placeable header's checksum is set right first, so that changed headers
// still reach the records.
#include "base/Exception.h"
#include "graphics/TMetafile.h"
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <cstdint>

namespace {
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "fuzz_wmf";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

void FixChecksum(QByteArray& bytes) {
    if (bytes.size() < 22)
        return;
    quint16 sum = 0;
    for (int word = 0; word < 10; ++word)
        sum ^= qFromLittleEndian<quint16>(bytes.constData() + 2 * word);
    qToLittleEndian(sum, bytes.data() + 20);
}
} // namespace

// Qt's font database keeps fontconfig patterns it no longer points to; not ours to find.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureApplication();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FixChecksum(bytes);
    TMetafile metafile;
    try {
        metafile.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    metafile.Draw(painter, image.rect());
    return 0;
}
