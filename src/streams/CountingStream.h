#pragma once
// A stream that keeps nothing and only counts what is written to it: the size a write
// would take, found before anything is written.
#include "streams/TStream.h"

class CountingStream : public TStream {
public:
    qint64 Read(void*, qint64) override { return 0; }
    qint64 Write(const void*, qint64 count) override;
    qint64 Position() const override { return position_; }
    void SetPosition(qint64 position) override { position_ = position < 0 ? 0 : position; }
    qint64 Size() const override { return size_; }

private:
    qint64 position_ = 0;
    qint64 size_ = 0;
};
