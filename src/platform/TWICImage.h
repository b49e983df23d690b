/*
 * A TGraphic without any state: it measures 0 by 0, has a data size of 0 and is always empty. Its
 * class record lets a format table refer to it like the other picture classes.
 */
#pragma once
// Placeholder picture class: the reader comes with the picture formats work.
#include "platform/TGraphic.h"
#include "platform/TPictureFormatTable.h"

class TWICImage : public TGraphic {
public:
    static const TGraphicClass& Class();

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& bytes) override;
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    bool Empty() const override { return true; }
    void Draw(QPainter& painter, const QRect& rect) const override;
    qint64 DataSize() const override { return 0; }
    void WriteData(TStream& stream) const override;
    void ReadData(QByteArray data) override;
};
