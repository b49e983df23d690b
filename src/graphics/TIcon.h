#pragma once
// An icon picture (ICO). Keeps the file's bytes as loaded and the one decoded entry that is
// shown. Icons carry their own transparency: Transparent changes nothing.
#include "graphics/TGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include <QImage>

class TIcon : public TGraphic {
public:
    static const TGraphicClass& Class();

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& bytes) override;
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    bool Empty() const override { return bytes_.isEmpty(); }
    void Draw(QPainter& painter, const QRect& rect) const override;

    // The icon file, up to the end of the block; no data for an empty icon.
    qint64 DataSize() const override { return bytes_.size(); }
    void WriteData(TStream& stream) const override;
    void ReadData(QByteArray data) override;

    // The shown entry, premultiplied ARGB.
    const QImage& Image() const { return image_; }

private:
    QByteArray bytes_;
    QImage image_;
};
