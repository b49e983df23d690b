// Fuzz target: arbitrary bytes through the bitmap picture's reader, drawing and data.
#include "FuzzDraw.h"
#include "graphics/TBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TBitmap>(data, size);
}
