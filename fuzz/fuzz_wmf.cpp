// Placeable Windows metafiles: reading any bytes, then playing what was read onto a small
// image. The placeable header's checksum is set right first, so that changed headers
// still reach the records.
#include "FuzzMetafile.h"
#include "base/Exception.h"
#include <cstdint>

// Qt's font database keeps fontconfig patterns it no longer points to; not ours to find.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnsureGuiApplication("fuzz_wmf");
    bool loaded = false;
    try {
        FuzzReplayMetafile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), true,
                           loaded);
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
