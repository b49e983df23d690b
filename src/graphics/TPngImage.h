#pragma once
// A PNG picture. It keeps the file's bytes as loaded, which are the board file's data up to
// the end of the block. Loading decodes the whole picture row by row without keeping the
// rows, so a damaged file is refused at once; the pixels are decoded again on the first
// draw and kept for later draws.
#include "graphics/EncodedGraphic.h"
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
    // Whether the pixels are held (after a first draw).
    bool Decoded() const { return !pixels_.isNull(); }
    // Draws with the picture's own alpha (alpha channel or tRNS) whatever Transparent says:
    // in a PNG the transparency is part of the picture.
    void Draw(QPainter& painter, const QRect& rect) const override;

private:
    void LoadStoredBytes(const QByteArray& bytes) override { Load(bytes, false); }
    void ClearDecoded() override;
    void Load(const QByteArray& bytes, bool keepPixels);

    int width_ = 0;
    int height_ = 0;
    // The one decoded image, made on the first draw.
    mutable QImage pixels_;
    mutable bool decodeTried_ = false;
};
