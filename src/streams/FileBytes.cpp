/*
 * Sizes one array from the opened stream, then fills it with one read.
 */
#include "streams/FileBytes.h"
#include "streams/TFileStream.h"

QByteArray ReadFileBytes(const QString& fileName) {
    TFileStream stream(fileName, TFileStream::fmOpenRead | TFileStream::fmShareDenyWrite);
    // Skips zero-filling, since the read below overwrites these bytes.
    QByteArray bytes(stream.Size(), Qt::Uninitialized);
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}
