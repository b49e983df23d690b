#include "persistence/RecordReadAhead.h"
#include <QThread>
#include <algorithm>
#include <stdexcept>
#include <system_error>

RecordReadAhead::RecordReadAhead(TStream& stream, int workers, qint64 bytesAhead)
    : stream_(stream),
      maxWorkers_(size_t(std::max(1, workers > 0 ? workers : QThread::idealThreadCount()))),
      minRecordsAhead_(4 * maxWorkers_), bytesAheadBound_(bytesAhead) {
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

ItemRecord RecordReadAhead::ReadHere() {
    ItemRecord record = ItemRecord::Read(stream_);
    record.CheckPicture();
    return record;
}

ItemRecord RecordReadAhead::Next() {
    if (!reader_.joinable()) {
        return ReadHere();
    }
    std::unique_lock lock(mutex_);
    recordReady_.wait(lock, [this] {
        return (!slots_.empty() && slots_.front()->ready) || (slots_.empty() && readerDone_);
    });
    if (slots_.empty()) {
        if (readerFailure_ != nullptr) {
            std::rethrow_exception(readerFailure_);
        }
        throw std::logic_error("no record follows the last one");
    }
    const std::unique_ptr<Slot> slot = std::move(slots_.front());
    slots_.pop_front();
    bytesAhead_ -= slot->record.Bytes();
    lock.unlock();
    roomFreed_.notify_one();
    return std::move(slot->record);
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

// False when the read-ahead is being destroyed.
bool RecordReadAhead::WaitForRoom() {
    std::unique_lock lock(mutex_);
    roomFreed_.wait(lock, [this] { return stopping_ || HasRoom(); });
    return !stopping_;
}

void RecordReadAhead::ReadRecords() {
    try {
        for (bool last = false; !last && WaitForRoom();) {
            auto slot = std::make_unique<Slot>();
            slot->record = ItemRecord::Read(stream_);
            last = slot->record.Failed() || slot->record.End() >= slot->record.StreamSize();
            const bool checkAhead =
                slot->record.PictureBytes() >= kInlineCheckBytes && WorkerAvailable();
            if (!checkAhead) {
                slot->record.CheckPicture();
                slot->ready = true;
            }
            Publish(std::move(slot), checkAhead, last);
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        readerFailure_ = std::current_exception();
        readerDone_ = true;
        recordReady_.notify_one();
    }
}

bool RecordReadAhead::WorkerAvailable() {
    const std::lock_guard lock(mutex_);
    if (idleWorkers_ <= checks_.size() && workers_.size() < maxWorkers_) {
        try {
            workers_.emplace_back(&RecordReadAhead::RunWorker, this);
        } catch (const std::system_error&) {
            // The workers there are take the check; with none the reader does it.
        }
    }
    return !workers_.empty();
}

void RecordReadAhead::Publish(std::unique_ptr<Slot> slot, bool checkAhead, bool last) {
    const std::lock_guard lock(mutex_);
    bytesAhead_ += slot->record.Bytes();
    if (checkAhead) {
        checks_.push_back(slot.get());
        checkQueued_.notify_one();
    } else {
        recordReady_.notify_one();
    }
    slots_.push_back(std::move(slot));
    readerDone_ = last;
}

void RecordReadAhead::RunWorker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        checkQueued_.wait(lock, [this] { return stopping_ || !checks_.empty(); });
        --idleWorkers_;
        if (stopping_) {
            return;
        }
        Slot* slot = checks_.front();
        checks_.pop_front();
        lock.unlock();
        slot->record.CheckPicture();
        lock.lock();
        slot->ready = true;
        recordReady_.notify_one();
    }
}
