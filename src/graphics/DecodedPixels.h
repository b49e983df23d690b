#pragma once
// The decoded pixels of one picture as its picture holds them: in the pixel cache under a
// key of its own, so they may be given back at any time, and possibly still being decoded
// on a worker. A copy holds nothing: a copied picture decodes its own pixels when drawn.
// Used from the thread that owns the picture; only the decode itself runs elsewhere.
#include "graphics/DecodeJob.h"
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>

class DecodedPixels {
public:
    DecodedPixels() = default;
    DecodedPixels(const DecodedPixels&) {}
    DecodedPixels& operator=(const DecodedPixels& other);
    ~DecodedPixels();

    // The pixels held now, without waiting for a decode in progress; null when none are.
    QImage Find() const;
    // The pixels once a decode in progress has ended; null when none are held.
    QImage Wait() const;
    bool Pending() const { return job_ != nullptr; }
    // Whether the last decode gave no pixels (their memory could not be had).
    bool Failed() const { return failed_; }

    // Hands over pixels decoded elsewhere.
    void Set(QImage image);
    // Reserves bytes in the cache at once and runs decode on the pool; Wait collects it.
    void Start(qint64 bytes, std::function<QImage()> decode, DecodeJob::Priority priority);
    // Reserves bytes at once and leaves decode to the first thread that waits for the
    // pixels: for a decode that only gathers the work of jobs of its own on the pool.
    void StartOnWait(qint64 bytes, std::function<QImage()> decode);
    // Start for work that may wait: false, and nothing started, when the decodes already
    // reserved leave no room for it in the budget.
    bool StartWithinBudget(qint64 bytes, std::function<QImage()> decode);
    // Decodes on this thread (through the pool's bookkeeping) and returns the pixels.
    QImage DecodeNow(qint64 bytes, std::function<QImage()> decode);
    // Forgets pixels, reservation and decode.
    void Clear();

private:
    // Makes the job that stores decode's pixels in the cache.
    std::shared_ptr<DecodeJob> Prepare(std::function<QImage()> decode);
    quint64 Key() const;

    mutable quint64 key_ = 0;
    mutable std::shared_ptr<DecodeJob> job_;
    mutable bool failed_ = false;
    std::shared_ptr<std::atomic<bool>> decodedSome_;
};
