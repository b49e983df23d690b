#pragma once
// The bounds a decoder holds a picture to, given by its caller: a decoder refuses a picture
// with more pixels than maxPixels before it allocates anything for the pixels. A decoder
// that allocates the whole picture at once tells makeRoom, when set, how many pixels it is
// about to allocate, so that a caller can give back memory first.
#include <QtGlobal>

struct DecodeLimits {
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
