/*
 * Ties one cache key to at most one current decode job. Starting a decode clears the old state,
 * reserves room under a fresh key, then builds a job that puts its image in the cache and reports
 * success through a shared flag. Find and Wait read that flag and drop the finished job before
 * looking in the cache, where the pixels may already have been given back.
 */
#include "graphics/DecodedPixels.h"
#include "graphics/PixelCache.h"

DecodedPixels& DecodedPixels::operator=(const DecodedPixels& other) {
    if (this != &other) {
        Clear();
    }
    return *this;
}

DecodedPixels::~DecodedPixels() {
    Clear();
}

quint64 DecodedPixels::Key() const {
    if (key_ == 0) {
        key_ = PixelCache::Instance().NewKey();
    }
    return key_;
}

QImage DecodedPixels::Find() const {
    if (key_ == 0 || (job_ && !job_->Done())) {
        return QImage();
    }
    // The job is done here, so Wait returns without blocking and also settles failed_.
    if (job_) {
        return Wait();
    }
    return PixelCache::Instance().Find(key_);
}

QImage DecodedPixels::Wait() const {
    if (job_) {
        job_->Wait();
        job_.reset();
        failed_ = !decodedSome_->load();
    }
    return key_ == 0 ? QImage() : PixelCache::Instance().Find(key_);
}

void DecodedPixels::Set(QImage image) {
    Clear();
    failed_ = image.isNull();
    PixelCache::Instance().Insert(Key(), std::move(image));
}

void DecodedPixels::Start(qint64 bytes, std::function<QImage()> decode,
                          DecodeJob::Priority priority) {
    Clear();
    PixelCache::Instance().Reserve(Key(), bytes);
    DecodeJob::Queue(Prepare(std::move(decode)), priority);
}

void DecodedPixels::StartOnWait(qint64 bytes, std::function<QImage()> decode) {
    Clear();
    PixelCache::Instance().Reserve(Key(), bytes);
    Prepare(std::move(decode));
}

bool DecodedPixels::StartWithinBudget(qint64 bytes, std::function<QImage()> decode) {
    Clear();
    // Clear has already run, so a refusal leaves neither the old pixels nor a pending job.
    if (!PixelCache::Instance().ReserveWithinBudget(Key(), bytes)) {
        return false;
    }
    DecodeJob::Queue(Prepare(std::move(decode)), DecodeJob::Priority::Background);
    return true;
}

std::shared_ptr<DecodeJob> DecodedPixels::Prepare(std::function<QImage()> decode) {
    // The reservation under this key must exist before the job runs, or Insert drops the image.
    // The job does not capture this, so it may outlive the object, and a fresh flag per decode
    // keeps an abandoned one from changing the next result.
    const quint64 key = Key();
    failed_ = false;
    decodedSome_ = std::make_shared<std::atomic<bool>>(false);
    // The worker stores the pixels itself; the cache drops them when the key was removed,
    // because the picture went away or was loaded anew meanwhile.
    job_ =
        std::make_shared<DecodeJob>([key, decodedSome = decodedSome_, decode = std::move(decode)] {
            QImage image = decode();
            // Tested before the move below empties image.
            decodedSome->store(!image.isNull());
            PixelCache::Instance().Insert(key, std::move(image), true);
            return QImage();
        });
    return job_;
}

QImage DecodedPixels::DecodeNow(qint64 bytes, std::function<QImage()> decode) {
    Start(bytes, std::move(decode), DecodeJob::Priority::Paint);
    return Wait();
}

void DecodedPixels::Clear() {
    job_.reset();
    failed_ = false;
    if (key_ != 0) {
        PixelCache::Instance().Remove(key_);
        key_ = 0; // a decode still running must not fill a later reservation
    }
}
