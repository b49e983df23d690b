#pragma once
// A configurable picture class for tests and benchmarks, so that boards, records, dialogs
// and the format table can be exercised without real picture files. It keeps the bytes it
// was given (from a picture file or from board-file data), writes them back unchanged as
// its data, and fills its rectangle with one colour when drawn. How it reads its size
// from the bytes is chosen by Content:
// - kSizeHeader: two 16-bit little-endian numbers, width and height (after the first six
//   bytes, as a GIF's logical screen, when the data begins "GIF"); data beginning "BAD" or
//   too short fails with kUndecodable.
// - kText: the text "TST <width> <height> <#rrggbb>", whose colour it is drawn in;
//   anything else fails with kInvalidText.
// - kAnyBytes: any bytes, with the size given in the options from the start.
// A picture is empty when its width or height is 0.
#include "graphics/TGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include <QColor>
#include <QSize>

class FakeGraphic : public TGraphic {
public:
    enum class Content { kSizeHeader, kText, kAnyBytes };
    struct Options {
        QString className = QStringLiteral("TTestPicture");
        Content content = Content::kSizeHeader;
        QSize size = QSize(0, 0); // kAnyBytes only
        QColor colour = Qt::red;  // kText takes the colour from the text
        int delayMs = 0;          // how long each WriteData and ReadData takes
    };

    static inline const QString kUndecodable = QStringLiteral("fake picture cannot be decoded");
    static inline const QString kInvalidText = QStringLiteral("テスト画像が不正です");
    // How often any fake picture has been drawn.
    static inline qint64 drawCount = 0;

    FakeGraphic();
    explicit FakeGraphic(Options options);
    explicit FakeGraphic(const QString& className);

    // The options of the text pictures ("TTestGraphic") that tests load from files.
    static Options TextPicture() {
        return {.className = QStringLiteral("TTestGraphic"), .content = Content::kText};
    }

    // A picture class making fakes with these options; it lives as long as the process.
    static const TGraphicClass& ClassOf(Options options);
    // Registers ClassOf(options) under no extension, after every format already registered.
    static void Register(Options options);
    // kSizeHeader data for a picture of the given size, then filler up to total bytes.
    static QByteArray DataOfSize(int width, int height, qsizetype total = 16);
    // kText file content of a picture of the given size and colour.
    static QByteArray TextBytes(int width, int height, const QColor& colour = Qt::red);

    QString ClassName() const override { return options_.className; }
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& bytes) override { Take(bytes); }
    int Width() const override { return size_.width(); }
    int Height() const override { return size_.height(); }
    bool Empty() const override { return size_.isEmpty(); }
    void Draw(QPainter& painter, const QRect& rect) const override;
    qint64 DataSize() const override { return data_.size(); }
    void WriteData(TStream& stream) const override;
    void ReadData(QByteArray data) override;

    const QByteArray& Data() const { return data_; }
    QColor Colour() const { return options_.colour; }

private:
    void Take(QByteArray data);
    void Delay() const;
    QSize SizeFromHeader(const QByteArray& data) const;
    QSize SizeFromText(const QByteArray& data, QColor& colour) const;

    Options options_;
    QByteArray data_;
    QSize size_{0, 0};
};
