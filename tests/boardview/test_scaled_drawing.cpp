// A raster picture drawn into a box of another size: smoothly, from a copy of the box's size
// made once per change of the box, the picture or its transparency.
#include "boardview/ScaledPicture.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "graphics/TGraphic.h"
#include "support/TestMain.h"
#include <QPainter>
#include <QTest>
#include <memory>

namespace {

// A raster picture that draws its image as the picture classes do, and counts its draws.
class ImageGraphic : public TGraphic {
public:
    explicit ImageGraphic(QImage image, int* draws = nullptr)
        : image_(std::move(image)), draws_(draws) {}
    QString ClassName() const override { return QStringLiteral("TBitmap"); }
    std::unique_ptr<TGraphic> Clone() const override {
        return std::make_unique<ImageGraphic>(*this);
    }
    void LoadFromBytes(const QByteArray&) override {}
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    bool Empty() const override { return image_.isNull(); }
    void Draw(QPainter& painter, const QRect& rect) const override {
        if (draws_ != nullptr) {
            ++*draws_;
        }
        painter.drawImage(rect, image_);
    }
    qint64 DataSize() const override { return 0; }
    void WriteData(TStream&) const override {}
    void ReadData(QByteArray) override {}

private:
    QImage image_;
    int* draws_;
};

// Black and white pixels in a one-pixel checkerboard.
QImage Checkerboard(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            image.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

// An item of the given box on a board, with a picture of its own.
struct Board {
    Board(QImage picture, QRect box, int* draws = nullptr) {
        panel.resize(600, 600);
        item = new TImage(nullptr);
        item->SetParent(&panel);
        item->SetStretch(true);
        item->SetLeft(box.left());
        item->SetTop(box.top());
        item->SetWidth(box.width());
        item->SetHeight(box.height());
        item->Picture().SetGraphic(std::make_unique<ImageGraphic>(std::move(picture), draws));
    }
    QImage Paint() const {
        QImage out(panel.size(), QImage::Format_RGB32);
        QPainter painter(&out);
        panel.PaintBoard(painter, panel.rect());
        return out;
    }
    TPanel panel;
    TImage* item = nullptr;
};

int Grey(QRgb pixel) {
    return qGray(pixel);
}

} // namespace

class ScaledDrawingTest : public QObject {
    Q_OBJECT
private slots:
    // Repaints draw the copy; a new box size, a new picture and a new transparency make a
    // new copy; drawn at its own size, the picture needs none.
    void copyMadeOncePerChange() {
        int draws = 0;
        Board board(Checkerboard(8), QRect(10, 10, 40, 40), &draws);
        board.Paint();
        board.Paint();
        board.item->SetLeft(30);
        board.Paint();
        QCOMPARE(draws, 1);
        QCOMPARE(board.item->ScaledCopyBytes(), qint64(40 * 40 * 4));
        board.item->SetWidth(50);
        board.Paint();
        board.Paint();
        QCOMPARE(draws, 2);
        board.item->SetTransparent(true);
        board.Paint();
        QCOMPARE(draws, 3);
        board.item->Picture().SetGraphic(std::make_unique<ImageGraphic>(Checkerboard(4), &draws));
        board.Paint();
        QCOMPARE(draws, 4);
        board.item->SetWidth(4);
        board.item->SetHeight(4);
        board.Paint();
        board.Paint();
        QCOMPARE(draws, 6);
        QCOMPARE(board.item->ScaledCopyBytes(), qint64(0));
    }

    // Shrunk a long way, a fine pattern averages out to grey instead of showing a few of
    // its pixels; enlarged, the step between two pixels is blended.
    void drawnSmoothly() {
        Board shrunk(Checkerboard(400), QRect(0, 0, 50, 50));
        const QImage small = shrunk.Paint();
        for (int y = 5; y < 45; y += 7) {
            for (int x = 5; x < 45; x += 7) {
                QVERIFY2(
                    std::abs(Grey(small.pixel(x, y)) - 128) < 40,
                    qPrintable(
                        QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(Grey(small.pixel(x, y)))));
            }
        }
        QImage pair(2, 1, QImage::Format_RGB32);
        pair.setPixel(0, 0, qRgb(0, 0, 0));
        pair.setPixel(1, 0, qRgb(255, 255, 255));
        Board enlarged(pair, QRect(0, 0, 100, 10));
        const int middle = Grey(enlarged.Paint().pixel(50, 5));
        QVERIFY2(middle > 40 && middle < 215, qPrintable(QString::number(middle)));
    }

    // The transparent parts of a picture leave the board showing through the copy.
    void transparentPartsStay() {
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        picture.setPixel(0, 0, qRgb(200, 0, 0));
        Board board(picture, QRect(0, 0, 40, 40));
        const QImage out = board.Paint();
        QCOMPARE(QColor(out.pixel(30, 30)), QColor(Qt::white));
        QVERIFY(qRed(out.pixel(3, 3)) > 150 && qGreen(out.pixel(3, 3)) < 60);
    }

    // A box too large for a copy is drawn straight from the picture, and still fills it.
    void largeBoxWithoutCopy() {
        int draws = 0;
        Board board(Checkerboard(2), QRect(0, 0, 3000, 3000), &draws);
        QVERIFY(qint64(3000) * 3000 > ScaledPicture::kMaxCopyPixels);
        const QImage out = board.Paint();
        board.Paint();
        QCOMPARE(draws, 2);
        QCOMPARE(board.item->ScaledCopyBytes(), qint64(0));
        QVERIFY(Grey(out.pixel(10, 10)) < 60);
        QVERIFY(Grey(out.pixel(590, 590)) < 60);
    }
};

PICBOARD_TEST_MAIN(ScaledDrawingTest)
#include "test_scaled_drawing.moc"
