#pragma once
// A PNG picture. It keeps the file's bytes as loaded, which are the board file's data up to
// the end of the block. Loading decodes the whole picture, so a damaged file is refused at
// once. A picture file loaded by name keeps the pixels of that check, and so does a stored
// one about to be drawn where the pixel budget has free room for them; otherwise the check
// runs row by row without keeping them and the first draw decodes again. The pixels are held
// in the pixel cache: given back when others need the room, decoded again when next drawn.
// Drawn at most half its size on both sides, it is drawn from a reduced copy instead, and
// the whole pixels go back to the budget.
#include "graphics/DecodedPixels.h"
#include "graphics/EncodedGraphic.h"
#include "graphics/ReducedCopy.h"
#include "graphics/TPictureFormatTable.h"
#include <QImage>

class TPngImage : public EncodedGraphic {
public:
    static const TGraphicClass& Class();

    TPngImage() : EncodedGraphic(DataForm::ToBlockEnd) {}

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    // Fails with EInvalidGraphic naming the kind of damage: signature, early end, first
    // chunk not IHDR, checksum, or other invalid content.
    void LoadFromBytes(const QByteArray& bytes) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Whether the pixels are held now.
    bool Decoded() const { return !pixels_.Find().isNull(); }
    // Draws with the picture's own alpha (alpha channel or tRNS) whatever Transparent says:
    // in a PNG the transparency is part of the picture.
    void Draw(QPainter& painter, const QRect& rect) const override;
    qint64 DecodeCost(const QRect& rect, const QRect& visible) const override;
    void DecodeAhead(const QRect& rect, const QRect& visible) const override;
    QImage PixelsFor(QSize drawn) const override;
    qint64 ReducedDecodeCost(QSize drawn) const override;
    void DecodeReducedAhead(QSize drawn) const override;

private:
    // Whether loading keeps the decoded pixels: always, only where the budget has free room
    // for them, or never.
    enum class Keep { Always, InFreeRoom, Never };

    void LoadStoredBytes(const QByteArray& bytes, bool forDrawing) override {
        Load(bytes, forDrawing ? Keep::InFreeRoom : Keep::Never);
    }
    void ClearDecoded() override;
    void Load(const QByteArray& bytes, Keep keep);
    qint64 PixelBytes() const;
    std::function<QImage()> Decoder() const;
    // The whole pixels, decoded again if they were given back.
    QImage Pixels() const;

    int width_ = 0;
    int height_ = 0;
    mutable DecodedPixels pixels_;
    ReducedCopy reduced_;
};
