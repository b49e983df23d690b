// Enhanced metafiles: reading any bytes, then playing what was read onto a small image.
#include "FuzzDraw.h"
#include "base/Exception.h"
#include "graphics/TMetafile.h"
#include <QGuiApplication>
#include <cstdint>

namespace {
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "fuzz_emf";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}
} // namespace

// Qt's font database keeps fontconfig patterns it no longer points to; not ours to find.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureApplication();
    TMetafile metafile;
    try {
        metafile.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    FuzzPlayMetafile(metafile);
    return 0;
}
