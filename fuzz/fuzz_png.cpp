// Fuzz target: arbitrary bytes through the PNG picture's reader, drawing and data.
#include "FuzzDraw.h"
#include "platform/TPngImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TPngImage>(data, size);
}
