#include "persistence/RecordReadAhead.h"
#include "graphics/DecodeJob.h"
#include "persistence/TReader.h"
#include "streams/TStream.h"
#include <QThread>
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <system_error>

// The stream as the reading thread reads it: a read fails once the read-ahead is being
// destroyed, so that a long record is not read to its end for nothing, and the read-ahead
// hears when the record being read becomes long. Only the thread reading uses it.
class RecordReadAhead::Source : public TStream {
public:
    Source(RecordReadAhead& owner, TStream& stream) : owner_(owner), stream_(stream) {}

    void BeginRecord() {
        start_ = stream_.Position();
        long_ = false;
    }
    qint64 Read(void* buffer, qint64 count) override {
        if (owner_.stopReading_.load(std::memory_order_relaxed)) {
            TReader::ThrowReadError();
        }
        const qint64 n = stream_.Read(buffer, count);
        owner_.readTo_.store(stream_.Position(), std::memory_order_relaxed);
        if (!long_ && stream_.Position() - start_ >= kLongRecordBytes) {
            long_ = true;
            owner_.NoteLongRead();
        }
        return n;
    }
    qint64 Write(const void* buffer, qint64 count) override { return stream_.Write(buffer, count); }
    qint64 Position() const override { return stream_.Position(); }
    void SetPosition(qint64 position) override { stream_.SetPosition(position); }
    qint64 Size() const override { return stream_.Size(); }

private:
    RecordReadAhead& owner_;
    TStream& stream_;
    qint64 start_ = 0;
    bool long_ = false;
};

RecordReadAhead::RecordReadAhead(TStream& stream, int workers, qint64 bytesAhead,
                                 const QRect& shown, std::function<void()> wake)
    : source_(std::make_unique<Source>(*this, stream)),
      maxChecks_(size_t(std::max(1, workers > 0 ? workers : QThread::idealThreadCount()))),
      minRecordsAhead_(4 * maxChecks_), bytesAheadBound_(bytesAhead), shown_(shown),
      wake_(std::move(wake)) {
    try {
        reader_ = std::thread(&RecordReadAhead::ReadRecords, this);
    } catch (const std::system_error&) {
        // No thread to be had: Next reads each record itself.
    }
}

RecordReadAhead::~RecordReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopReading_ = true;
    roomFreed_.notify_all();
    if (reader_.joinable()) {
        reader_.join();
    }
    // Only the reader and finishing jobs queue jobs, and neither does once stopping.
    std::vector<std::shared_ptr<DecodeJob>> jobs;
    {
        const std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    for (const std::shared_ptr<DecodeJob>& job : jobs) {
        job->Cancel();
    }
}

ItemRecord RecordReadAhead::Next() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (std::optional<ItemRecord> record = Take(lock)) {
            return std::move(*record);
        }
        const quint64 seen = changes_;
        changed_.wait(lock, [this, seen] { return changes_ != seen; });
    }
}

std::optional<ItemRecord> RecordReadAhead::TryNext() {
    std::unique_lock lock(mutex_);
    std::optional<ItemRecord> record = Take(lock);
    if (!record) {
        waiting_ = true;
        seenChanges_ = changes_;
    }
    return record;
}

bool RecordReadAhead::NextIsLong() {
    const std::lock_guard lock(mutex_);
    if (!slots_.empty()) {
        return slots_.front()->record.Bytes() >= kLongRecordBytes;
    }
    return reading_ && readingLong_;
}

void RecordReadAhead::WaitForChange() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return changes_ != seenChanges_; });
}

// Hands the first record over once it is checked. Work on it that no other thread has
// begun is done here rather than waited for: its check, or its reading when there is no
// reader thread. Returns nothing, with the lock held, when only another thread can go on.
std::optional<ItemRecord> RecordReadAhead::Take(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (!slots_.empty() && slots_.front()->ready) {
            break;
        }
        if (slots_.empty() && readerDone_) {
            if (readerFailure_ != nullptr) {
                std::rethrow_exception(readerFailure_);
            }
            throw std::logic_error("no record follows the last one");
        }
        if (!slots_.empty() && !checks_.empty() && checks_.front() == slots_.front().get()) {
            CheckFirstQueued(lock);
        } else if (slots_.empty() && !reading_ && !reader_.joinable()) {
            Slot* slot = ReadOne(lock);
            if (slot != nullptr && !slot->ready) {
                lock.unlock();
                Check(*slot);
                lock.lock();
                slot->ready = true;
            }
        } else {
            return std::nullopt;
        }
    }
    const std::unique_ptr<Slot> slot = std::move(slots_.front());
    slots_.pop_front();
    bytesAhead_ -= slot->record.Bytes();
    Q_ASSERT(bytesAhead_ == BytesOfSlots());
    if (HasRoomToResume()) {
        roomFreed_.notify_one();
    }
    return std::move(slot->record);
}

// Once the read-ahead is full, the reader goes on only when half of it has been taken, so
// that a long load of small records does not wake it for every record.
bool RecordReadAhead::HasRoomToResume() const {
    if (slots_.empty()) {
        return true;
    }
    if (slots_.size() > kMaxRecordsAhead / 2) {
        return false;
    }
    return slots_.size() < std::max<size_t>(1, minRecordsAhead_ / 2) ||
           bytesAhead_ < bytesAheadBound_ / 2;
}

bool RecordReadAhead::HasRoom() const {
    if (slots_.empty()) {
        return true;
    }
    if (slots_.size() >= kMaxRecordsAhead) {
        return false;
    }
    return slots_.size() < minRecordsAhead_ || bytesAhead_ < bytesAheadBound_;
}

qint64 RecordReadAhead::BytesOfSlots() const {
    return std::accumulate(slots_.begin(), slots_.end(), qint64(0),
                           [](qint64 sum, const auto& slot) { return sum + slot->record.Bytes(); });
}

// Reads the next record with the lock released and appends it, not yet checked; nothing
// when the reading failed. Only one thread reads at a time, so the records are appended in
// stream order.
RecordReadAhead::Slot* RecordReadAhead::ReadOne(std::unique_lock<std::mutex>& lock) {
    reading_ = true;
    readingLong_ = false;
    lock.unlock();
    std::unique_ptr<Slot> slot;
    std::exception_ptr failure;
    try {
        slot = std::make_unique<Slot>();
        source_->BeginRecord();
        slot->record = ItemRecord::Read(*source_);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    reading_ = false;
    readingLong_ = false;
    roomFreed_.notify_all();
    NoteChange();
    if (failure != nullptr) {
        readerFailure_ = failure;
        readerDone_ = true;
        return nullptr;
    }
    const ItemRecord& record = slot->record;
    readerDone_ = record.Failed() || record.End() >= record.StreamSize();
    bytesAhead_ += record.Bytes();
    slot->ready = record.PictureBytes() == 0;
    slots_.push_back(std::move(slot));
    Q_ASSERT(bytesAhead_ == BytesOfSlots());
    return slots_.back().get();
}

void RecordReadAhead::NoteLongRead() {
    const std::lock_guard lock(mutex_);
    readingLong_ = true;
    NoteChange();
}

void RecordReadAhead::ReadRecords() {
    std::unique_lock lock(mutex_);
    for (bool full = false;;) {
        roomFreed_.wait(lock, [this, full] {
            return stopping_ || readerDone_ ||
                   (!reading_ && (full ? HasRoomToResume() : HasRoom()));
        });
        if (stopping_ || readerDone_) {
            return;
        }
        Slot* slot = ReadOne(lock);
        full = !HasRoom();
        if (slot == nullptr || slot->ready) {
            continue;
        }
        if (slot->record.PictureBytes() >= kInlineCheckBytes) {
            checks_.push_back(slot);
            StartJobs();
        } else {
            lock.unlock();
            Check(*slot);
            lock.lock();
            slot->ready = true;
            NoteChange();
        }
    }
}

// Called with the lock held. Queues one job for each check waiting that no queued job will
// take, as long as fewer than maxChecks_ are queued or running. A job takes the first check
// waiting when it begins, whichever that is then.
void RecordReadAhead::StartJobs() {
    if (stopping_) {
        return;
    }
    std::erase_if(jobs_, [](const std::shared_ptr<DecodeJob>& job) { return job->Done(); });
    while (checks_.size() > jobsQueued_ && jobsQueued_ + jobsRunning_ < maxChecks_) {
        auto job = std::make_shared<DecodeJob>([this] {
            RunJob();
            return QImage();
        });
        jobs_.push_back(job);
        ++jobsQueued_;
        DecodeJob::Queue(std::move(job), DecodeJob::Priority::Load);
    }
}

void RecordReadAhead::RunJob() {
    std::unique_lock lock(mutex_);
    --jobsQueued_;
    // The thread that takes the records may have done the check itself.
    if (checks_.empty()) {
        return;
    }
    ++jobsRunning_;
    CheckFirstQueued(lock);
    --jobsRunning_;
    StartJobs();
}

// Takes the first queued check and runs it with the lock released.
void RecordReadAhead::CheckFirstQueued(std::unique_lock<std::mutex>& lock) {
    Slot* slot = checks_.front();
    checks_.pop_front();
    lock.unlock();
    Check(*slot);
    lock.lock();
    slot->ready = true;
    NoteChange();
}

// Runs with the lock released, by the one thread that took the slot's check.
void RecordReadAhead::Check(Slot& slot) const {
    slot.record.CheckPicture(slot.record.Meets(shown_));
}

// Called with the lock held.
void RecordReadAhead::NoteChange() {
    ++changes_;
    changed_.notify_all();
    if (waiting_ && wake_) {
        waiting_ = false;
        wake_();
    }
}
