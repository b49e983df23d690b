#include "graphics/DecodeJob.h"
#include "graphics/PixelCache.h"
#include <QThread>
#include <algorithm>
#include <array>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The decoding workers, at most one per core, started as work comes and kept until the
// program ends. Jobs store into the pixel cache, so the cache is made first and outlives
// the pool; ending the pool drops the jobs not begun and waits for those running.
class DecodePool {
public:
    DecodePool()
        : cache_(PixelCache::Instance()),
          maxWorkers_(size_t(std::max(1, QThread::idealThreadCount()))) {}
    ~DecodePool() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    void Add(std::shared_ptr<DecodeJob> job, DecodeJob::Priority priority) {
        const std::lock_guard lock(mutex_);
        queues_[size_t(priority)].push_back(std::move(job));
        ++queuedCount_;
        // Each idle worker takes one queued job: more jobs than that need another worker.
        if (queuedCount_ > idle_ && workers_.size() < maxWorkers_) {
            ++idle_; // counted idle until it takes its first job
            try {
                workers_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                // No thread to be had: the workers there are take the job, or its wait runs it.
                --idle_;
            }
        }
        queued_.notify_one();
    }

    // Runs one job that a paint waits for and no worker has taken, if there is one.
    bool HelpWithPaintWork() {
        std::unique_lock lock(mutex_);
        auto& paint = queues_[size_t(DecodeJob::Priority::Paint)];
        if (paint.empty()) {
            return false;
        }
        const std::shared_ptr<DecodeJob> job = std::move(paint.front());
        paint.pop_front();
        --queuedCount_;
        lock.unlock();
        job->RunOnce();
        return true;
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return stopping_ || queuedCount_ > 0; });
            if (stopping_) {
                return;
            }
            auto queue = std::find_if(queues_.begin(), queues_.end(),
                                      [](const auto& jobs) { return !jobs.empty(); });
            const std::shared_ptr<DecodeJob> job = std::move(queue->front());
            queue->pop_front();
            --queuedCount_;
            --idle_;
            lock.unlock();
            job->RunOnce();
            lock.lock();
            ++idle_;
        }
    }

    PixelCache& cache_;
    const size_t maxWorkers_;
    std::mutex mutex_;
    std::condition_variable queued_;
    // One queue for each priority, the first taken first.
    std::array<std::deque<std::shared_ptr<DecodeJob>>, 3> queues_;
    size_t queuedCount_ = 0;
    std::vector<std::thread> workers_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

DecodePool& Pool() {
    static DecodePool pool;
    return pool;
}

} // namespace

std::shared_ptr<DecodeJob> DecodeJob::Start(std::function<QImage()> decode, Priority priority) {
    auto job = std::make_shared<DecodeJob>(std::move(decode));
    Queue(job, priority);
    return job;
}

void DecodeJob::Queue(std::shared_ptr<DecodeJob> job, Priority priority) {
    Pool().Add(std::move(job), priority);
}

bool DecodeJob::RunOnce() {
    if (claimed_.exchange(true)) {
        return false;
    }
    QImage result;
    // A failure on a worker would end the program: the decode then gives no pixels.
    try {
        result = decode_();
    } catch (...) {
        result = QImage();
    }
    decode_ = nullptr;
    const std::lock_guard lock(mutex_);
    result_ = std::move(result);
    done_ = true;
    finished_.notify_all();
    return true;
}

void DecodeJob::Cancel() {
    if (!claimed_.exchange(true)) {
        decode_ = nullptr;
        const std::lock_guard lock(mutex_);
        done_ = true;
        finished_.notify_all();
        return;
    }
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
}

// While a worker runs this job, the waiting thread takes up other work that paints wait for.
QImage DecodeJob::Wait(WhileWaiting whileWaiting) {
    RunOnce();
    while (whileWaiting == WhileWaiting::Help && !Done() && Pool().HelpWithPaintWork()) {
    }
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
    return result_;
}

bool DecodeJob::Done() const {
    const std::lock_guard lock(mutex_);
    return done_;
}
