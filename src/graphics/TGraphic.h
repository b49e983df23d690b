#pragma once
// The base of every picture class. A graphic is loaded from a picture file's bytes,
// reports its size, draws itself, and writes and reads its data in the board file's form.
#include "codecs/PixelLimit.h"
#include <QByteArray>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class DecodeJob;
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

    // Decoding ahead of drawing, so that the pictures of one paint decode at once on every
    // core. rect is where a draw would put the picture, visible the part of it that is
    // painted. DecodeCost is the bytes of pixels that such a draw would have to decode
    // first, 0 when none; DecodeAhead starts that decode on the decoding workers, and the
    // draw waits for it. Neither may be called during another thread's use of the graphic.
    virtual qint64 DecodeCost(const QRect& rect, const QRect& visible) const {
        static_cast<void>(rect);
        static_cast<void>(visible);
        return 0;
    }
    virtual void DecodeAhead(const QRect& rect, const QRect& visible) const {
        static_cast<void>(rect);
        static_cast<void>(visible);
    }
    // For a paint that decodes several pictures at once: the share of the whole decode that
    // DecodeAhead would start which a band of its bottom rows spends reading all rows above
    // it; negative when that decode is not split into bands.
    virtual double BandSkipShare(const QRect& rect, const QRect& visible) const {
        static_cast<void>(rect);
        static_cast<void>(visible);
        return -1;
    }
    // DecodeAhead as horizontal bands between edges (fractions of the height, 0 first and 1
    // last), each a job of its own, returned in band order and not yet queued: the caller
    // queues them in the order it chooses (a band left empty is null). A band whose element
    // of continued is set goes on with the decoder of the band above once that one has
    // ended, reading no row twice; the others start decoders of their own (continued may
    // be empty: none goes on). A draw waits for all of them. Empty when DecodeAhead was
    // done instead.
    virtual std::vector<std::shared_ptr<DecodeJob>>
    DecodeAheadInBands(const QRect& rect, const QRect& visible, const std::vector<double>& edges,
                       const std::vector<char>& continued) const {
        static_cast<void>(edges);
        static_cast<void>(continued);
        DecodeAhead(rect, visible);
        return {};
    }

    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value) { transparent_ = value; }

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
