#pragma once
// A GIF picture, shown still: the first frame on the logical screen, its transparent
// colour left transparent. The file's bytes are kept as loaded.
#include "graphics/TGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include <QImage>
#include <QPoint>

class TGIFImage : public TGraphic {
public:
    static const TGraphicClass& Class();

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    // Fails with "GIF のシグネチャが無効です" for data not starting "GIF", and with
    // "GIF データが無効です" for damage further in.
    void LoadFromBytes(const QByteArray& bytes) override;
    // The logical screen's size.
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Empty() const override { return bytes_.isEmpty(); }
    // The transparent colour stays transparent whatever Transparent says, as GIF viewers
    // show it; the screen outside the first frame is transparent too.
    void Draw(QPainter& painter, const QRect& rect) const override;
    // The GIF file as loaded.
    qint64 DataSize() const override { return bytes_.size(); }
    void WriteData(TStream& stream) const override;
    // Empty data gives an empty picture.
    void ReadData(QByteArray data) override;

private:
    QByteArray bytes_;
    int width_ = 0;
    int height_ = 0;
    // The part of the first frame that lies on the screen, and where it lies.
    QImage frame_;
    QPoint frameOrigin_;
};
