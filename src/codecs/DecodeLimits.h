#pragma once
// The bounds a decoder holds a picture to, given by its caller: a decoder refuses a picture
// with more pixels than maxPixels before it allocates anything for the pixels.
#include <QtGlobal>

struct DecodeLimits {
    qint64 maxPixels = 0;

    // Whether a picture of width x height fits; sides of zero or less never do.
    bool Allows(qint64 width, qint64 height) const {
        return width > 0 && height > 0 && width <= maxPixels / height;
    }
};
