#pragma once
// Byte streams with a 64-bit position. Read and Write move as many bytes as they can and
// return the count; ReadBuffer and WriteBuffer move all or fail.
#include <QtGlobal>

class TStream {
public:
    virtual ~TStream() = default;
    virtual qint64 Read(void* buffer, qint64 count) = 0;
    virtual qint64 Write(const void* buffer, qint64 count) = 0;
    virtual qint64 Position() const = 0;
    virtual void SetPosition(qint64 position) = 0;
    virtual qint64 Size() const = 0;

    // Fails with EReadError "ストリームからの読み取りエラー" when fewer bytes are left.
    void ReadBuffer(void* buffer, qint64 count);
    // Fails with EWriteError "ストリームへの書き込みエラー" when not all bytes are taken.
    void WriteBuffer(const void* buffer, qint64 count);
};
