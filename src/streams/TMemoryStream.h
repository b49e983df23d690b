/*
 * Keeps the bytes and the one position that reads and writes share; Bytes() returns a reference,
 * so later writes show through it.
 */
#pragma once
#include "streams/TStream.h"
#include <QByteArray>

// A stream over a byte array in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray bytes) : bytes_(std::move(bytes)) {}

    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Position() const override { return position_; }
    // Negative positions become 0; one past the end is kept, and Read there returns 0.
    void SetPosition(qint64 position) override { position_ = position < 0 ? 0 : position; }
    qint64 Size() const override { return bytes_.size(); }

    const QByteArray& Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    qint64 position_ = 0;
};
