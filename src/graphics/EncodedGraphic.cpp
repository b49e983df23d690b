/*
 * Converts between a picture's kept file bytes and its stored data, checking any leading count
 * before the subclass's loader sees the bytes.
 */
#include "graphics/EncodedGraphic.h"
#include "base/Exception.h"
#include "streams/TStream.h"
#include <QtEndian>

namespace {

constexpr qint64 kCountSize = 4;

[[noreturn]] void FailRead() {
    throw EReadError(QStringLiteral("ストリームからの読み取りエラー"));
}

} // namespace

qint64 EncodedGraphic::DataSize() const {
    return (form_ == DataForm::ToBlockEnd ? 0 : kCountSize) + bytes_.size();
}

void EncodedGraphic::WriteData(TStream& stream) const {
    if (form_ != DataForm::ToBlockEnd) {
        const qint32 count = qToLittleEndian(qint32(bytes_.size()));
        stream.WriteBuffer(&count, sizeof count);
    }
    stream.WriteBuffer(bytes_.constData(), bytes_.size());
}

void EncodedGraphic::ReadData(QByteArray data) {
    if (form_ != DataForm::ToBlockEnd) {
        ReadCounted(data);
    } else if (data.isEmpty()) {
        Clear();
    } else {
        LoadStoredBytes(data);
    }
}

void EncodedGraphic::ReadCounted(const QByteArray& data) {
    if (data.size() < kCountSize) {
        FailRead();
    }
    const qint32 count = qFromLittleEndian<qint32>(data.constData());
    if (count < 0 && form_ == DataForm::Counted) {
        FailRead();
    }
    // A negative count gets this far only in the CountedLenient form.
    if (count <= 0) {
        Clear();
        return;
    }
    // The first check ensures at least four bytes, so the difference is never negative. With 10
    // bytes of data a count of 6 fits and 7 fails; with a count of 5 the last byte is ignored.
    if (count > data.size() - kCountSize) {
        FailRead();
    }
    LoadStoredBytes(data.mid(kCountSize, count));
}

void EncodedGraphic::Clear() {
    bytes_.clear();
    ClearDecoded();
}
