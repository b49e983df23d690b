#pragma once
// Writes the values of a component stream. Small values are gathered in a buffer and
// passed on in large writes; Flush hands them to the stream before raw data follows.
#include "persistence/TValueType.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

class TStream;

class TWriter {
public:
    explicit TWriter(TStream& stream) : stream_(stream) {}
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    TStream& Stream() { return stream_; }

    void WriteSignature();
    // A name: one length byte and that many UTF-8 bytes.
    void WriteStr(const QString& name);
    void WriteValueType(TValueType type);
    void WriteListEnd() { WriteValueType(TValueType::vaNull); }
    // In the smallest of Int8, Int16 and Int32 that holds the value.
    void WriteInteger(qint32 value);
    void WriteBoolean(bool value);
    void WriteIdent(const QString& ident);
    void WriteString(const QString& value);
    void WriteSet(const QStringList& elements);
    // The Binary value's type and length; the caller writes the bytes after Flush.
    void WriteBinaryHeader(qint64 length);

    // Passes the gathered bytes on to the stream.
    void Flush();

private:
    void Append(const void* data, qsizetype count);
    template <typename T> void AppendLE(T value);

    TStream& stream_;
    QByteArray buffer_;
};
