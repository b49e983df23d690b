#pragma once
// A raster picture drawn into a box of another size than its own: drawn smoothly, once,
// into a copy of the box's size, so that repaints draw the copy instead of scaling the
// picture again. The copy is made on the first draw after the picture, its transparency or
// the box's size changed. A box of more than kMaxCopyPixels pixels gets no copy: it is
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

    // Whether a graphic drawn into a box of this size goes through a scaled copy.
    static bool Scales(const TGraphic& graphic, QSize box);
    void Draw(QPainter& painter, const TGraphic& graphic, const QRect& box);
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
