#pragma once
// Bounds-checked little-endian reads over a range of a byte array. A read outside the range
// fails with the reader's message as EInvalidGraphic, so a decoder never touches memory it
// has not checked. Each failure names the check that refused the data as its reason; a read
// out of range gives "read past the end".
#include <QByteArray>
#include <QString>

class ByteReader {
public:
    ByteReader(QByteArray bytes, QString failure);

    qint64 Size() const { return size_; }
    bool Has(qint64 offset, qint64 count) const;

    quint8 U8(qint64 offset) const;
    quint16 U16(qint64 offset) const;
    quint32 U32(qint64 offset) const;
    qint32 I32(qint64 offset) const;
    quint32 U32BigEndian(qint64 offset) const;
    // count bytes starting at offset, after checking that they lie inside the range.
    const uchar* Bytes(qint64 offset, qint64 count) const;

    // The range [offset, offset + count) as a reader of its own, with the same message.
    ByteReader Slice(qint64 offset, qint64 count) const;

    // reason: a string literal naming the check, kept as the failure's Reason().
    [[noreturn]] void Fail(const char* reason) const;
    void Require(bool condition, const char* reason) const {
        if (!condition) {
            Fail(reason);
        }
    }

private:
    QByteArray bytes_; // implicitly shared, so slices cost no copy
    QString failure_;
    qint64 begin_ = 0;
    qint64 size_ = 0;
};
