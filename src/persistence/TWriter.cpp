/*
 * Encodes component stream values in the forms TReader decodes, choosing the shortest type for
 * integers and a type by content for strings. Every byte goes through Append into one buffer,
 * which is handed to the stream whenever it reaches 64 KB. What is below that size stays in memory
 * until Flush is called, so the stream lags behind the values written.
 */
#include "persistence/TWriter.h"
#include "base/Exception.h"
#include "streams/TStream.h"
#include <QtEndian>
#include <limits>

namespace {

constexpr qsizetype kFlushThreshold = 64 * 1024;

bool IsAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

void TWriter::Append(const void* data, qsizetype count) {
    buffer_.append(static_cast<const char*>(data), count);
    if (buffer_.size() >= kFlushThreshold) {
        Flush();
    }
}

template <typename T> void TWriter::AppendLE(T value) {
    const T le = qToLittleEndian(value);
    Append(&le, sizeof le);
}

void TWriter::Flush() {
    if (buffer_.isEmpty()) {
        return;
    }
    // The buffer is emptied before the write, so if the write throws, a later Flush does not send
    // the same bytes again.
    const QByteArray pending = std::exchange(buffer_, QByteArray());
    stream_.WriteBuffer(pending.constData(), pending.size());
}

void TWriter::WriteSignature() {
    Append("TPF0", 4);
}

void TWriter::WriteStr(const QString& name) {
    // A name longer than one length byte can count is cut at a character boundary.
    QString text = name;
    QByteArray bytes = text.toUtf8();
    while (bytes.size() > 255) {
        text.chop(1);
        bytes = text.toUtf8();
    }
    const quint8 length = quint8(bytes.size());
    // An empty name is the single byte 0, which readers of names take as the end of a list.
    Append(&length, 1);
    Append(bytes.constData(), bytes.size());
}

void TWriter::WriteValueType(TValueType type) {
    const quint8 byte = quint8(type);
    Append(&byte, 1);
}

void TWriter::WriteInteger(qint32 value) {
    // 127 takes a type byte and one more, 128 needs vaInt16 and 40000 needs vaInt32, since the
    // stored numbers are signed.
    if (value >= std::numeric_limits<qint8>::min() && value <= std::numeric_limits<qint8>::max()) {
        WriteValueType(TValueType::vaInt8);
        AppendLE(qint8(value));
    } else if (value >= std::numeric_limits<qint16>::min() &&
               value <= std::numeric_limits<qint16>::max()) {
        WriteValueType(TValueType::vaInt16);
        AppendLE(qint16(value));
    } else {
        WriteValueType(TValueType::vaInt32);
        AppendLE(value);
    }
}

void TWriter::WriteBoolean(bool value) {
    WriteValueType(value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteIdent(const QString& ident) {
    // These four identifiers have value types of their own.
    if (ident.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        WriteValueType(TValueType::vaFalse);
    } else if (ident.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        WriteValueType(TValueType::vaTrue);
    } else if (ident.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0) {
        WriteValueType(TValueType::vaNil);
    } else if (ident.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0) {
        WriteValueType(TValueType::vaNull);
    } else {
        WriteValueType(TValueType::vaIdent);
        WriteStr(ident);
    }
}

// ASCII text as String (or LString when longer than 255 bytes); any other as UTF8String,
// but text that UTF-8 cannot carry (a lone surrogate, as a stored WString may hold) as
// WString, so that it is written back as it was read.
void TWriter::WriteString(const QString& value) {
    if (!value.isValidUtf16()) {
        WriteValueType(TValueType::vaWString);
        // The count is in UTF-16 units, not bytes, as ReadStringBody expects for this type.
        AppendLE(qint32(value.size()));
        for (const QChar c : value) {
            AppendLE(quint16(c.unicode()));
        }
        return;
    }
    const QByteArray bytes = value.toUtf8();
    // ASCII text has one byte per character: 255 characters fit the one-byte length, while 256
    // take vaLString with a four-byte length. Other text takes the four-byte form however short it
    // is.
    if (IsAscii(value) && bytes.size() <= 255) {
        WriteValueType(TValueType::vaString);
        const quint8 length = quint8(bytes.size());
        Append(&length, 1);
    } else {
        WriteValueType(IsAscii(value) ? TValueType::vaLString : TValueType::vaUTF8String);
        AppendLE(qint32(bytes.size()));
    }
    Append(bytes.constData(), bytes.size());
}

void TWriter::WriteSet(const QStringList& elements) {
    WriteValueType(TValueType::vaSet);
    for (const QString& element : elements) {
        WriteStr(element);
    }
    // The empty name ends the set, so an element must not be empty itself, or ReadSetBody would
    // stop there. The elements a and b give the type byte, then 1, a, 1, b, 0.
    WriteStr(QString());
}

void TWriter::WriteBinaryHeader(qint64 length) {
    // The length is stored as a signed 32-bit number. It is checked before the type byte is
    // written, so a refused block leaves nothing in the buffer. Only the header is written here;
    // exactly length bytes must follow it.
    if (length < 0 || length > std::numeric_limits<qint32>::max()) {
        throw EWriteError(QStringLiteral("ストリームへの書き込みエラー"));
    }
    WriteValueType(TValueType::vaBinary);
    AppendLE(qint32(length));
}
