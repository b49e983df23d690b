/*
 * Turns short transfers into exceptions; bytes already moved stay moved, since nothing here sets
 * the position back.
 */
#include "streams/TStream.h"
#include "base/Exception.h"

void TStream::ReadBuffer(void* buffer, qint64 count) {
    if (count != 0 && Read(buffer, count) != count) {
        throw EReadError(QStringLiteral("ストリームからの読み取りエラー"));
    }
}

void TStream::WriteBuffer(const void* buffer, qint64 count) {
    if (count != 0 && Write(buffer, count) != count) {
        throw EWriteError(QStringLiteral("ストリームへの書き込みエラー"));
    }
}
