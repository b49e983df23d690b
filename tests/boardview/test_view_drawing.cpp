// The board drawn through a view: items at the pixels the view maps them to, smooth when
// reduced, magnified pixel by pixel past 200 %, the bevel where it always is, and a view
// of 100 % the board drawn without one, moved by whole pixels.
#include "boardview/BoardView.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "graphics/TPngImage.h"
#include "support/PictureBytes.h"
#include "support/TestMain.h"
#include <QPainter>
#include <QTest>
#include <memory>

namespace {

// Black and white pixels in a checkerboard of one-pixel squares.
QImage Checkerboard(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

// A board of 300 x 200 pixels with one item at its picture's size.
struct Board {
    Board(const QImage& picture, QPoint at) {
        panel.resize(300, 200);
        item = new TImage(nullptr);
        item->SetLeft(at.x());
        item->SetTop(at.y());
        item->SetParent(&panel);
        item->SetAutoSize(true);
        auto png = std::make_unique<TPngImage>();
        png->LoadFromBytes(fixtures::Png(picture));
        item->Picture().SetGraphic(std::move(png));
    }
    QImage Paint(const BoardView& view) {
        panel.SetView(view);
        QImage out(panel.size(), QImage::Format_RGB32);
        QPainter painter(&out);
        panel.PaintBoard(painter, panel.rect());
        return out;
    }
    TPanel panel;
    TImage* item = nullptr;
};

} // namespace

class ViewDrawingTest : public QObject {
    Q_OBJECT
private slots:
    // Past 200 % each picture pixel becomes a square of whole screen pixels, with no blend.
    void magnifiedPixelByPixel() {
        QImage pair(2, 1, QImage::Format_RGB32);
        pair.setPixel(0, 0, qRgb(0, 0, 0));
        pair.setPixel(1, 0, qRgb(255, 255, 255));
        Board board(pair, QPoint(10, 10));
        const QImage out = board.Paint(BoardView(4, QPointF(0, 0)));
        QCOMPARE(board.panel.DrawnRect(board.item), QRect(40, 40, 8, 4));
        for (int x = 40; x < 44; ++x) {
            QCOMPARE(qGray(out.pixel(x, 41)), 0);
            QCOMPARE(qGray(out.pixel(x + 4, 41)), 255);
        }
        QCOMPARE(QColor(out.pixel(39, 41)), QColor(Qt::white));
    }

    // Reduced, a fine pattern averages out to grey instead of showing a few of its pixels.
    void reducedSmoothly() {
        Board board(Checkerboard(400, 400), QPoint(0, 0));
        const QImage out = board.Paint(BoardView(0.25, QPointF(-40, -40)));
        QCOMPARE(board.panel.DrawnRect(board.item), QRect(10, 10, 100, 100));
        for (int y = 15; y < 105; y += 9) {
            for (int x = 15; x < 105; x += 9) {
                QVERIFY2(std::abs(qGray(out.pixel(x, y)) - 128) < 40,
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }

    // At 1.5625 after a pan the picture fills exactly the pixels of its drawn rectangle.
    void placedAtTheViewsPixels() {
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        Board board(red, QPoint(50, 20));
        const BoardView view(1.5625, QPointF(-10.5, 3.25));
        const QImage out = board.Paint(view);
        const QRect drawn = board.panel.DrawnRect(board.item);
        QCOMPARE(drawn, view.DrawnRect({50, 20, 89, 49}));
        // 40 x 30 at 1.5625: 62.5 x 46.875, to whole pixels.
        QVERIFY(drawn.width() >= 62 && drawn.width() <= 63 && drawn.height() == 47);
        for (const QPoint p : {drawn.topLeft(), drawn.bottomRight(), drawn.center()}) {
            QCOMPARE(QColor(out.pixel(p)), QColor(Qt::red));
        }
        for (const QPoint p :
             {drawn.topLeft() - QPoint(1, 0), drawn.bottomRight() + QPoint(0, 1)}) {
            QCOMPARE(QColor(out.pixel(p)), QColor(Qt::white));
        }
    }

    // At 100 % the board is the one drawn without a view, moved by whole pixels; the bevel
    // stays at the panel's edge, whatever the view.
    void hundredPercentMoved() {
        Board board(Checkerboard(60, 40), QPoint(30, 20));
        const QImage plain = board.Paint(BoardView());
        const QImage moved = board.Paint(BoardView(1, QPointF(-7, 5)));
        QCOMPARE(moved.copy(37 + 1, 15 + 1, 58, 38), plain.copy(30 + 1, 20 + 1, 58, 38));
        const QImage zoomed = board.Paint(BoardView(3, QPointF(100, 100)));
        for (const QPoint p : {QPoint(0, 0), QPoint(299, 199), QPoint(0, 100), QPoint(150, 199)}) {
            QCOMPARE(zoomed.pixel(p), plain.pixel(p));
        }
    }
};

PICBOARD_TEST_MAIN(ViewDrawingTest)
#include "test_view_drawing.moc"
