#include "persistence/RecordReadAhead.h"
#include <QThread>
#include <algorithm>
#include <stdexcept>
#include <system_error>

RecordReadAhead::RecordReadAhead(TStream& stream, int workers, qint64 bytesAhead,
                                 const QRect& shown)
    : stream_(stream),
      maxWorkers_(size_t(std::max(1, workers > 0 ? workers : QThread::idealThreadCount()))),
      minRecordsAhead_(4 * maxWorkers_), bytesAheadBound_(bytesAhead), shown_(shown) {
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
    roomFreed_.notify_all();
    checkQueued_.notify_all();
    if (reader_.joinable()) {
        reader_.join();
    }
    // Only the reader starts workers, so the list is complete now.
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

ItemRecord RecordReadAhead::Next() {
    std::unique_lock lock(mutex_);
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
        // Work that no other thread has begun on the record wanted is done here rather than
        // waited for: its check, or its reading when the reader thread has not begun it.
        if (!slots_.empty() && !checks_.empty() && checks_.front() == slots_.front().get()) {
            CheckFirstQueued(lock);
        } else if (slots_.empty() && !reading_) {
            Slot* slot = ReadOne(lock);
            lock.unlock();
            Check(*slot);
            lock.lock();
            slot->ready = true;
        } else {
            recordReady_.wait(lock);
        }
    }
    const std::unique_ptr<Slot> slot = std::move(slots_.front());
    slots_.pop_front();
    bytesAhead_ -= slot->record.Bytes();
    const bool resume = HasRoomToResume();
    lock.unlock();
    if (resume) {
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

// Reads the next record with the lock released and appends it, not yet checked. Only one
// thread reads at a time, so the records are appended in stream order.
RecordReadAhead::Slot* RecordReadAhead::ReadOne(std::unique_lock<std::mutex>& lock) {
    reading_ = true;
    lock.unlock();
    std::unique_ptr<Slot> slot;
    std::exception_ptr failure;
    try {
        slot = std::make_unique<Slot>();
        slot->record = ItemRecord::Read(stream_);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    reading_ = false;
    recordReady_.notify_all();
    roomFreed_.notify_all();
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
    return slots_.back().get();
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
        if (slot->record.PictureBytes() >= kInlineCheckBytes && WorkerAvailable()) {
            checks_.push_back(slot);
            checkQueued_.notify_one();
        } else {
            lock.unlock();
            Check(*slot);
            lock.lock();
            slot->ready = true;
            recordReady_.notify_all();
        }
    }
}

// Called with the lock held. A worker that is starting counts as idle: it takes a check as
// soon as it runs.
bool RecordReadAhead::WorkerAvailable() {
    if (idleWorkers_ <= checks_.size() && workers_.size() < maxWorkers_) {
        try {
            workers_.emplace_back(&RecordReadAhead::RunWorker, this);
            ++idleWorkers_;
        } catch (const std::system_error&) {
            // The workers there are take the check; with none the reader does it.
        }
    }
    return !workers_.empty();
}

// Takes the first queued check and runs it with the lock released.
void RecordReadAhead::CheckFirstQueued(std::unique_lock<std::mutex>& lock) {
    Slot* slot = checks_.front();
    checks_.pop_front();
    lock.unlock();
    Check(*slot);
    lock.lock();
    slot->ready = true;
}

void RecordReadAhead::RunWorker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        checkQueued_.wait(lock, [this] { return stopping_ || !checks_.empty(); });
        if (stopping_) {
            return;
        }
        --idleWorkers_;
        CheckFirstQueued(lock);
        ++idleWorkers_;
        recordReady_.notify_all();
    }
}

// Runs with the lock released, by the one thread that took the slot's check.
void RecordReadAhead::Check(Slot& slot) const {
    slot.record.CheckPicture(slot.record.Meets(shown_));
}
