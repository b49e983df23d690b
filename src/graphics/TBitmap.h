#pragma once
// A bitmap picture (BMP). Keeps the file's bytes as loaded; the pixels are decoded when the
// picture is first drawn and held in the pixel cache for later draws, given back when
// others need the room and decoded again when next drawn. With Transparent on, every pixel of the
// bottom-left pixel's colour (white for a two-colour bitmap) is left undrawn. The board
// file's data are a signed 32-bit little-endian byte count, then the bitmap file; 0 for an
// empty bitmap, and a negative count is a read error. Drawn at most half its size on both
// sides, it is drawn from a reduced copy, and the whole pixels go back to the budget.
#include "graphics/DecodedPixels.h"
#include "graphics/EncodedGraphic.h"
#include "graphics/ReducedCopy.h"
#include "graphics/TPictureFormatTable.h"
#include <QImage>

class TBitmap : public EncodedGraphic {
public:
    static const TGraphicClass& Class();

    TBitmap() : EncodedGraphic(DataForm::Counted) {}

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    // Fails with the bitmap message.
    void LoadFromBytes(const QByteArray& bytes) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Draw(QPainter& painter, const QRect& rect) const override;
    void SetTransparent(bool value) override;
    qint64 DecodeCost(const QRect& rect, const QRect& visible) const override;
    void DecodeAhead(const QRect& rect, const QRect& visible) const override;
    QImage PixelsFor(QSize drawn) const override;
    qint64 ReducedDecodeCost(QSize drawn) const override;
    void DecodeReducedAhead(QSize drawn) const override;

    // The picture as drawn (premultiplied ARGB, transparency applied); decoded on first use.
    QImage Image() const;

private:
    void ClearDecoded() override;
    std::function<QImage()> Decode() const;
    qint64 PixelBytes() const;

    int width_ = 0;
    int height_ = 0;
    // Decoded with the transparency of the time they were decoded.
    mutable DecodedPixels decoded_;
    mutable bool decodedTransparent_ = false;
    // Made with the transparency of the time; made anew when it changes.
    ReducedCopy reduced_;
};
