// Fuzz target: arbitrary bytes converted from WebP pictures (lossy, lossless, alpha, animations) to
// a PNG picture, drawn and its data read back.
#include "FuzzConverted.h"

// Qt's font database keeps fontconfig patterns it no longer points to; not ours to find.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzConverted(ConvertedPicture::Format::WebP, "fuzz_webp", data, size);
}
