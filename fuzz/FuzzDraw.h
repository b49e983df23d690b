#pragma once
// The common body of the picture fuzz targets: load the input with one picture class,
// then draw it and run its board-file data through a round trip.
#include "base/Exception.h"
#include "graphics/TGraphic.h"
#include "streams/TMemoryStream.h"
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>

// Pictures larger than this are loaded but not drawn: decoding them only costs time.
constexpr qint64 FuzzDrawLimit = qint64(1) << 22;

template <typename Picture> int FuzzPicture(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Picture picture;
    try {
        picture.LoadFromBytes(bytes);
    } catch (const Exception&) {
        return 0;
    }
    if (qint64(picture.Width()) * picture.Height() <= FuzzDrawLimit) {
        picture.SetTransparent(size % 2 == 0);
        QImage canvas(48, 32, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        picture.Draw(painter, QRect(0, 0, picture.Width(), picture.Height()));
        picture.Draw(painter, QRect(3, 2, 40, 25));
    }
    TMemoryStream stream;
    picture.WriteData(stream);
    Picture read;
    read.ReadData(stream.Bytes());
    return 0;
}
