// Fuzz target: arbitrary bytes through the icon picture's reader, drawing and data.
#include "FuzzDraw.h"
#include "graphics/TIcon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TIcon>(data, size);
}
