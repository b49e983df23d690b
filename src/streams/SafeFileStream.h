#pragma once
// A write stream that replaces a file atomically. The file itself is opened (created when
// missing) and locked against every other opening, also from other processes, for as long
// as the stream lives; the bytes go to a new file beside it, which Commit flushes to disk
// and renames into place. Without Commit the new file is removed and the former file is
// left as it was. A symbolic link is followed: its target is replaced, the link kept.
#include "streams/TStream.h"
#include <QString>

class SafeFileStream : public TStream {
public:
    // Fails with EFCreateError "ファイル "%s" を作成できません。%s" when the file cannot be
    // written: read-only, no access, a directory, or open elsewhere.
    explicit SafeFileStream(const QString& fileName);
    ~SafeFileStream() override;
    SafeFileStream(const SafeFileStream&) = delete;
    SafeFileStream& operator=(const SafeFileStream&) = delete;

    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Position() const override { return position_; }
    void SetPosition(qint64 position) override { position_ = position < 0 ? 0 : position; }
    qint64 Size() const override;

    // Flushes the new content to disk and puts it in place; fails with EWriteError.
    void Commit();

    const QString& FileName() const { return fileName_; }

private:
    void OpenTarget();
    void OpenNewFile();
    [[noreturn]] void FailCreate(int error);
    void Discard();
    int DataHandle() const { return newFd_ >= 0 ? newFd_ : targetFd_; }

    QString fileName_;
    QByteArray targetPath_;
    QByteArray newPath_;
    int targetFd_ = -1;
    int newFd_ = -1;
    bool createdTarget_ = false;
    bool committed_ = false;
    qint64 position_ = 0;
};
