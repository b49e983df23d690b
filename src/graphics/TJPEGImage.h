#pragma once
// A JPEG picture. It keeps the compressed bytes exactly as loaded, reads only the header
// when loading and decodes the pixels on the first draw, keeping them for later draws. The
// board file's data are a signed 32-bit little-endian byte count, then the JPEG bytes; a
// count of zero or less stands for an empty picture.
#include "codecs/JpegDecoder.h"
#include "graphics/EncodedGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include <QImage>

class TJPEGImage : public EncodedGraphic {
public:
    static const TGraphicClass& Class();

    TJPEGImage() : EncodedGraphic(DataForm::CountedLenient) {}

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    // Fails with "JPEG エラー #n", n being the decoder's error number.
    void LoadFromBytes(const QByteArray& bytes) override;
    int Width() const override { return header_.width; }
    int Height() const override { return header_.height; }
    bool Grayscale() const { return header_.grayscale; }
    bool ProgressiveEncoding() const { return header_.progressive; }
    // Whether the pixels have been decoded (by a first draw).
    bool Decoded() const { return !pixels_.isNull(); }
    void Draw(QPainter& painter, const QRect& rect) const override;

private:
    void ClearDecoded() override;

    JpegDecoder::Header header_;
    // The one decoded image, made on the first draw.
    mutable QImage pixels_;
    mutable bool decodeTried_ = false;
};
