#include "streams/SafeFileStream.h"
#include "base/Exception.h"
#include "base/SystemErrorText.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinkHops = 40;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// The file a path names after following symbolic links, also a dangling one.
QByteArray ResolveLinks(const QByteArray& path) {
    QByteArray current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(current.constData(), target, sizeof target - 1);
        if (n < 0) {
            return current;
        }
        const QByteArray link(target, n);
        if (link.startsWith('/')) {
            current = link;
        } else {
            const qsizetype slash = current.lastIndexOf('/');
            current = (slash >= 0 ? current.left(slash + 1) : QByteArray()) + link;
        }
    }
    return current;
}

QByteArray DirectoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        return QByteArrayLiteral(".");
    }
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray NewFileTemplate(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
}

bool WriteAll(int fd, const char* data, qint64 count, qint64 offset, qint64& done) {
    done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(count - done), offset + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

void ThrowWriteError() {
    throw EWriteError(QStringLiteral("ストリームへの書き込みエラー"));
}

} // namespace

SafeFileStream::SafeFileStream(const QString& fileName) : fileName_(fileName) {
    targetPath_ = ResolveLinks(fileName.toLocal8Bit());
    OpenTarget();
    OpenNewFile();
}

SafeFileStream::~SafeFileStream() {
    Discard();
}

void SafeFileStream::FailCreate(int error) {
    Discard();
    throw EFCreateError(QStringLiteral("ファイル \"%1\" を作成できません。%2")
                            .arg(fileName_, SystemErrorText(error)));
}

// Opens the file without emptying it, refuses what could not be written in place, and
// takes the lock that every other save and load of it runs into.
void SafeFileStream::OpenTarget() {
    targetFd_ = ::open(targetPath_.constData(), O_RDWR | O_CLOEXEC);
    if (targetFd_ < 0 && errno == ENOENT) {
        targetFd_ = ::open(targetPath_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        createdTarget_ = targetFd_ >= 0;
    }
    if (targetFd_ < 0) {
        FailCreate(errno);
    }
    struct stat st {};
    if (::fstat(targetFd_, &st) != 0) {
        FailCreate(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        FailCreate(EISDIR);
    }
    // A file that nobody may write counts as read-only, whoever runs the program.
    if (!S_ISREG(st.st_mode) || (st.st_mode & kAnyWrite) == 0) {
        FailCreate(EACCES);
    }
    if (::flock(targetFd_, LOCK_EX | LOCK_NB) != 0) {
        FailCreate(errno);
    }
}

// The new file takes the former file's permissions and owner. When the directory admits
// no new file, the content is written in place instead.
void SafeFileStream::OpenNewFile() {
    QByteArray pattern = NewFileTemplate(targetPath_);
    newFd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (newFd_ < 0) {
        if (::ftruncate(targetFd_, 0) != 0) {
            FailCreate(errno);
        }
        return;
    }
    newPath_ = pattern;
    struct stat st {};
    if (::fstat(targetFd_, &st) == 0) {
        // Another owner is kept only where the system permits it.
        const bool ownerKept = ::fchown(newFd_, st.st_uid, st.st_gid) == 0;
        const bool modeKept = ::fchmod(newFd_, st.st_mode & 07777) == 0;
        Q_UNUSED(ownerKept);
        Q_UNUSED(modeKept);
    }
}

void SafeFileStream::Discard() {
    if (newFd_ >= 0) {
        ::close(newFd_);
        newFd_ = -1;
        ::unlink(newPath_.constData());
    }
    if (targetFd_ >= 0) {
        if (createdTarget_ && !committed_) {
            ::unlink(targetPath_.constData());
        }
        ::close(targetFd_);
        targetFd_ = -1;
    }
}

qint64 SafeFileStream::Read(void* buffer, qint64 count) {
    const ssize_t n = ::pread(DataHandle(), buffer, size_t(qMax<qint64>(0, count)), position_);
    if (n <= 0) {
        return 0;
    }
    position_ += n;
    return n;
}

qint64 SafeFileStream::Write(const void* buffer, qint64 count) {
    qint64 done = 0;
    WriteAll(DataHandle(), static_cast<const char*>(buffer), count, position_, done);
    position_ += done;
    return done;
}

qint64 SafeFileStream::Size() const {
    struct stat st {};
    return ::fstat(DataHandle(), &st) == 0 ? qint64(st.st_size) : 0;
}

void SafeFileStream::Commit() {
    if (newFd_ < 0) {
        if (::fsync(targetFd_) != 0) {
            ThrowWriteError();
        }
        committed_ = true;
        return;
    }
    if (::fsync(newFd_) != 0 || ::rename(newPath_.constData(), targetPath_.constData()) != 0) {
        ThrowWriteError();
    }
    committed_ = true;
    ::close(newFd_);
    newFd_ = -1;
    // The rename itself is made durable with the directory.
    const int dirFd = ::open(DirectoryOf(targetPath_).constData(), O_RDONLY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}
