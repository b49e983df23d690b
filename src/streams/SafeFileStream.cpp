#include "streams/SafeFileStream.h"
#include "base/Exception.h"
#include "base/SystemErrorText.h"
#include "streams/FileSystemCalls.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinkHops = 40;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
// A new file's name is ".NAME." and this many random characters.
constexpr qsizetype kRandomLength = 6;
// A new file removed by a clean-up between its making and its locking is made again.
constexpr int kNewFileAttempts = 4;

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

// ".NAME." before the six random characters of a new file for the file NAME.
QByteArray NewFilePrefix(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    return '.' + target.mid(slash + 1) + '.';
}

QByteArray NewFileTemplate(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + NewFilePrefix(target) + QByteArray(kRandomLength, 'X');
}

bool IsNewFileName(const QByteArray& name, const QByteArray& prefix) {
    return name.size() == prefix.size() + kRandomLength && name.startsWith(prefix);
}

bool WriteAll(int fd, const char* data, qint64 count, qint64 offset, qint64& done) {
    done = 0;
    while (done < count) {
        const ssize_t n =
            FileSystemCalls::Current().write_(fd, data + done, size_t(count - done), offset + done);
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

[[noreturn]] void ThrowWriteError() {
    throw EWriteError(QStringLiteral("ストリームへの書き込みエラー"));
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

enum class Leftover { Removed, Busy, Other };

// A new file whose lock can be taken belongs to no running save: it is removed, unless the
// name meanwhile stands for another file.
Leftover RemoveIfUnlocked(int dirFd, const char* name) {
    const Descriptor file(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {};
    if (file.Get() < 0 || ::fstat(file.Get(), &held) != 0 || !S_ISREG(held.st_mode)) {
        return Leftover::Other;
    }
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? Leftover::Busy : Leftover::Other;
    }
    struct stat named {};
    if (::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev) {
        return Leftover::Other;
    }
    return ::unlinkat(dirFd, name, 0) == 0 ? Leftover::Removed : Leftover::Other;
}

bool RemoveLeftoversOf(const QByteArray& target) {
    const QByteArray prefix = NewFilePrefix(target);
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(DirectoryOf(target).constData()));
    if (!dir) {
        return false;
    }
    bool busy = false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (IsNewFileName(name, prefix)) {
            busy = RemoveIfUnlocked(::dirfd(dir.get()), entry->d_name) == Leftover::Busy || busy;
        }
    }
    return busy;
}

} // namespace

SafeFileStream::SafeFileStream(const QString& fileName) : fileName_(fileName) {
    targetPath_ = ResolveLinks(fileName.toLocal8Bit());
    const bool otherSaveRunning = RemoveLeftoversOf(targetPath_);
    OpenTarget();
    // Without a file to lock, a save of another copy shows itself by its locked new file.
    if (targetFd_ < 0 && otherSaveRunning) {
        FailCreate(EWOULDBLOCK);
    }
    OpenNewFile();
}

SafeFileStream::~SafeFileStream() {
    Discard();
}

bool SafeFileStream::RemoveLeftovers(const QString& fileName) {
    return RemoveLeftoversOf(ResolveLinks(fileName.toLocal8Bit()));
}

void SafeFileStream::FailCreate(int error) {
    Discard();
    throw EFCreateError(QStringLiteral("ファイル \"%1\" を作成できません。%2")
                            .arg(fileName_, SystemErrorText(error)));
}

// Opens an existing file without emptying it, refuses what could not be written in place,
// and takes the lock that every other save and load of it runs into. A missing file is
// made only by the rename of a complete new file.
void SafeFileStream::OpenTarget() {
    targetFd_ = ::open(targetPath_.constData(), O_RDWR | O_CLOEXEC);
    if (targetFd_ < 0) {
        if (errno == ENOENT) {
            return;
        }
        FailCreate(errno);
    }
    struct stat st {};
    if (::fstat(targetFd_, &st) != 0) {
        FailCreate(errno);
    }
    // A file that nobody may write counts as read-only, whoever runs the program.
    if (!S_ISREG(st.st_mode) || (st.st_mode & kAnyWrite) == 0) {
        FailCreate(EACCES);
    }
    if (::flock(targetFd_, LOCK_EX | LOCK_NB) != 0) {
        FailCreate(errno);
    }
    formerSize_ = st.st_size;
}

// The new file is locked at once, so that no clean-up removes it while it is written, and
// takes the former file's permissions and owner. When the directory admits no new file,
// the content goes into the existing file instead.
void SafeFileStream::OpenNewFile() {
    for (int attempt = 0; attempt < kNewFileAttempts && newFd_ < 0; ++attempt) {
        QByteArray pattern = NewFileTemplate(targetPath_);
        const int fd = FileSystemCalls::Current().makeTemp_(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            if (targetFd_ < 0) {
                FailCreate(errno);
            }
            inPlace_ = true;
            return;
        }
        struct stat st {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            newFd_ = fd;
            newPath_ = pattern;
        } else {
            ::close(fd);
        }
    }
    if (newFd_ < 0) {
        FailCreate(EIO);
    }
    struct stat st {};
    if (targetFd_ >= 0 && ::fstat(targetFd_, &st) == 0) {
        // Another owner is kept only where the system permits it.
        const bool ownerKept = ::fchown(newFd_, st.st_uid, st.st_gid) == 0;
        const bool modeKept = ::fchmod(newFd_, st.st_mode & 07777) == 0;
        Q_UNUSED(ownerKept);
        Q_UNUSED(modeKept);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(newFd_, 0666 & ~mask);
    }
}

void SafeFileStream::Reserve(qint64 size) {
    if (size <= 0) {
        return;
    }
    const int fd = DataHandle();
    const FileSystemCalls& calls = FileSystemCalls::Current();
    if (calls.allocate_(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0) {
        return;
    }
    // Without room beyond the end kept apart, the file grows by the room and is cut back
    // to its former size when that fails.
    if (errno != EOPNOTSUPP || ::posix_fallocate(fd, 0, off_t(size)) != 0) {
        const int ignored = ::ftruncate(fd, InPlace() ? off_t(formerSize_) : 0);
        Q_UNUSED(ignored);
        ThrowWriteError();
    }
}

void SafeFileStream::Discard() {
    if (newFd_ >= 0) {
        ::close(newFd_);
        newFd_ = -1;
        ::unlink(newPath_.constData());
    } else if (inPlace_ && !committed_) {
        // In place: what was written stays, the former content behind it does not; a file
        // not yet written keeps its former size.
        const int ignored = ::ftruncate(targetFd_, off_t(end_ > 0 ? end_ : formerSize_));
        Q_UNUSED(ignored);
    }
    if (targetFd_ >= 0) {
        ::close(targetFd_);
        targetFd_ = -1;
    }
}

qint64 SafeFileStream::Read(void* buffer, qint64 count) {
    const qint64 wanted = qBound<qint64>(0, count, end_ - position_);
    const ssize_t n = ::pread(DataHandle(), buffer, size_t(wanted), position_);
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
    end_ = qMax(end_, position_);
    return done;
}

void SafeFileStream::CommitInPlace() {
    const FileSystemCalls& calls = FileSystemCalls::Current();
    if (::ftruncate(targetFd_, off_t(end_)) != 0 || calls.sync_(targetFd_) != 0) {
        ThrowWriteError();
    }
    committed_ = true;
}

void SafeFileStream::Commit() {
    if (InPlace()) {
        return CommitInPlace();
    }
    const FileSystemCalls& calls = FileSystemCalls::Current();
    if (::ftruncate(newFd_, off_t(end_)) != 0 || calls.sync_(newFd_) != 0 ||
        calls.rename_(newPath_.constData(), targetPath_.constData()) != 0) {
        ThrowWriteError();
    }
    committed_ = true;
    ::close(newFd_);
    newFd_ = -1;
    // The rename itself is made durable with the directory.
    const int dirFd = ::open(DirectoryOf(targetPath_).constData(), O_RDONLY | O_CLOEXEC);
    if (dirFd >= 0) {
        calls.sync_(dirFd);
        ::close(dirFd);
    }
}
