/*
 * One thread sleeps on a condition variable until it is stopped or its time runs out; stopping
 * also joins it.
 */
#include "support/FifoWatchdog.h"
#include <QFile>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FifoWatchdog::FifoWatchdog(const QString& path) : path_(path) {
    // mkfifo fails if the path already exists; then no thread starts and the destructor leaves
    // that file in place.
    made_ = ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0;
    if (made_) {
        watcher_ = std::thread([this] { Watch(); });
    }
}

FifoWatchdog::~FifoWatchdog() {
    Fired();
    if (made_) {
        QFile::remove(path_);
    }
}

bool FifoWatchdog::Fired() {
    {
        // The lock must end before the join, as Watch needs the mutex to wake and return.
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stop_.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
    }
    // Read after the join, so the thread's last write is seen.
    return fired_;
}

void FifoWatchdog::Watch() {
    std::unique_lock lock(mutex_);
    // The predicate also catches a stop set before this wait began, whose notification would be
    // missed.
    if (stop_.wait_for(lock, std::chrono::seconds(kMarginSeconds), [this] { return stopped_; })) {
        return;
    }
    // Without a reader waiting, this opening fails at once instead of waiting itself.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        fired_ = true;
        ::close(fd);
    }
}
