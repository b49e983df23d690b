#pragma once
// Reads the values of a component stream straight from the stream, so that the position
// is exactly after the last value taken. Every length is checked against the bytes left
// before anything is allocated.
#include "persistence/TValueType.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

class TStream;

class TReader {
public:
    explicit TReader(TStream& stream) : stream_(stream) {}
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
    qint64 Remaining() const;
    QByteArray ReadBytes(qint64 count);
    quint8 ReadByte();
    qint32 ReadCount();
    template <typename T> T ReadLE();

    TStream& stream_;
};
