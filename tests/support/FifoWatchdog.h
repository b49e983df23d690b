#pragma once
// A FIFO made at a path for the object's life, and a watchdog over the opening of it: should
// a reader of the FIFO still wait for a writer after kMarginSeconds, the watchdog opens it for
// writing and closes it again, which lets that reader go on, and Fired() tells the test so.
// A test that would otherwise hang for good fails instead.
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

class FifoWatchdog {
public:
    // Far beyond any opening that does not wait, however busy the machine.
    static constexpr int kMarginSeconds = 60;

    explicit FifoWatchdog(const QString& path);
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Whether the FIFO was made.
    bool Made() const { return made_; }
    // Stops watching; true when the watchdog had to let a waiting reader go.
    bool Fired();

private:
    void Watch();

    QString path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopped_ = false;
    bool fired_ = false;
    std::thread watcher_;
};
