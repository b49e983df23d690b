/*
 * Reads and writes at one position that both move forward; a read stops at the end of the array,
 * while a write overwrites from there and grows it when needed.
 */
#include "streams/TMemoryStream.h"
#include <algorithm>
#include <cstring>

qint64 TMemoryStream::Read(void* buffer, qint64 count) {
    if (count <= 0 || position_ >= bytes_.size()) {
        return 0;
    }
    // With 10 bytes, position 8 and count 5, n is 2.
    const qint64 n = std::min<qint64>(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.constData() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

qint64 TMemoryStream::Write(const void* buffer, qint64 count) {
    if (count <= 0) {
        return 0;
    }
    const qint64 end = position_ + count;
    if (end > bytes_.size()) {
        bytes_.resize(end);
    }
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}
