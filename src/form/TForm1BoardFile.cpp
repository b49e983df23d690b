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
#include "streams/SafeFileStream.h"
#include "streams/TFileStream.h"
#include <QPointer>

void TForm1::Button1Click(QObject*) {
    SaveImageData(FFilePath);
}

void TForm1::Button2Click(QObject*) {
    LoadImageData(FFilePath);
}

// The records go to a new file that replaces the board file only once all are written, so
// a failed save leaves the former board. The item at each index is fetched anew after the
// messages handled in between; an index that became invalid fails the save.
void TForm1::SaveImageData(const QString& FileName) {
    const QPointer<TForm1> alive(this);
    SafeFileStream stream(FileName);
    ProgressIndicator progress(this);
    const int count = FImageDataList->Count();
    for (int i = 0; i < count; ++i) {
        ComponentStream::WriteComponent(stream, *FImageDataList->Items(i));
        progress.Update(QStringLiteral("保存中… %1 / %2").arg(i + 1).arg(count));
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
    {
        TFileStream stream(FileName, TFileStream::fmOpenRead);
        stream.SetPosition(0);
        if (stream.Size() > 0) {
            FreeAllImages();
            ProgressIndicator progress(this);
            // The following records are read and their pictures checked on other threads
            // while this one makes the items in order; it stops before the stream closes.
            RecordReadAhead records(stream);
            // The number of records is known only at the end: the note counts the items read
            // and tells how much of the file that was.
            for (int read = 1;; ++read) {
                auto item = std::make_unique<TImage>();
                ItemRecord record = records.Next();
                record.ApplyTo(*item);
                FImageDataList->Add(item.get());
                LoadedItems::Of(this).Watch(item.release());
                if (record.End() >= record.StreamSize()) {
                    break;
                }
                progress.Update(QStringLiteral("読込中… %1 件 (%2%)")
                                    .arg(read)
                                    .arg(record.End() * 100 / record.StreamSize()));
                Application->ProcessMessages();
                if (alive.isNull()) {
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
