#pragma once
// A quicker check of a PNG's rows for bytes whose chunks have been walked (signature, every
// length and checksum, IHDR first, IEND present): it reads the chunks as libpng's reader
// does and inflates the image data with zlib in the very pieces libpng hands it (each row
// out, at most 8192 bytes of one IDAT in), so that zlib accepts and refuses exactly as it
// does under libpng, and checks each row's filter type without unfiltering the row, which
// cannot fail. zlib takes the window size from the stream's header, as under libpng, so
// every window up to 32 KiB is checked here; a header that claims a larger one is refused
// before zlib sees it, as libpng refuses it. Anything it does not model (unusual chunks,
// such a window, any failure) it leaves to libpng: Accepts is true only where libpng's
// check accepts.
#include <QtGlobal>

class PngRowCheck {
public:
    // The bytes of a whole PNG, from its signature.
    static bool Accepts(const uchar* data, qint64 size);
};
