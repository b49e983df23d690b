#pragma once
// A JPEG picture. It keeps the compressed bytes exactly as loaded, reads only the header
// when loading and decodes the pixels on the first draw, keeping them for later draws.
#include "graphics/TGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include <QImage>

class TJPEGImage : public TGraphic {
public:
    static const TGraphicClass& Class();

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    // Fails with "JPEG エラー #n", n being the decoder's error number.
    void LoadFromBytes(const QByteArray& bytes) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Empty() const override { return bytes_.isEmpty(); }
    bool Grayscale() const { return grayscale_; }
    bool ProgressiveEncoding() const { return progressive_; }
    // Whether the pixels have been decoded (by a first draw).
    bool Decoded() const { return !pixels_.isNull(); }
    void Draw(QPainter& painter, const QRect& rect) const override;
    // A 32-bit little-endian byte count, then the JPEG bytes as loaded.
    qint64 DataSize() const override { return 4 + bytes_.size(); }
    void WriteData(TStream& stream) const override;
    void ReadData(QByteArray data) override;

private:
    void DecodePixels() const;
    void Clear();

    QByteArray bytes_;
    int width_ = 0;
    int height_ = 0;
    bool grayscale_ = false;
    bool progressive_ = false;
    // The one decoded image, made on the first draw.
    mutable QImage pixels_;
    mutable bool decodeTried_ = false;
};
