#pragma once
// A raster picture drawn into a box of another size than its own: drawn smoothly, once,
// into a copy of the size the box is drawn at (DrawnSize: the box in device pixels), so
// that repaints draw the copy instead of scaling the picture again. The copy is reduced
// with an area filter from the pixels the picture offers for that size (a reduced decode or
// copy of its own, else its whole pixels); a picture that offers none is drawn into it. The
// copy is made on the first draw after the picture, its transparency or the drawn size
// changed. A box of more than kMaxCopyPixels pixels gets no copy: it is
// drawn smoothly straight from the picture, only where the painter's clip lets it.
// Metafiles draw at any size themselves and are never copied.
#include <QImage>
#include <QRect>
#include <QtGlobal>

class QPainter;
class TGraphic;

class ScaledPicture {
public:
    static constexpr qint64 kMaxCopyPixels = qint64(1) << 22;

    // The size in device pixels at which a picture drawn into a box of that size is drawn:
    // every choice of pixels to decode or keep for a draw is made on it.
    static QSize DrawnSize(QSize box, qreal devicePixelRatio);
    // Whether a graphic drawn into a box of this size goes through a scaled copy.
    static bool Scales(const TGraphic& graphic, QSize box);
    // Draws graphic into box, drawn at drawn device pixels.
    void Draw(QPainter& painter, const TGraphic& graphic, const QRect& box, QSize drawn);
    // Whether the copy made is the one for that drawn size.
    bool Holds(QSize drawn) const { return !copy_.isNull() && copy_.size() == drawn; }
    // Forgets the copy: the picture or its transparency changed.
    void Reset() { copy_ = QImage(); }
    // The bytes the copy holds, 0 without one.
    qint64 Bytes() const { return copy_.sizeInBytes(); }
    // Copies made by every ScaledPicture so far, for tests and benchmarks.
    static qint64 CopiesMade() { return copiesMade_; }

private:
    static QImage MakeCopy(const TGraphic& graphic, QSize box);

    QImage copy_;
    static inline qint64 copiesMade_ = 0;
};
