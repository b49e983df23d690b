/*
 * Keeps one descriptor and its own byte offset for a regular file. The constructor opens, checks
 * the file type, locks and only then empties the file, and it throws if any of these steps fails.
 * Reads and writes go through pread and pwrite at position_, so the descriptor's kernel offset is
 * never used. The flock lock lasts until the destructor closes the descriptor.
 */
#include "streams/TFileStream.h"
#include "base/Exception.h"
#include "base/SystemErrorText.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString CreateErrorMessage(const QString& fileName, int error) {
    // The two-argument arg fills both places in one pass, so a file name containing "%2" is left
    // intact.
    return QStringLiteral("ファイル \"%1\" を作成できません。%2")
        .arg(fileName, SystemErrorText(error));
}

QString OpenErrorMessage(const QString& fileName, int error) {
    return QStringLiteral("ファイル %1 は開けません。 %2 ").arg(fileName, SystemErrorText(error));
}

bool IsCreate(unsigned mode) {
    return (mode & 0xFF00) == TFileStream::fmCreate;
}

// Share-compatible and exclusive openings lock out every other opening; deny-write
// openings admit other readers of the same kind.
int LockKind(unsigned mode) {
    // Tested first, so share bits given with fmCreate have no effect: 0xFF40 still locks
    // exclusively.
    if (IsCreate(mode)) {
        return LOCK_EX;
    }
    const unsigned share = mode & 0xF0;
    if (share == TFileStream::fmShareDenyNone) {
        return 0;
    }
    // 0x0020 (read, deny write) takes a shared lock; 0x0021 (write, deny write) falls through to
    // the exclusive one.
    if (share == TFileStream::fmShareDenyWrite && (mode & 3) == TFileStream::fmOpenRead) {
        return LOCK_SH;
    }
    return LOCK_EX;
}

} // namespace

TFileStream::TFileStream(const QString& fileName, unsigned mode) : fileName_(fileName) {
    const QByteArray path = fileName.toLocal8Bit();
    const bool create = IsCreate(mode);
    // Opened without waiting, since a FIFO or a device may block its opening until another
    // process comes; whatever is not a regular file is then refused.
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (create) {
        // O_TRUNC is left out because it would empty a file that another opening holds locked;
        // ftruncate does it once the lock is held.
        flags |= O_RDWR | O_CREAT;
    } else {
        const unsigned access = mode & 3;
        flags |= access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    }
    fd_ = ::open(path.constData(), flags, 0666);
    // Saved at once, since the close on the failure path may overwrite errno.
    int error = errno;
    if (fd_ >= 0) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            error = errno;
        } else if (!S_ISREG(st.st_mode)) {
            // A directory gets this far only when opened read-only; open itself refuses write
            // access to one.
            error = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        } else if (::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
            error = errno;
        } else if (const int lock = LockKind(mode);
                   lock != 0 && ::flock(fd_, lock | LOCK_NB) != 0) {
            error = errno;
        } else if (create && ::ftruncate(fd_, 0) != 0) {
            error = errno;
        } else {
            return;
        }
        ::close(fd_);
        fd_ = -1;
    }
    if (create) {
        throw EFCreateError(CreateErrorMessage(fileName, error));
    }
    throw EFOpenError(OpenErrorMessage(fileName, error));
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

qint64 TFileStream::Read(void* buffer, qint64 count) {
    qint64 done = 0;
    auto* out = static_cast<char*>(buffer);
    // With 10 bytes in the file, position 8 and count 5, the first pread gives 2, the next gives
    // 0, and the result is 2.
    while (done < count) {
        const ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(count - done), position_);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
        position_ += n;
    }
    return done;
}

qint64 TFileStream::Write(const void* buffer, qint64 count) {
    qint64 done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::pwrite(fd_, in + done, static_cast<size_t>(count - done), position_);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An error such as a full disk ends the loop without throwing; the caller sees it only as
        // a count below the one asked for.
        if (n <= 0) {
            break;
        }
        done += n;
        position_ += n;
    }
    return done;
}

void TFileStream::SetPosition(qint64 position) {
    // A position past the end is kept: reading there returns 0, and writing there extends the file
    // with zeros in between.
    position_ = position < 0 ? 0 : position;
}

qint64 TFileStream::Size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<qint64>(st.st_size) : 0;
}
