#pragma once
// A PNG picture. It keeps the file's bytes as loaded and decodes them when loading, so a
// damaged file is refused at once; the decoded image is kept for drawing.
#include "platform/TGraphic.h"
#include "platform/TPictureFormatTable.h"
#include <QImage>

class TPngImage : public TGraphic {
public:
    static const TGraphicClass& Class();

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    // Fails with EInvalidGraphic naming the kind of damage: signature, early end, first
    // chunk not IHDR, checksum, or other invalid content.
    void LoadFromBytes(const QByteArray& bytes) override;
    int Width() const override { return pixels_.width(); }
    int Height() const override { return pixels_.height(); }
    bool Empty() const override { return bytes_.isEmpty(); }
    // Draws with the picture's own alpha (alpha channel or tRNS) whatever Transparent says:
    // in a PNG the transparency is part of the picture.
    void Draw(QPainter& painter, const QRect& rect) const override;
    // The PNG file as loaded.
    qint64 DataSize() const override { return bytes_.size(); }
    void WriteData(TStream& stream) const override;
    // Empty data gives an empty picture.
    void ReadData(QByteArray data) override;

private:
    QByteArray bytes_;
    QImage pixels_;
};
