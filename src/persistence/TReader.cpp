/*
 * Decodes component stream values from a 512-byte read-ahead in front of the stream. Every value
 * goes through Take, which refills the buffer for small requests and reads the rest of large ones
 * straight into the caller's memory. The stream therefore usually stands beyond the last value
 * taken, and its position is right for others only after the reader is destroyed. Lengths found in
 * the data go through ReadBytes, which checks them against the size noted at construction.
 */
#include "persistence/TReader.h"
#include "base/Exception.h"
#include "streams/TStream.h"
#include <QtEndian>
#include <cstring>

namespace {

constexpr quint8 kPrefixMask = 0xF0;
constexpr quint8 kChildPosFlag = 0x02;

} // namespace

void TReader::ThrowReadError() {
    throw EReadError(QStringLiteral("ストリームからの読み取りエラー"));
}

void TReader::ThrowInvalidFormat() {
    throw EReadError(QStringLiteral("ストリーム形式が無効です"));
}

TReader::TReader(TStream& stream) : stream_(stream), size_(stream.Size()) {}

TReader::~TReader() {
    if (next_ != end_) {
        stream_.SetPosition(Position());
    }
}

qint64 TReader::Position() const {
    // The bytes from next_ to end_ are read but not taken: with the stream at 512, next_ 100 and
    // end_ 512, the position is 100.
    return stream_.Position() - (end_ - next_);
}

qint64 TReader::Remaining() const {
    return qMax<qint64>(0, size_ - Position());
}

// Keeps the bytes not yet taken and reads on up to the read-ahead's size.
void TReader::Refill() {
    const qint64 kept = end_ - next_;
    // The kept bytes move to the front within the same array, so source and target may overlap,
    // which memcpy does not allow.
    std::memmove(ahead_.data(), ahead_.data() + next_, size_t(kept));
    next_ = 0;
    end_ = kept;
    const qint64 wanted = qMin<qint64>(kReadAhead - kept, size_ - stream_.Position());
    if (wanted > 0) {
        end_ += qMax<qint64>(0, stream_.Read(ahead_.data() + end_, wanted));
    }
}

void TReader::Take(void* out, qint64 count) {
    auto* to = static_cast<char*>(out);
    // A request of 512 bytes or more skips the refill: it empties the buffer, then reads the rest
    // directly.
    if (count > end_ - next_ && count < kReadAhead) {
        Refill();
    }
    const qint64 buffered = qMin(count, end_ - next_);
    std::memcpy(to, ahead_.data() + next_, size_t(buffered));
    next_ += buffered;
    const qint64 rest = count - buffered;
    if (rest > 0 && stream_.Read(to + buffered, rest) != rest) {
        ThrowReadError();
    }
}

QByteArray TReader::ReadBytes(qint64 count) {
    // Checked before the array is allocated, so a damaged length cannot ask for huge memory. A
    // negative count fails here as well, which the callers passing a raw ReadCount rely on.
    if (count < 0 || count > Remaining()) {
        ThrowReadError();
    }
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    Take(bytes.data(), count);
    return bytes;
}

quint8 TReader::ReadByte() {
    quint8 byte = 0;
    Take(&byte, 1);
    return byte;
}

template <typename T> T TReader::ReadLE() {
    T value{};
    Take(&value, sizeof value);
    return qFromLittleEndian(value);
}

qint32 TReader::ReadCount() {
    return ReadLE<qint32>();
}

void TReader::ReadSignature() {
    char signature[4];
    Take(signature, sizeof signature);
    if (QByteArray::fromRawData(signature, 4) != QByteArrayLiteral("TPF0")) {
        ThrowInvalidFormat();
    }
}

void TReader::ReadPrefix() {
    const quint8 byte = ReadByte();
    // A high half of 0xF marks a prefix. Any other byte is already the length of the class name,
    // such as 0x06 for a six-letter name, and ReadStr needs it next.
    if ((byte & kPrefixMask) != kPrefixMask) {
        --next_; // the byte was taken from the read-ahead: put it back
        return;
    }
    if ((byte & kChildPosFlag) != 0) {
        const TValueType type = ReadValueType();
        if (!IsInteger(type)) {
            ThrowInvalidFormat();
        }
        // The child position is read only to step over it; the value is dropped.
        ReadIntegerBody(type);
    }
}

QString TReader::ReadStr() {
    const quint8 length = ReadByte();
    // Bytes that are not UTF-8 read as replacement characters, which take more bytes: the
    // text is cut as the writer cuts it, so that a name is written back as it was read.
    QString text = QString::fromUtf8(ReadBytes(length));
    // For example, 255 bytes of 0xFF become 255 replacement characters of three bytes each, 765 in
    // all, and are cut to 85 characters, which take 255.
    while (text.toUtf8().size() > 255) {
        text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1); // whole characters
    }
    return text;
}

TValueType TReader::ReadValueType() {
    return TValueType(ReadByte());
}

void TReader::ReadListEnd() {
    if (ReadValueType() != TValueType::vaNull) {
        ThrowInvalidFormat();
    }
}

bool TReader::IsInteger(TValueType type) {
    return type == TValueType::vaInt8 || type == TValueType::vaInt16 || type == TValueType::vaInt32;
}

bool TReader::IsString(TValueType type) {
    return type == TValueType::vaString || type == TValueType::vaLString ||
           type == TValueType::vaWString || type == TValueType::vaUTF8String;
}

// The narrow types are sign-extended, so the vaInt8 byte 0xFF gives -1. Types other than the first
// two are read as four bytes, so callers check IsInteger first.
qint32 TReader::ReadIntegerBody(TValueType type) {
    switch (type) {
    case TValueType::vaInt8:
        return ReadLE<qint8>();
    case TValueType::vaInt16:
        return ReadLE<qint16>();
    default:
        return ReadLE<qint32>();
    }
}

QString TReader::ReadStringBody(TValueType type) {
    switch (type) {
    case TValueType::vaString:
        return QString::fromUtf8(ReadBytes(ReadByte()));
    case TValueType::vaWString: {
        const qint64 units = ReadCount();
        // The count is in 16-bit units and is doubled in 64 bits, where it cannot overflow. A
        // negative count becomes -1, so ReadBytes fails before the text is sized from it.
        const QByteArray bytes = ReadBytes(units < 0 ? -1 : units * 2);
        QString text(qsizetype(units), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
        }
        return text;
    }
    default:
        // vaLString and vaUTF8String share this form: a four-byte count, then UTF-8 bytes.
        return QString::fromUtf8(ReadBytes(ReadCount()));
    }
}

QByteArray TReader::ReadBinaryBody() {
    return ReadBytes(ReadCount());
}

// Each element takes at least its length byte, so the loop ends with the stream.
QStringList TReader::ReadSetBody() {
    QStringList elements;
    for (QString name = ReadStr(); !name.isEmpty(); name = ReadStr()) {
        elements << name;
    }
    return elements;
}
