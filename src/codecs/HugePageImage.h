#pragma once
// Allocates the pixels of pictures in memory of their own, mapped from the system: freeing
// a picture gives its memory back to the system at once. (From malloc, a freed picture of
// a few megabytes would stay in the allocator's heaps: glibc raises its threshold for
// mapping an allocation to the size of the last mapped one freed, so that many pictures
// decoded and given back in turn leave hundreds of megabytes resident beyond the pixel
// budget.) Large pictures are mapped in huge pages where the system offers them: a fresh
// picture of tens of megabytes is otherwise filled in thousands of small page faults (about
// 12,000 for 12 MP), a third to two fifths of the time of decoding it into fresh memory. A
// picture's resident memory stays its own bytes (the part past its last whole huge page is
// in small pages). Small pictures, and systems without mappings, get an ordinary QImage.
// The image owns its pixels and frees them when its last copy goes; it behaves as any
// other QImage.
#include <QImage>

class HugePageImage {
public:
    // Pictures of fewer bytes than this are allocated as usual.
    static constexpr qsizetype kMinMappedBytes = qsizetype(128) << 10;
    // Pictures of fewer bytes than this are mapped in small pages.
    static constexpr qsizetype kMinBytes = qsizetype(4) << 20;
    // The mappings of freed pictures kept for the next ones take at most this together.
    static constexpr qsizetype kKeptBytes = qsizetype(16) << 20;

    // An uninitialised image of the size and format; null when the memory cannot be had
    // or the size is invalid, as QImage's own constructor gives.
    static QImage Allocate(int width, int height, QImage::Format format);
};
