#pragma once
// An encoded picture decoded whole when it is loaded, into one premultiplied ARGB image that
// is drawn scaled as it stands: the file's own transparency counts, Transparent changes
// nothing. The image is held in the pixel cache: given back when others need the room, and
// decoded again from the file bytes, by the subclass's decoder, when next drawn. Drawn at
// most half its size on both sides, it is drawn from a reduced copy, and the whole pixels
// go back to the budget.
#include "codecs/DecodeLimits.h"
#include "graphics/DecodedPixels.h"
#include "graphics/EncodedGraphic.h"
#include "graphics/ReducedCopy.h"
#include <QImage>

class ImageGraphic : public EncodedGraphic {
public:
    int Width() const final { return width_; }
    int Height() const final { return height_; }
    void Draw(QPainter& painter, const QRect& rect) const final;
    qint64 DecodeCost(const QRect& rect, const QRect& visible) const final;
    void DecodeAhead(const QRect& rect, const QRect& visible) const final;
    QImage PixelsFor(QSize drawn) const final;
    qint64 ReducedDecodeCost(QSize drawn) const final;
    void DecodeReducedAhead(QSize drawn) const final;

    // The decoded picture, premultiplied ARGB; decoded again if it was given back.
    QImage Image() const;

protected:
    // Decodes a whole file that loaded before; fails as loading does.
    using Decoder = QImage (*)(const QByteArray& file, DecodeLimits limits);

    ImageGraphic(DataForm form, Decoder decoder) : EncodedGraphic(form), decoder_(decoder) {}

    // Keeps the bytes of a successful load and their decoded image.
    void SetLoaded(const QByteArray& bytes, QImage image);
    // The limits of a load: the decoder has the pixel cache give back room for the picture
    // before it allocates it, so that a load never holds the budget and the new picture.
    static DecodeLimits LoadLimits();

private:
    void ClearDecoded() final;
    std::function<QImage()> Decode() const;

    Decoder decoder_;
    int width_ = 0;
    int height_ = 0;
    mutable DecodedPixels pixels_;
    ReducedCopy reduced_;
};
