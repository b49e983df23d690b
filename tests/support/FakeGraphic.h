#pragma once
// A picture class for tests: it keeps its data bytes as they are and takes its size from
// them, so records can be built without real picture files. Data beginning "GIF" has the
// size of a GIF's logical screen; other data begins with two 16-bit LE numbers, width and
// height; data beginning "BAD" fails to decode.
#include "graphics/TGraphic.h"
#include "graphics/TPictureFormatTable.h"

class FakeGraphic : public TGraphic {
public:
    explicit FakeGraphic(QString className) : className_(std::move(className)) {}

    // Registers the class under that name, after every format already registered.
    static void Register(const QString& className);
    // Data for a picture of the given size followed by filler bytes up to total bytes.
    static QByteArray DataOfSize(int width, int height, qsizetype total = 16);

    QString ClassName() const override { return className_; }
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& bytes) override { ReadData(bytes); }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Empty() const override { return data_.isEmpty(); }
    void Draw(QPainter& painter, const QRect& rect) const override;
    qint64 DataSize() const override { return data_.size(); }
    void WriteData(TStream& stream) const override;
    void ReadData(QByteArray data) override;

    const QByteArray& Data() const { return data_; }

private:
    QString className_;
    QByteArray data_;
    int width_ = 0;
    int height_ = 0;
};
