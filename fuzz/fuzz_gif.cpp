// Fuzz target: arbitrary bytes through the GIF picture's reader, drawing and data.
#include "FuzzDraw.h"
#include "graphics/TGIFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TGIFImage>(data, size);
}
