#pragma once
// Reads the values of a component stream. Small values come from a short read-ahead, so a
// record costs a few reads of the stream instead of one per value; large blocks are read
// straight into their own array. When the reader goes, the stream is put exactly after
// the last value taken. Every length is checked against the bytes left before anything
// is allocated.
#include "persistence/TValueType.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

class TStream;

class TReader {
public:
    explicit TReader(TStream& stream);
    ~TReader();
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // "TPF0", or "ストリーム形式が無効です".
    void ReadSignature();
    // The optional prefix of an inherited, inline or child-position component.
    void ReadPrefix();
    // A name: one length byte and that many UTF-8 bytes.
    QString ReadStr();
    TValueType ReadValueType();
    // The end of a list, or "ストリーム形式が無効です".
    void ReadListEnd();

    // The body of a value whose type byte has been read.
    qint32 ReadIntegerBody(TValueType type);
    QString ReadStringBody(TValueType type);
    QByteArray ReadBinaryBody();
    QStringList ReadSetBody();

    static bool IsInteger(TValueType type);
    static bool IsString(TValueType type);

    [[noreturn]] static void ThrowReadError();
    [[noreturn]] static void ThrowInvalidFormat();

private:
    static constexpr qint64 kReadAhead = 512;

    // The position after the last value taken.
    qint64 Position() const;
    qint64 Remaining() const;
    // Takes count bytes, or fails with a read error after taking what is left.
    void Take(void* out, qint64 count);
    void Refill();
    QByteArray ReadBytes(qint64 count);
    quint8 ReadByte();
    qint32 ReadCount();
    template <typename T> T ReadLE();

    TStream& stream_;
    qint64 size_ = 0;
    std::array<char, kReadAhead> ahead_{};
    qint64 next_ = 0;
    qint64 end_ = 0;
};
