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

// The item's stored state, as far as a board file keeps it.
inline bool FuzzSameItem(const TImage& a, const TImage& b) {
    return a.objectName() == b.objectName() && a.Left() == b.Left() && a.Top() == b.Top() &&
           a.Width() == b.Width() && a.Height() == b.Height() &&
           a.Transparent() == b.Transparent() && a.AutoSize() == b.AutoSize() &&
           a.Stretch() == b.Stretch() && a.Center() == b.Center() &&
           a.Proportional() == b.Proportional() && a.Visible() == b.Visible() &&
           a.StoredProperties == b.StoredProperties && FuzzPictureBlock(a) == FuzzPictureBlock(b);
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

// Writes the item, reads the record back and writes that again: both must be the same.
inline void FuzzCheckRoundTrip(const TImage& item) {
    const QByteArray written = FuzzWriteRecord(item);
    TMemoryStream stream(written);
    TImage read;
    try {
        ComponentStream::ReadComponent(stream, read);
    } catch (const Exception& e) {
        throw std::logic_error("a written record that does not read back: " +
                               e.Message().toStdString());
    }
    if (stream.Position() != stream.Size()) {
        throw std::logic_error("a written record read back short of its end");
    }
    if (!FuzzSameItem(item, read) || FuzzWriteRecord(read) != written) {
        throw std::logic_error("a written record that reads back as another item");
    }
}

inline void FuzzBoardRoad(const QByteArray& bytes) {
    TMemoryStream stream(bytes);
    while (stream.Position() < stream.Size()) {
        const qint64 start = stream.Position();
        TImage item;
        ComponentStream::ReadComponent(stream, item);
        if (stream.Position() <= start) {
            throw std::logic_error("a board record that takes no bytes");
        }
        FuzzDrawItem(item);
        FuzzCheckRoundTrip(item);
    }
}
