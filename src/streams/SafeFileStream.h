#pragma once
// A write stream that replaces a file atomically. An existing file is opened and locked
// against every other opening, also from other processes, for as long as the stream lives;
// the bytes go to a new hidden file beside it, locked while it is written, which Commit
// flushes to disk and renames into place. Without Commit the new file is removed and the
// former file is left as it was; a missing file stays missing. A symbolic link is
// followed: its target is replaced, the link kept.
// When the directory admits no new file, the bytes are written into the file itself:
// Reserve then takes the room for the whole content before the file is touched, and a
// failure after the first write leaves what was written.
#include "streams/TStream.h"
#include <QString>

class SafeFileStream : public TStream {
public:
    // Removes the new files of earlier saves that were killed before they were renamed.
    // Fails with EFCreateError "ファイル "%s" を作成できません。%s" when the file cannot be
    // written: read-only, no access, a directory, or open elsewhere (also while another
    // save, here or in another process, writes a new file for it).
    explicit SafeFileStream(const QString& fileName);
    ~SafeFileStream() override;
    SafeFileStream(const SafeFileStream&) = delete;
    SafeFileStream& operator=(const SafeFileStream&) = delete;

    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Position() const override { return position_; }
    void SetPosition(qint64 position) override { position_ = position < 0 ? 0 : position; }
    qint64 Size() const override { return end_; }

    // Takes the disk room for size bytes of content before anything is written; fails with
    // EWriteError "ストリームへの書き込みエラー" when it is not there, the file untouched.
    void Reserve(qint64 size);
    // Flushes the new content to disk and puts it in place; fails with EWriteError.
    void Commit();

    // Whether the content goes into the file itself (no new file could be made).
    bool InPlace() const { return inPlace_; }
    const QString& FileName() const { return fileName_; }

    // Removes the hidden new files that killed saves of fileName left beside it, except
    // those that a running save (of this or another process) still holds. True when such
    // a running save was found.
    static bool RemoveLeftovers(const QString& fileName);

private:
    void OpenTarget();
    void OpenNewFile();
    [[noreturn]] void FailCreate(int error);
    void Discard();
    void CommitInPlace();
    int DataHandle() const { return newFd_ >= 0 ? newFd_ : targetFd_; }

    QString fileName_;
    QByteArray targetPath_;
    QByteArray newPath_;
    int targetFd_ = -1;
    int newFd_ = -1;
    bool inPlace_ = false;
    bool committed_ = false;
    qint64 formerSize_ = 0;
    qint64 position_ = 0;
    qint64 end_ = 0;
};
