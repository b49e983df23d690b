#pragma once
// A stream over a file, with the platform's open modes. The file is locked against other
// openings (also from this process) for as long as the stream lives.
#include "streams/TStream.h"
#include <QString>

class TFileStream : public TStream {
public:
    static constexpr unsigned fmCreate = 0xFF00;
    static constexpr unsigned fmOpenRead = 0x0000;
    static constexpr unsigned fmOpenWrite = 0x0001;
    static constexpr unsigned fmOpenReadWrite = 0x0002;
    static constexpr unsigned fmShareExclusive = 0x0010;
    static constexpr unsigned fmShareDenyWrite = 0x0020;
    static constexpr unsigned fmShareDenyNone = 0x0040;

    // fmCreate (with any access bits) creates or empties the file and fails with
    // EFCreateError; every other mode opens an existing file and fails with EFOpenError.
    // Only a regular file is opened, and never by waiting: a FIFO, a device or a directory
    // fails at once, as a file without access does.
    TFileStream(const QString& fileName, unsigned mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Position() const override { return position_; }
    void SetPosition(qint64 position) override;
    qint64 Size() const override;

    const QString& FileName() const { return fileName_; }

private:
    QString fileName_;
    int fd_ = -1;
    qint64 position_ = 0;
};
