// Fuzz target: arbitrary bytes converted from HEIF (HEIC) pictures to a PNG picture, drawn and
// its data read back.
#include "FuzzConverted.h"

// Qt's font database keeps fontconfig patterns it no longer points to, and libheif's AV1
// decoding through dav1d leaves a picture of dav1d's behind on damaged data; not ours to find.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libdav1d\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzConverted(ConvertedPicture::Format::Heif, "fuzz_heif", data, size);
}
