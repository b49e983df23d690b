#pragma once
// What the fuzz targets do with a picture once it has loaded: draw it and run its
// board-file data through a round trip, or play a metafile; and the placeable metafile
// header's checksum set right, so that changed headers still reach the records. The unit
// test that replays the seeds does the same.
#include "base/Exception.h"
#include "graphics/TGraphic.h"
#include "streams/TMemoryStream.h"
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Pictures larger than this are loaded but not drawn: decoding them only costs time.
constexpr qint64 FuzzDrawLimit = qint64(1) << 22;

// Draws a loaded picture twice (its own size and scaled; transparent for inputs of even
// size), takes the pixels it offers for a draw at a quarter of its size (reduced ones must
// still cover that size), and reads its data back into read, an empty picture of the same
// class.
inline void FuzzDrawAndRoundTrip(TGraphic& picture, TGraphic& read, size_t inputSize) {
    if (qint64(picture.Width()) * picture.Height() <= FuzzDrawLimit) {
        picture.SetTransparent(inputSize % 2 == 0);
        QImage canvas(48, 32, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        picture.Draw(painter, QRect(0, 0, picture.Width(), picture.Height()));
        picture.Draw(painter, QRect(3, 2, 40, 25));
        const QSize quarter(std::max(1, picture.Width() / 4), std::max(1, picture.Height() / 4));
        const QImage reduced = picture.PixelsFor(quarter);
        if (!reduced.isNull() &&
            (reduced.width() < quarter.width() || reduced.height() < quarter.height())) {
            std::abort();
        }
    }
    TMemoryStream stream;
    picture.WriteData(stream);
    read.ReadData(stream.Bytes());
}

// Plays a loaded metafile onto a small transparent image.
inline void FuzzPlayMetafile(const TGraphic& metafile) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    metafile.Draw(painter, image.rect());
}

// Sets the checksum of a placeable metafile header (the XOR of its first ten words).
inline void FuzzFixPlaceableChecksum(QByteArray& bytes) {
    if (bytes.size() < 22) {
        return;
    }
    quint16 sum = 0;
    for (int word = 0; word < 10; ++word) {
        sum ^= qFromLittleEndian<quint16>(bytes.constData() + 2 * word);
    }
    qToLittleEndian(sum, bytes.data() + 20);
}

template <typename Picture> int FuzzPicture(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Picture picture;
    try {
        picture.LoadFromBytes(bytes);
    } catch (const Exception&) {
        return 0;
    }
    Picture read;
    FuzzDrawAndRoundTrip(picture, read, size);
    return 0;
}
