#pragma once
// Reads the records of a board file ahead of the thread that turns them into items. A
// reader thread reads the records in order from the open stream; the checks of their
// picture blocks go to the program's decoding pool (DecodeJob) as jobs, at most one per
// worker at once, in record order; small blocks the reader checks itself. The records are
// handed over in stream order, each with its picture checked: Next waits for the one it
// hands over, TryNext hands it over only when that needs no wait for another thread. A
// check of that record that no worker has begun either of them does itself.
// Reading stops after the first record that fails or that reaches the stream's end. The
// records waiting to be handed over take at most kReadAheadBytes, or four records per
// worker where those take more, and never more than kMaxRecordsAhead records; once full,
// reading goes on when half of that has been taken.
// While the read-ahead lives, the stream is read only through it, one thread at a time.
// Destroying it stops the reader, also within a record, drops the checks not begun, waits
// for those running, and drops whatever was read ahead.
// No thread touches an item or a widget: the caller applies each record on its own thread.
// The pictures of records whose items meet the shown part of the board keep the pixels their
// check decodes, where the pixel budget has free room, so that the first paint need not
// decode them again.
#include "persistence/ItemRecord.h"
#include <QRect>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class DecodeJob;
class TStream;

class RecordReadAhead {
public:
    static constexpr qint64 kReadAheadBytes = qint64(256) << 20;
    static constexpr size_t kMaxRecordsAhead = 4096;
    // Picture blocks below this size are decoded by the reader thread itself.
    static constexpr qint64 kInlineCheckBytes = 16 << 10;
    // A record that takes this many bytes of the stream, or whose reading has reached as
    // many, is long (NextIsLong).
    static constexpr qint64 kLongRecordBytes = 1 << 20;

    // Starts reading at the stream's position, with the given number of checks at once (0:
    // one per core) and bound on the bytes read ahead. shown: the part of the board in
    // view. wake, when given, is called on any thread once TryNext, having found nothing to
    // hand over, may find something (or NextIsLong changes); it must not call back in.
    explicit RecordReadAhead(TStream& stream, int workers = 0, qint64 bytesAhead = kReadAheadBytes,
                             const QRect& shown = QRect(), std::function<void()> wake = {});
    ~RecordReadAhead();
    RecordReadAhead(const RecordReadAhead&) = delete;
    RecordReadAhead& operator=(const RecordReadAhead&) = delete;

    // The next record in stream order, with its picture checked. Neither Next nor TryNext
    // may be called again after a record that failed or that reached the stream's end.
    ItemRecord Next();
    // The same, when that needs no wait for another thread; otherwise nothing.
    std::optional<ItemRecord> TryNext();
    // Whether the record to be handed over next is long.
    bool NextIsLong();
    // Waits until what TryNext and NextIsLong tell may have changed since the last TryNext.
    void WaitForChange();
    // How far the stream has been read, for telling the progress; any thread may ask.
    qint64 ReadTo() const { return readTo_.load(std::memory_order_relaxed); }

private:
    class Source;
    struct Slot {
        ItemRecord record;
        bool ready = false; // checked: the caller may take it
    };

    std::optional<ItemRecord> Take(std::unique_lock<std::mutex>& lock);
    void ReadRecords();
    Slot* ReadOne(std::unique_lock<std::mutex>& lock);
    void NoteLongRead();
    bool HasRoom() const;
    bool HasRoomToResume() const;
    void QueueCheck(Slot* slot);
    void StartJobs();
    void RunJob();
    void CheckFirstQueued(std::unique_lock<std::mutex>& lock);
    void Check(Slot& slot) const;
    void NoteChange();
    qint64 BytesOfSlots() const;

    std::unique_ptr<Source> source_; // the stream as the records are read from it
    const size_t maxChecks_;
    const size_t minRecordsAhead_;
    const qint64 bytesAheadBound_;
    const QRect shown_;
    const std::function<void()> wake_;

    std::mutex mutex_;
    std::condition_variable roomFreed_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Slot>> slots_; // read, not yet handed over, in order
    std::deque<Slot*> checks_;                // slots whose check no thread has begun, in order
    std::vector<std::shared_ptr<DecodeJob>> jobs_; // queued on the pool, not known to be done
    size_t jobsQueued_ = 0;                        // of those, not begun yet
    size_t jobsRunning_ = 0;
    qint64 bytesAhead_ = 0;    // the bytes the slots' records take in the stream
    bool reading_ = false;     // a thread is reading the stream
    bool readingLong_ = false; // the record being read is long
    bool readerDone_ = false;  // the last record is read
    bool stopping_ = false;
    bool waiting_ = false;    // TryNext found nothing, and wake is not called since
    quint64 changes_ = 0;     // counts what TryNext, NextIsLong and Next look at changing
    quint64 seenChanges_ = 0; // the count at the last TryNext
    std::atomic<bool> stopReading_ = false;
    std::atomic<qint64> readTo_ = 0;
    std::exception_ptr readerFailure_;

    std::thread reader_;
};
