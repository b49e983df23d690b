#pragma once
// A GIF picture, shown still: the first frame on the logical screen, its transparent
// colour left transparent. The file's bytes are kept as loaded and are the board file's
// data, up to the end of the block. The frame's pixels are held in the pixel cache: given
// back when others need the room, decoded again from the bytes when next drawn.
#include "graphics/DecodedPixels.h"
#include "graphics/EncodedGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include <QImage>
#include <QPoint>

class TGIFImage : public EncodedGraphic {
public:
    static const TGraphicClass& Class();

    TGIFImage() : EncodedGraphic(DataForm::ToBlockEnd) {}

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    // Fails with "GIF のシグネチャが無効です" for data not starting "GIF", and with
    // "GIF データが無効です" for damage further in.
    void LoadFromBytes(const QByteArray& bytes) override;
    // The logical screen's size.
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // The transparent colour stays transparent whatever Transparent says, as GIF viewers
    // show it; the screen outside the first frame is transparent too.
    void Draw(QPainter& painter, const QRect& rect) const override;
    // A first frame over the whole screen without a transparent pixel.
    bool Opaque() const override { return opaque_; }
    qint64 DecodeCost(const QRect& rect, const QRect& visible) const override;
    void DecodeAhead(const QRect& rect, const QRect& visible) const override;

private:
    void ClearDecoded() override;
    std::function<QImage()> Decode() const;

    int width_ = 0;
    int height_ = 0;
    // The part of the first frame that lies on the screen, and where it lies; an empty
    // size when no part does.
    mutable DecodedPixels frame_;
    QSize frameSize_;
    QPoint frameOrigin_;
    bool opaque_ = false;
};
