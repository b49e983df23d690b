#pragma once
// Bounds-checked little-endian reads over a range of a byte array. A read outside the range
// fails with the reader's message as EInvalidGraphic, so a decoder never touches memory it
// has not checked.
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

    [[noreturn]] void Fail() const;
    void Require(bool condition) const {
        if (!condition) {
            Fail();
        }
    }

private:
    QByteArray bytes_; // implicitly shared, so slices cost no copy
    QString failure_;
    qint64 begin_ = 0;
    qint64 size_ = 0;
};
