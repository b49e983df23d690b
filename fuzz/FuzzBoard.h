#pragma once
// A whole board file taken the whole way a board takes it: records read into fresh picture
// items until the end, as a load reads them, each item drawn as the board draws it, then
// written as a save writes it and read back. A record's failure passes out. What the
// program must never do throws std::logic_error: a record that takes no bytes (a load
// would loop for ever), a written record that does not read back, or one that reads back
// as another item. Shared by the board-file fuzz target and the unit test that replays
// its seeds.
#include "FuzzDraw.h"
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "persistence/ComponentStream.h"
#include "persistence/ItemRecord.h"
#include "streams/TMemoryStream.h"
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <stdexcept>
#include <string>

// The picture block as a save writes it: class name and data.
inline QByteArray FuzzPictureBlock(const TImage& item) {
    TMemoryStream stream;
    item.Picture().WriteDataBlock(stream);
    return stream.Bytes();
}

// Whether read took the size automatic sizing gives its picture. A record may store a size
// after the picture that overrides it; written back, the size comes before the picture,
// which then sizes the item again, as the format's order of properties has it.
inline bool FuzzAutoSized(const TImage& read) {
    const int w = read.Picture().Width(), h = read.Picture().Height();
    return read.AutoSize() && w > 0 && h > 0 && read.Width() == w && read.Height() == h;
}

// The item's stored state, as far as a board file keeps it; sizes may differ only where
// automatic sizing sets them (FuzzAutoSized).
inline bool FuzzSameItem(const TImage& a, const TImage& b) {
    const bool sameSize = a.Width() == b.Width() && a.Height() == b.Height();
    return a.objectName() == b.objectName() && a.Left() == b.Left() && a.Top() == b.Top() &&
           (sameSize || FuzzAutoSized(b)) && a.Transparent() == b.Transparent() &&
           a.AutoSize() == b.AutoSize() && a.Stretch() == b.Stretch() && a.Center() == b.Center() &&
           a.Proportional() == b.Proportional() && a.Visible() == b.Visible() &&
           a.StoredProperties == b.StoredProperties && FuzzPictureBlock(a) == FuzzPictureBlock(b);
}

// One record read into an item as a load reads it: apart from the item, its picture checked,
// then applied.
inline void FuzzReadRecord(TMemoryStream& stream, TImage& item) {
    ItemRecord record = ItemRecord::Read(stream);
    record.CheckPicture();
    record.ApplyTo(item);
}

inline QByteArray FuzzWriteRecord(const TImage& item) {
    TMemoryStream stream;
    ComponentStream::WriteComponent(stream, item);
    return stream.Bytes();
}

// Draws the item onto a small picture clipped to it, as the board draws its items.
inline void FuzzDrawItem(const TImage& item) {
    const TGraphic* graphic = item.Picture().Graphic();
    if (graphic && qint64(graphic->Width()) * graphic->Height() > FuzzDrawLimit) {
        return;
    }
    QImage canvas(48, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setClipRect(canvas.rect());
    item.PaintOn(painter);
}

// Writes the item, reads the record back and writes that again: both must be the same
// (after at most one resizing by the picture, FuzzAutoSized).
inline void FuzzCheckRoundTrip(const TImage& item, bool resizedBefore = false) {
    const QByteArray written = FuzzWriteRecord(item);
    TMemoryStream stream(written);
    TImage read;
    try {
        FuzzReadRecord(stream, read);
    } catch (const Exception& e) {
        throw std::logic_error("a written record that does not read back: " +
                               e.Message().toStdString());
    }
    if (stream.Position() != stream.Size()) {
        throw std::logic_error("a written record read back short of its end");
    }
    if (!FuzzSameItem(item, read)) {
        throw std::logic_error("a written record that reads back as another item");
    }
    if (FuzzWriteRecord(read) != written) {
        if (resizedBefore || item.size() == read.size()) {
            throw std::logic_error("a written record that is written back otherwise");
        }
        FuzzCheckRoundTrip(read, true);
    }
}

inline void FuzzBoardRoad(const QByteArray& bytes) {
    TMemoryStream stream(bytes);
    while (stream.Position() < stream.Size()) {
        const qint64 start = stream.Position();
        TImage item;
        FuzzReadRecord(stream, item);
        if (stream.Position() <= start) {
            throw std::logic_error("a board record that takes no bytes");
        }
        FuzzDrawItem(item);
        FuzzCheckRoundTrip(item);
    }
}
