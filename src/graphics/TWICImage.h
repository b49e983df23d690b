#pragma once
// A picture read through the system's imaging codecs; here it serves TIFF files. Keeps the
// file's bytes as loaded and the decoded first picture; its alpha is drawn as it stands.
#include "graphics/TGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include <QImage>

class TWICImage : public TGraphic {
public:
    static const TGraphicClass& Class();

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& bytes) override;
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    bool Empty() const override { return bytes_.isEmpty(); }
    void Draw(QPainter& painter, const QRect& rect) const override;

    // The encoded file as loaded, up to the end of the block; no data for an empty picture.
    qint64 DataSize() const override { return bytes_.size(); }
    void WriteData(TStream& stream) const override;
    void ReadData(QByteArray data) override;

    // The decoded picture, premultiplied ARGB.
    const QImage& Image() const { return image_; }

private:
    QByteArray bytes_;
    QImage image_;
};
