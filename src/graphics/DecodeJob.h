#pragma once
// One picture decode run on the decoding pool, the program's one pool of worker threads (at
// most one per core, with work a paint waits for taken first, then the checks of a load,
// then background work): it touches nothing but what its function captured. Whoever needs the
// result waits for it; a job no worker has taken up yet runs on the waiting thread instead, so a
// wait never queues behind other work. Results reach the GUI thread only through Wait.
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class DecodeJob {
public:
    // Work a paint waits for runs first, then the pictures a load checks, in the order
    // queued, then background work.
    enum class Priority { Paint, Load, Background };

    static std::shared_ptr<DecodeJob> Start(std::function<QImage()> decode, Priority priority);
    // Queues a job made but not started yet: the start in two steps, for work whose order
    // in the queue is chosen after it is made. Until then only a wait runs it.
    static void Queue(std::shared_ptr<DecodeJob> job, Priority priority);

    explicit DecodeJob(std::function<QImage()> decode) : decode_(std::move(decode)) {}

    // The function's result, once it has run here or on a worker. While a worker runs it,
    // the waiting thread takes up queued paint work, unless it is a job itself waiting for
    // another (helping): the work taken up might wait for a job lower on its stack.
    enum class WhileWaiting { Help, Block };
    QImage Wait(WhileWaiting whileWaiting = WhileWaiting::Help);
    bool Done() const;

    // Runs the function unless another thread has taken it up; whether it ran here.
    bool RunOnce();
    // Drops the function unless another thread has taken it up; then waits until it is
    // not running. Wait then gives no pixels.
    void Cancel();

private:
    std::function<QImage()> decode_;
    std::atomic<bool> claimed_ = false;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    QImage result_;
};
