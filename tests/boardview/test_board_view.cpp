// The board's view: its mapping of board points to the panel's pixels and back, zooming
// about a point, panning, and fitting boxes anywhere in the 32-bit range.
#include "boardview/BoardView.h"
#include "support/TestMain.h"
#include <QTest>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMin = std::numeric_limits<int>::min();
constexpr qint64 kMax = std::numeric_limits<int>::max();

BoardView::Box BoxOf(qint64 left, qint64 top, qint64 width, qint64 height) {
    return {left, top, left + width - 1, top + height - 1};
}

} // namespace

Q_DECLARE_METATYPE(BoardView)
Q_DECLARE_METATYPE(BoardView::Box)

class BoardViewTest : public QObject {
    Q_OBJECT
private slots:
    void mapping_data() {
        QTest::addColumn<BoardView>("view");
        QTest::newRow("identity") << BoardView();
        QTest::newRow("panned") << BoardView(1, QPointF(-37.5, 12.25));
        QTest::newRow("1.5625") << BoardView(1.5625, QPointF(-19.2, 7.68));
        QTest::newRow("32") << BoardView(32, QPointF(100.03, -4.5));
        QTest::newRow("1/64") << BoardView(1.0 / 64, QPointF(-3000.5, 999));
        QTest::newRow("at the upper end") << BoardView(2.5, QPointF(kMax - 100.3, kMax - 50));
        QTest::newRow("at the lower end") << BoardView(0.8, QPointF(kMin, kMin + 0.5));
    }
    // The pixels a box is drawn over hit exactly the box's points, so a box drawn at a
    // pixel is hit there and nowhere else; continuous points go there and back.
    void mapping() {
        QFETCH(BoardView, view);
        const qint64 baseX = qint64(std::floor(view.Origin().x()));
        const qint64 baseY = qint64(std::floor(view.Origin().y()));
        for (const qint64 dx : {0, 1, 7, 64, 150}) {
            const BoardView::Box one = BoxOf(baseX + dx, baseY + dx / 2, 1, 1);
            const QRect drawn = view.DrawnRect(one);
            QVERIFY(!drawn.isEmpty());
            if (view.Zoom() >= 1) {
                // Every pixel of a board point's rectangle shows that point.
                for (const QPoint p : {drawn.topLeft(), drawn.bottomRight()}) {
                    const BoardView::Point at = view.BoardPointAt(p);
                    QCOMPARE(at.x, one.left);
                    QCOMPARE(at.y, one.top);
                }
                QVERIFY(view.BoardPointAt(drawn.topLeft() - QPoint(1, 1)).x < one.left);
                QVERIFY(view.BoardPointAt(drawn.bottomRight() + QPoint(1, 1)).x > one.left);
                QVERIFY(std::abs(drawn.width() - view.Zoom()) <= 1);
            }
            const QPointF board(double(one.left) + 0.25, double(one.top) + 0.75);
            const QPointF back = view.ToBoard(view.ToPanel(board));
            QVERIFY(std::abs(back.x() - board.x()) < 1e-6);
            QVERIFY(std::abs(back.y() - board.y()) < 1e-6);
        }
        // A box is drawn over the pixels whose board points it holds.
        const BoardView::Box box = BoxOf(baseX + 3, baseY + 5, 200, 120);
        const QRect drawn = view.DrawnRect(box);
        const BoardView::Point first = view.BoardPointAt(drawn.topLeft());
        const BoardView::Point last = view.BoardPointAt(drawn.bottomRight());
        QVERIFY(first.x >= box.left && first.y >= box.top);
        QVERIFY(last.x <= box.right && last.y <= box.bottom);
        QVERIFY(view.BoardPointAt(drawn.topLeft() - QPoint(1, 1)).x < box.left);
        QVERIFY(view.BoardPointAt(drawn.bottomRight() + QPoint(1, 1)).y > box.bottom);
    }

    // The identity maps whole points and rectangles to themselves.
    void identity() {
        const BoardView view;
        QVERIFY(view.IsIdentity());
        for (const QPoint p : {QPoint(0, 0), QPoint(-5, 7), QPoint(223, 181)}) {
            const BoardView::Point at = view.BoardPointAt(p);
            QCOMPARE(QPoint(int(at.x), int(at.y)), p);
        }
        QCOMPARE(view.DrawnRect(BoxOf(40, 30, 50, 20)), QRect(40, 30, 50, 20));
        QCOMPARE(view.DrawnRect(BoxOf(-3, -4, 2, 2)), QRect(-3, -4, 2, 2));
    }

    // A notch multiplies the zoom by 1.25 or 0.8, about the point given, within 1/64 to 32;
    // whole notches stay exact.
    void zoomAboutAPoint_data() {
        QTest::addColumn<BoardView>("view");
        QTest::addColumn<double>("notches");
        QTest::addColumn<double>("zoom");
        QTest::newRow("two up") << BoardView() << 2.0 << 1.5625;
        QTest::newRow("one down") << BoardView(1, QPointF(10, 10)) << -1.0 << 0.8;
        QTest::newRow("up and back") << BoardView(0.8, QPointF(3, 4)) << 1.0 << 1.0;
        QTest::newRow("half a notch") << BoardView() << 0.5 << std::sqrt(1.25);
        QTest::newRow("to the largest") << BoardView(30, QPointF()) << 3.0 << 32.0;
        QTest::newRow("to the smallest") << BoardView(0.02, QPointF()) << -4.0 << 1.0 / 64;
        QTest::newRow("below the smallest, further down")
            << BoardView(0.001, QPointF(kMin, kMin)) << -1.0 << 0.001;
        QTest::newRow("below the smallest, up") << BoardView(0.001, QPointF()) << 1.0 << 0.00125;
    }
    void zoomAboutAPoint() {
        QFETCH(BoardView, view);
        QFETCH(double, notches);
        QFETCH(double, zoom);
        const QPointF at(123.5, 45.5);
        const BoardView zoomed = view.ZoomedAbout(at, std::pow(BoardView::kStep, notches));
        QVERIFY2(std::abs(zoomed.Zoom() - zoom) <= 1e-12 * zoom,
                 qPrintable(QString::number(zoomed.Zoom(), 'g', 17)));
        if (zoom == 1.0 || zoom == 1.5625) {
            QCOMPARE(zoomed.Zoom(), zoom);
        }
        const QPointF before = view.ToBoard(at);
        const QPointF after = zoomed.ToBoard(at);
        QVERIFY(std::abs(after.x() - before.x()) <= 1e-6 * std::max(1.0, std::abs(before.x())));
        QVERIFY(std::abs(after.y() - before.y()) <= 1e-6 * std::max(1.0, std::abs(before.y())));
    }

    // Panning moves every board point by the pointer's distance.
    void pan() {
        const BoardView view(1.5625, QPointF(-20, 30));
        const BoardView panned = view.PannedBy(QPointF(25, -10));
        QCOMPARE(panned.Zoom(), view.Zoom());
        for (const QPointF b : {QPointF(0, 0), QPointF(-100, 55), QPointF(kMax, kMin)}) {
            const QPointF moved = panned.ToPanel(b) - view.ToPanel(b);
            QVERIFY(std::abs(moved.x() - 25) < 1e-3 && std::abs(moved.y() + 10) < 1e-3);
        }
        QCOMPARE(view.PannedBy(QPointF()), view);
    }

    // The fit shows the whole box with 16 pixels around it at the largest zoom up to 1,
    // centred, also for boxes at the ends of the range or over all of it.
    void fit_data() {
        QTest::addColumn<BoardView::Box>("box");
        QTest::addColumn<bool>("whole");
        QTest::newRow("small") << BoxOf(40, 30, 50, 20) << true;
        QTest::newRow("wide") << BoxOf(-500, 10, 3000, 40) << false;
        QTest::newRow("tall") << BoxOf(0, 0, 10, 4000) << false;
        QTest::newRow("at the upper end") << BoardView::Box{kMax - 9, kMax - 9, kMax, kMax} << true;
        QTest::newRow("at the lower end") << BoxOf(kMin, kMin, 10, 10) << true;
        QTest::newRow("the whole range") << BoardView::Box{kMin, kMin, kMax, kMax} << false;
        QTest::newRow("one corner to the other")
            << BoardView::Box{kMin, kMax - 100, kMax, kMax} << false;
    }
    void fit() {
        QFETCH(BoardView::Box, box);
        QFETCH(bool, whole);
        const QSize panel(400, 300);
        const BoardView view = BoardView::Fitting(box, panel, 16);
        QVERIFY(view.Zoom() > 0 && view.Zoom() <= 1);
        QCOMPARE(view.Zoom() == 1.0, whole);
        const QRect drawn = view.DrawnRect(box);
        QVERIFY2(drawn.left() >= 15 && drawn.top() >= 15 && drawn.right() <= 400 - 16 &&
                     drawn.bottom() <= 300 - 16,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(drawn.left())
                                .arg(drawn.top())
                                .arg(drawn.right())
                                .arg(drawn.bottom())));
        // Centred, and filling the room on one side unless shown at 100 %.
        QVERIFY(std::abs(drawn.left() - (399 - drawn.right())) <= 1);
        QVERIFY(std::abs(drawn.top() - (299 - drawn.bottom())) <= 1);
        if (!whole) {
            QVERIFY(drawn.width() >= 400 - 32 - 1 || drawn.height() >= 300 - 32 - 1);
        }
        QCOMPARE(BoardView::Fitting(box, panel, 16), view);
    }

    void fitOfNothing() { QVERIFY(BoardView::Fitting({}, QSize(400, 300), 16).IsIdentity()); }

    // Beyond the panel's limit a box is empty or far away, never wrapped round.
    void farAway() {
        const BoardView view(32, QPointF(kMin, kMin));
        const QRect drawn = view.DrawnRect(BoxOf(kMax - 10, kMax - 10, 10, 10));
        QVERIFY(drawn.isEmpty() || drawn.left() > 1 << 29);
        const BoardView::Box shown = view.BoardBoxOf(QRect(0, 0, 400, 300));
        QVERIFY(shown.left <= kMin && shown.right >= kMin + 12 && shown.right < kMin + 100);
    }
};

PICBOARD_TEST_MAIN(BoardViewTest)
#include "test_board_view.moc"
