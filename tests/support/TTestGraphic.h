#pragma once
// A tiny picture class for tests: the file text "TST <width> <height> <#rrggbb>" is a
// picture of that size in that one colour; anything else is refused.
#include "graphics/TGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include <QColor>

class TTestGraphic : public TGraphic {
public:
    static const TGraphicClass& Class();
    static inline const QString InvalidMessage = QStringLiteral("テスト画像が不正です");

    // The file content of a picture of the given size and colour.
    static QByteArray Bytes(int width, int height, const QColor& color = Qt::red);

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& bytes) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Empty() const override { return width_ == 0 || height_ == 0; }
    void Draw(QPainter& painter, const QRect& rect) const override;
    qint64 DataSize() const override { return 0; }
    void WriteData(TStream&) const override {}
    void ReadData(QByteArray) override {}

    QColor Color() const { return color_; }

private:
    int width_ = 0;
    int height_ = 0;
    QColor color_;
};
