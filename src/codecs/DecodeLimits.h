#pragma once
// The bounds a decoder holds a picture to, given by its caller: a decoder refuses a picture
// with more pixels than maxPixels before it allocates anything for the pixels. A decoder
// that allocates the whole picture at once tells makeRoom, when set, how many pixels it is
// about to allocate, so that a caller can give back memory first.
//
// Beside the pixels, a decoder's own buffers (rows, the rows of interlace passes, 16-bit
// intermediates) take at most kMaxRowBuffers together: a picture whose rows would need more
// is refused with its format's message before they are allocated. Genuine pictures need a
// few rows of a few hundred KB; rows past this belong to a picture whose width alone is
// absurd (millions of pixels), such as one row of 2^28 pixels in a few bytes, whose rows
// would take gigabytes, four times its pixels.
#include <QtGlobal>

struct DecodeLimits {
    static constexpr qint64 kMaxRowBuffers = qint64(32) << 20;

    qint64 maxPixels = 0;
    void (*makeRoom)(qint64 pixels) = nullptr;

    void MakeRoom(qint64 width, qint64 height) const {
        if (makeRoom != nullptr) {
            makeRoom(width * height);
        }
    }

    // Whether a picture of width x height fits; sides of zero or less never do.
    bool Allows(qint64 width, qint64 height) const {
        return width > 0 && height > 0 && width <= maxPixels / height;
    }
};
