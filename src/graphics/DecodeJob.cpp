#include "graphics/DecodeJob.h"
#include "graphics/PixelCache.h"
#include <QThread>
#include <QThreadPool>

namespace {

// The decoding workers, one per core. Jobs store into the pixel cache, so the cache is made
// first and so outlives the pool, whose destruction waits for the jobs still running.
struct DecodePool {
    DecodePool() : cache(PixelCache::Instance()) {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    }
    PixelCache& cache;
    QThreadPool pool;
};

QThreadPool& Pool() {
    static DecodePool decodePool;
    return decodePool.pool;
}

} // namespace

std::shared_ptr<DecodeJob> DecodeJob::Start(std::function<QImage()> decode, Priority priority) {
    auto job = std::make_shared<DecodeJob>(std::move(decode));
    Pool().start([job] { job->RunOnce(); }, priority == Priority::Paint ? 1 : 0);
    return job;
}

void DecodeJob::RunOnce() {
    if (claimed_.exchange(true)) {
        return;
    }
    QImage result = decode_();
    decode_ = nullptr;
    const std::lock_guard lock(mutex_);
    result_ = std::move(result);
    done_ = true;
    finished_.notify_all();
}

QImage DecodeJob::Wait() {
    RunOnce();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
    return result_;
}

bool DecodeJob::Done() const {
    const std::lock_guard lock(mutex_);
    return done_;
}
