// Fuzz target: arbitrary bytes through the TIFF picture's reader, drawing and data.
#include "FuzzDraw.h"
#include "graphics/TWICImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TWICImage>(data, size);
}
