#pragma once
// Allocates the pixels of large pictures in huge pages where the system offers them: a
// fresh picture of tens of megabytes is otherwise filled in thousands of small page faults
// (about 12,000 for 12 MP), a third to two fifths of the time of decoding it into fresh
// memory. Small pictures, and systems without huge pages, get an ordinary QImage. A
// picture's resident memory stays its own bytes (the part past its last whole huge page is
// in small pages). The image owns its pixels and frees them when its last copy goes; it
// behaves as any other QImage.
#include <QImage>

class HugePageImage {
public:
    // Pictures of fewer bytes than this are allocated as usual.
    static constexpr qsizetype kMinBytes = qsizetype(4) << 20;

    // An uninitialised image of the size and format; null when the memory cannot be had
    // or the size is invalid, as QImage's own constructor gives.
    static QImage Allocate(int width, int height, QImage::Format format);
};
