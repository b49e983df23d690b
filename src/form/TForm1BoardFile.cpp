// Saving every picture item to the board file and loading the board back from it.
#include "base/Paths.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/ProgressIndicator.h"
#include "controls/TApplication.h"
#include "form/LoadedItems.h"
#include "form/TForm1.h"
#include "persistence/ComponentStream.h"
#include "persistence/ItemRecord.h"
#include "persistence/RecordReadAhead.h"
#include "streams/CountingStream.h"
#include "streams/SafeFileStream.h"
#include "streams/TFileStream.h"
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <optional>

void TForm1::Button1Click(QObject*) {
    SaveImageData(FFilePath);
}

void TForm1::Button2Click(QObject*) {
    LoadImageData(FFilePath);
}

namespace {

// The bytes the records of the listed items take, found without writing them.
qint64 RecordsSize(const TList<TImage>& items) {
    CountingStream counter;
    for (int i = 0; i < items.Count(); ++i) {
        ComponentStream::WriteComponent(counter, *items.Items(i));
    }
    return counter.Size();
}

// The progress note is told anew at most this often: setting its text lays it out and
// repaints it, which would otherwise cost more than a small record.
constexpr qint64 kNoteIntervalMs = 50;

// Tells whether the note is due, and starts the next interval when it is.
bool NoteDue(QElapsedTimer& sinceNote) {
    if (sinceNote.isValid() && sinceNote.elapsed() < kNoteIntervalMs) {
        return false;
    }
    sinceNote.start();
    return true;
}

// Notes a close of the window, which ends the program, while a load runs.
class CloseWatch : public QObject {
public:
    explicit CloseWatch(QObject* window) : window_(window) { window->installEventFilter(this); }
    ~CloseWatch() override {
        if (!window_.isNull()) {
            window_->removeEventFilter(this);
        }
    }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    bool Closed() const { return closed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        closed_ = closed_ || (watched == window_ && event->type() == QEvent::Close);
        return false;
    }

private:
    QPointer<QObject> window_;
    bool closed_ = false;
};

} // namespace

// The records go to a new file that replaces the board file only once all are written, so
// a failed save leaves the former board. Their room on the disk is taken first, so that a
// full disk fails the save before it touches the board file, also where the records must
// be written into the board file itself. The item at each index is fetched anew after the
// messages handled in between; an index that became invalid fails the save.
void TForm1::SaveImageData(const QString& FileName) {
    const QPointer<TForm1> alive(this);
    SafeFileStream stream(FileName);
    stream.Reserve(RecordsSize(*FImageDataList));
    ProgressIndicator progress(this);
    QElapsedTimer sinceNote;
    const int count = FImageDataList->Count();
    for (int i = 0; i < count; ++i) {
        ComponentStream::WriteComponent(stream, *FImageDataList->Items(i));
        if (NoteDue(sinceNote)) {
            progress.Update(QStringLiteral("保存中… %1 / %2").arg(i + 1).arg(count));
        }
        Application->ProcessMessages();
        if (alive.isNull()) {
            return;
        }
    }
    stream.Commit();
}

void TForm1::LoadImageData(const QString& FileName) {
    CancelDrag();
    if (!FileExists(FileName)) {
        return;
    }
    const QPointer<TForm1> alive(this);
    const CloseWatch closing(this);
    {
        TFileStream stream(FileName, TFileStream::fmOpenRead);
        stream.SetPosition(0);
        if (stream.Size() > 0) {
            FreeAllImages();
            ProgressIndicator progress(this);
            QElapsedTimer sinceNote;
            LoadedItems& loaded = LoadedItems::Of(this);
            // The following records are read and their pictures checked on other threads
            // while this one makes the items in order; it stops before the stream closes.
            // Pictures of items on the board in view keep their checked pixels; a window
            // not shown has none in view.
            const qint64 size = stream.Size();
            const QRect shown = Panel1->isVisible() ? Panel1->BoardRectOf(Panel1->rect()) : QRect();
            QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
            // On the heap: the pool's workers, which outlive it, reach into it, and a frame's
            // stack is reused with what other threads did there still in ThreadSanitizer's view.
            const auto readAhead =
                std::make_unique<RecordReadAhead>(stream, 0, RecordReadAhead::kReadAheadBytes,
                                                  shown, [dispatcher] { dispatcher->wakeUp(); });
            RecordReadAhead& records = *readAhead;
            // The number of records is known only at the end: the note counts the items read
            // and tells how much of the file that was. The timer wakes a wait for a record
            // now and then, for the note to follow the reader.
            QTimer noteTimer;
            for (int read = 1;; ++read) {
                // While the next record is being read or checked, the window goes on handling
                // messages, as it does between records; before the first record it does so
                // only when that is a long one. A closed window ends the program: the rest of
                // the file is not read, and the items read so far stay off the board.
                std::optional<ItemRecord> next = records.TryNext();
                while (!next) {
                    if (read == 1 && !records.NextIsLong()) {
                        records.WaitForChange();
                    } else {
                        if (!noteTimer.isActive()) {
                            noteTimer.start(int(kNoteIntervalMs));
                        }
                        Application->HandleMessage();
                        if (alive.isNull() || closing.Closed()) {
                            return;
                        }
                        if (NoteDue(sinceNote)) {
                            progress.Update(QStringLiteral("読込中… %1 件 (%2%)")
                                                .arg(read - 1)
                                                .arg(records.ReadTo() * 100 / size));
                        }
                    }
                    next = records.TryNext();
                }
                noteTimer.stop();
                ItemRecord record = std::move(*next);
                auto item = std::make_unique<TImage>();
                record.ApplyTo(*item);
                FImageDataList->Add(item.get());
                loaded.Watch(item.release());
                if (record.End() >= record.StreamSize()) {
                    break;
                }
                if (NoteDue(sinceNote)) {
                    progress.Update(QStringLiteral("読込中… %1 件 (%2%)")
                                        .arg(read)
                                        .arg(record.End() * 100 / record.StreamSize()));
                }
                Application->ProcessMessages();
                // A closed window ends the program: the rest of the file is not read, and
                // the items read so far stay off the board.
                if (alive.isNull() || closing.Closed()) {
                    return;
                }
            }
        }
    }
    for (int i = 0; i < FImageDataList->Count(); ++i) {
        TImage* item = FImageDataList->Items(i);
        item->SetParent(Panel1);
        item->OnMouseMove = BoundMouseMove();
        item->OnMouseDown = BoundMouseDown();
        item->OnMouseUp = BoundMouseUp();
    }
}
