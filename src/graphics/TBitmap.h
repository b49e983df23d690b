#pragma once
// A bitmap picture (BMP). Keeps the file's bytes as loaded; the pixels are decoded when the
// picture is first drawn and kept for later draws. With Transparent on, every pixel of the
// bottom-left pixel's colour (white for a two-colour bitmap) is left undrawn. The board
// file's data are a signed 32-bit little-endian byte count, then the bitmap file; 0 for an
// empty bitmap, and a negative count is a read error.
#include "graphics/EncodedGraphic.h"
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

    // The picture as drawn (premultiplied ARGB, transparency applied); decoded on first use.
    const QImage& Image() const;

private:
    void ClearDecoded() override;

    int width_ = 0;
    int height_ = 0;
    mutable QImage decoded_;
    mutable bool decodedTransparent_ = false;
};
