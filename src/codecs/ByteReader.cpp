/*
 * Turns offsets into checked pointers and assembles integers byte by byte, so neither alignment
 * nor the machine's byte order matters; Slice narrows the window by moving begin_ and size_ over
 * the same array.
 */
#include "codecs/ByteReader.h"
#include "base/Exception.h"

namespace {
constexpr char kPastTheEnd[] = "read past the end";
}

ByteReader::ByteReader(QByteArray bytes, QString failure)
    : bytes_(std::move(bytes)), failure_(std::move(failure)), size_(bytes_.size()) {}

// Subtracting from size_ keeps a huge count from overflowing, as offset + count could. An empty
// range at the very end passes: with size_ 10, (10, 0) fits and (8, 3) does not.
bool ByteReader::Has(qint64 offset, qint64 count) const {
    return offset >= 0 && count >= 0 && offset <= size_ && count <= size_ - offset;
}

const uchar* ByteReader::Bytes(qint64 offset, qint64 count) const {
    Require(Has(offset, count), kPastTheEnd);
    return reinterpret_cast<const uchar*>(bytes_.constData()) + begin_ + offset;
}

quint8 ByteReader::U8(qint64 offset) const {
    return *Bytes(offset, 1);
}

quint16 ByteReader::U16(qint64 offset) const {
    const uchar* p = Bytes(offset, 2);
    return quint16(p[0] | (p[1] << 8));
}

quint32 ByteReader::U32(qint64 offset) const {
    const uchar* p = Bytes(offset, 4);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

qint32 ByteReader::I32(qint64 offset) const {
    return static_cast<qint32>(U32(offset));
}

quint32 ByteReader::U32BigEndian(qint64 offset) const {
    const uchar* p = Bytes(offset, 4);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

ByteReader ByteReader::Slice(qint64 offset, qint64 count) const {
    Require(Has(offset, count), kPastTheEnd);
    ByteReader slice(*this);
    // offset counts from this reader's own start, so begin_ adds up when a slice is sliced again.
    slice.begin_ = begin_ + offset;
    slice.size_ = count;
    return slice;
}

void ByteReader::Fail(const char* reason) const {
    throw EInvalidGraphic(failure_, QString::fromLatin1(reason));
}
