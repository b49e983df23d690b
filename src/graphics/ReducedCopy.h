#pragma once
// A reduced copy of a picture's whole pixels, for draws far smaller than the picture: a
// mipmap level, the picture halved (each pixel the mean of a 2 x 2 square of premultiplied
// pixels, an odd last row or column taken twice) as often as still leaves it at least the
// drawn size on both sides. Held in the pixel cache under a key of its own and made on the
// decoding workers, from the whole pixels if the picture holds them, else from a decode of
// its own whose whole pixels are not kept; a picture drawn larger than the copy makes a
// larger one, which replaces it. Used from the thread that owns the picture.
#include "graphics/DecodedPixels.h"
#include <QImage>
#include <QSize>
#include <functional>

class ReducedCopy {
public:
    // The halvings of picture whose result is still at least drawn on both sides; 0 when
    // drawn is over half of picture on either side (no copy serves).
    static int Halvings(QSize picture, QSize drawn);
    // The size of picture halved that often, each side rounded up.
    static QSize LevelSize(QSize picture, int halvings);
    // image halved that often, premultiplied ARGB; null when the memory could not be had.
    static QImage Halved(const QImage& image, int halvings);

    // The bytes a draw at drawn would decode or reduce first: 0 when the copy held or on
    // its way serves; -1 when drawn is over half the picture. wholeHeld: whether the
    // picture holds its whole pixels; wholeBytes: what decoding them takes.
    qint64 Cost(QSize picture, QSize drawn, bool wholeHeld, qint64 wholeBytes) const;
    // Starts making the copy for drawn on the workers, from whole when it is not null,
    // else from decode's pixels.
    void Start(QSize picture, QSize drawn, const QImage& whole, qint64 wholeBytes,
               std::function<QImage()> decode) const;
    // The copy for drawn, made now if no copy held or on its way serves; null when it
    // could not be made.
    QImage For(QSize picture, QSize drawn, const QImage& whole, qint64 wholeBytes,
               std::function<QImage()> decode) const;
    void Clear();

    // The same for a picture whose whole pixels are held in whole, as the picture classes
    // offer them: the pixels for drawn (the copy, with whole given back once it is made,
    // or wholeImage's pixels where no copy serves), the cost of a draw, and the copy
    // started ahead where it costs anything.
    QImage PixelsFor(QSize picture, QSize drawn, DecodedPixels& whole, qint64 wholeBytes,
                     std::function<QImage()> decode,
                     const std::function<QImage()>& wholeImage) const;
    qint64 CostFor(QSize picture, QSize drawn, const DecodedPixels& whole, qint64 wholeBytes) const;
    void StartFor(QSize picture, QSize drawn, const DecodedPixels& whole, qint64 wholeBytes,
                  std::function<QImage()> decode) const;

private:
    bool Covers(int halvings) const;
    qint64 StartBytes(QSize picture, int halvings, bool wholeHeld, qint64 wholeBytes) const;

    mutable DecodedPixels level_;
    mutable int halvings_ = 0;
};
