#pragma once
// The base of every picture class. A graphic is loaded from a picture file's bytes,
// reports its size, draws itself, and writes and reads its data in the board file's form.
#include "codecs/PixelLimit.h"
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

class DecodeScheduling;
class QPainter;
class TStream;

class TGraphic {
public:
    // No reader accepts a picture with more pixels than this (width * height).
    static constexpr qint64 kMaxPixels = PixelLimit::kMaxPixels;

    virtual ~TGraphic() = default;

    // The class name as the board file records it ("TPngImage", ...).
    virtual QString ClassName() const = 0;
    // An independent copy of the same class.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    // Reads a whole picture file. Throws the class's failure and is then left as before.
    virtual void LoadFromBytes(const QByteArray& bytes) = 0;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;
    // Whether a draw covers every pixel of its rect with opaque colour (whenever its pixels
    // can be had), so that nothing under the picture shows: no unless the class knows it.
    virtual bool Opaque() const { return false; }

    // Draws the picture scaled into rect, with its transparent parts left untouched
    // when Transparent() is on.
    virtual void Draw(QPainter& painter, const QRect& rect) const = 0;

    // The pixels a draw at drawn device pixels reduces smoothly to that size: an image at
    // least drawn on both sides where the picture keeps one smaller than its own (a reduced
    // decode or a reduced copy), otherwise its whole pixels. Null for a picture that has no
    // such pixels (a metafile, a picture drawn in parts) or could not get them: it is drawn
    // with Draw instead. The image drawn is stretched over the whole picture.
    virtual QImage PixelsFor(QSize drawn) const {
        static_cast<void>(drawn);
        return QImage();
    }

    // What the picture offers the paint's decoding ahead; none when it draws without
    // decoding pixels on the workers.
    virtual const DecodeScheduling* Scheduling() const { return nullptr; }

    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value) { transparent_ = value; }
    // Whether the picture keeps its own transparency: a control that shows it does not pass
    // its Transparent setting on to it.
    virtual bool KeepsOwnTransparency() const { return false; }

    // The graphic data of a picture block in the board file: its size in bytes, writing
    // it, and reading it back from the block's bytes after the class name.
    virtual qint64 DataSize() const = 0;
    virtual void WriteData(TStream& stream) const = 0;
    virtual void ReadData(QByteArray data) = 0;
    // ReadData for a picture about to be drawn: pixels that checking the data decodes are
    // kept for the first draw instead of being decoded again.
    virtual void ReadDataForDrawing(QByteArray data) { ReadData(std::move(data)); }

protected:
    TGraphic() = default;
    TGraphic(const TGraphic&) = default;
    TGraphic& operator=(const TGraphic&) = default;

private:
    bool transparent_ = false;
};
