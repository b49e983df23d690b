/*
 * Counts written bytes; overwriting after a seek back leaves the size unchanged.
 */
#include "streams/CountingStream.h"
#include <algorithm>

qint64 CountingStream::Write(const void*, qint64 count) {
    if (count <= 0) {
        return 0;
    }
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
}
