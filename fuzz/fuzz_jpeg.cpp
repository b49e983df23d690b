// Fuzz target: arbitrary bytes through the JPEG picture's reader, drawing and data.
#include "FuzzDraw.h"
#include "graphics/TJPEGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TJPEGImage>(data, size);
}
