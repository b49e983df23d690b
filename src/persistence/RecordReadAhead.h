#pragma once
// Reads the records of a board file ahead of the thread that turns them into items. A
// reader thread reads the records in order from the open stream, and a pool of worker
// threads (one per core, started as work comes) decodes their picture blocks; small
// blocks the reader decodes itself. Next hands the records over in stream order, each
// with its picture checked, and waits only for the one it hands over; work on that one
// that no other thread has begun (its reading or its check) it does itself.
// Reading stops after the first record that fails or that reaches the stream's end. The
// records waiting to be handed over take at most kReadAheadBytes, or four records per
// worker where those take more, and never more than kMaxRecordsAhead records; once full,
// reading goes on when half of that has been taken.
// While the read-ahead lives, the stream is read only through it, one thread at a time.
// Destroying it stops both the reader and the workers, and drops whatever was read ahead.
// No thread touches an item or a widget: the caller applies each record on its own thread.
// The pictures of records whose items meet the shown part of the board keep the pixels their
// check decodes, where the pixel budget has free room, so that the first paint need not
// decode them again.
#include "persistence/ItemRecord.h"
#include <QRect>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TStream;

class RecordReadAhead {
public:
    static constexpr qint64 kReadAheadBytes = qint64(256) << 20;
    static constexpr size_t kMaxRecordsAhead = 4096;
    // Picture blocks below this size are decoded by the reader thread itself.
    static constexpr qint64 kInlineCheckBytes = 16 << 10;

    // Starts reading at the stream's position, with the given number of workers (0: one
    // per core) and bound on the bytes read ahead. shown: the part of the board in view.
    explicit RecordReadAhead(TStream& stream, int workers = 0, qint64 bytesAhead = kReadAheadBytes,
                             const QRect& shown = QRect());
    ~RecordReadAhead();
    RecordReadAhead(const RecordReadAhead&) = delete;
    RecordReadAhead& operator=(const RecordReadAhead&) = delete;

    // The next record in stream order, with its picture checked. Must not be called again
    // after a record that failed or that reached the stream's end.
    ItemRecord Next();

private:
    struct Slot {
        ItemRecord record;
        bool ready = false; // checked: the caller may take it
    };

    void ReadRecords();
    Slot* ReadOne(std::unique_lock<std::mutex>& lock);
    bool HasRoom() const;
    bool HasRoomToResume() const;
    bool WorkerAvailable();
    void RunWorker();
    void CheckFirstQueued(std::unique_lock<std::mutex>& lock);
    void Check(Slot& slot) const;

    TStream& stream_;
    const size_t maxWorkers_;
    const size_t minRecordsAhead_;
    const qint64 bytesAheadBound_;
    const QRect shown_;

    std::mutex mutex_;
    std::condition_variable roomFreed_;
    std::condition_variable checkQueued_;
    std::condition_variable recordReady_;
    std::deque<std::unique_ptr<Slot>> slots_; // read, not yet handed over, in order
    std::deque<Slot*> checks_;                // slots waiting for a worker, in order
    qint64 bytesAhead_ = 0;
    size_t idleWorkers_ = 0;
    bool reading_ = false;    // a thread is reading the stream
    bool readerDone_ = false; // the last record is read
    bool stopping_ = false;
    std::exception_ptr readerFailure_;

    std::vector<std::thread> workers_;
    std::thread reader_;
};
