// Paths cut to an area before Qt strokes or fills them: what shows inside the area is
// unchanged, and what is handed on stays inside the area and small however large the
// path is.
#include "metafile/BoundedPath.h"
#include "support/TestMain.h"
#include <QPainter>
#include <QTest>
#include <cmath>

namespace {

const QRectF kImageArea(0, 0, 100, 100);
const QRectF kArea = kImageArea.adjusted(-2, -2, 2, 2);

QImage Fill(const QPainterPath& path) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillPath(path, Qt::black);
    return image;
}

QImage Stroke(const QPainterPath& path, double width) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QPen pen(Qt::black, width);
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(path, pen);
    return image;
}

int Differences(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return count;
}

QPainterPath Polygon(const QList<QPointF>& points, Qt::FillRule rule = Qt::OddEvenFill) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    path.setFillRule(rule);
    return path;
}

// Every element of path lies inside area.
bool AllInside(const QPainterPath& path, const QRectF& area) {
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPointF p = path.elementAt(i);
        if (!(p.x() >= area.left() && p.x() <= area.right() && p.y() >= area.top() &&
              p.y() <= area.bottom())) {
            return false;
        }
    }
    return true;
}

} // namespace

class BoundedPathTest : public QObject {
    Q_OBJECT
private slots:
    // A circle of radius 10^9 through the area: a few hundred points, all inside the area
    // and on the circle, where Qt would flatten and walk all of its 6 * 10^9 units.
    void hugeCircleBecomesAFewSegments_data() {
        QTest::addColumn<bool>("fill");
        QTest::newRow("stroke") << false;
        QTest::newRow("fill") << true;
    }
    void hugeCircleBecomesAFewSegments() {
        QFETCH(bool, fill);
        const double r = 1e9;
        const QPointF centre(50, 50 + r);
        QPainterPath circle;
        circle.addEllipse(centre, r, r);
        const QPainterPath cut =
            fill ? BoundedPath::ForFill(circle, kArea) : BoundedPath::ForStroke(circle, kArea);
        QVERIFY(AllInside(cut, kArea));
        QVERIFY2(cut.elementCount() > 2 && cut.elementCount() < 400,
                 qPrintable(QString::number(cut.elementCount())));
        for (int i = 0; i < cut.elementCount(); ++i) {
            const QPointF p = cut.elementAt(i);
            const bool onEdge = p.y() == kArea.bottom() || std::abs(p.x() - kArea.left()) < 1e-6 ||
                                std::abs(p.x() - kArea.right()) < 1e-6;
            const double off = std::abs(QLineF(centre, p).length() - r);
            QVERIFY2(off < 0.5 || (fill && onEdge), qPrintable(QString::number(off)));
        }
    }

    // Inside the area the cut path fills exactly as the path does, with either rule.
    void fillUnchangedInsideArea_data() {
        QTest::addColumn<QPainterPath>("path");
        const QList<QPointF> star{
            {50, -4000}, {4000, 3000}, {-4000, -800}, {4000, -800}, {-4000, 3000}};
        QTest::newRow("star, alternate") << Polygon(star);
        QTest::newRow("star, winding") << Polygon(star, Qt::WindingFill);
        QPainterPath ring = Polygon({{-5000, -5000}, {5000, -5000}, {5000, 5000}, {-5000, 5000}});
        ring.addPolygon(QPolygonF({QPointF(20, 20), {80, 20}, {80, 80}, {20, 80}}));
        QTest::newRow("ring, alternate") << ring;
        ring.setFillRule(Qt::WindingFill);
        QTest::newRow("ring, winding") << ring;
        QTest::newRow("thin wedge crossing") << Polygon({{-9000, 40}, {9000, 60}, {9000, 61}});
        QTest::newRow("all outside") << Polygon({{200, 200}, {300, 200}, {250, 300}});
        QTest::newRow("all inside") << Polygon({{10, 10}, {90, 30}, {40, 90}});
    }
    void fillUnchangedInsideArea() {
        QFETCH(QPainterPath, path);
        const QPainterPath cut = BoundedPath::ForFill(path, kArea);
        QVERIFY(AllInside(cut, kArea));
        QCOMPARE(Differences(Fill(path), Fill(cut)), 0);
    }

    // Curves are flattened within the tolerance: at most the pixels along the edge differ.
    void curvedFillWithinTolerance() {
        QPainterPath circle;
        circle.addEllipse(QPointF(50, 2050), 2000, 2000);
        const QPainterPath cut = BoundedPath::ForFill(circle, kArea);
        QVERIFY(AllInside(cut, kArea));
        QVERIFY(Differences(Fill(circle), Fill(cut)) <= 10);
    }

    // Strokes keep what shows of every segment, wide pens included (given the reach).
    void strokeUnchangedInsideArea_data() {
        QTest::addColumn<double>("width");
        QTest::newRow("hairline") << 0.0;
        QTest::newRow("wide") << 9.0;
    }
    void strokeUnchangedInsideArea() {
        QFETCH(double, width);
        QPainterPath zigzag(QPointF(-3000, 10));
        zigzag.lineTo(3000, 20);
        zigzag.lineTo(50, 50);
        zigzag.lineTo(70, 5000);
        const QRectF area = kImageArea.adjusted(-width - 2, -width - 2, width + 2, width + 2);
        const QPainterPath cut = BoundedPath::ForStroke(zigzag, area);
        QVERIFY(AllInside(cut, area));
        // Lines clipped at another point may round a pixel differently along their length.
        QVERIFY(Differences(Stroke(zigzag, width), Stroke(cut, width)) <= 4);
    }

    // A closed figure inside the area stays closed, so it keeps its joins.
    void figureInsideKeepsItsPoints() {
        const QPainterPath square = Polygon({{10, 10}, {90, 10}, {90, 90}, {10, 90}});
        const QPainterPath cut = BoundedPath::ForStroke(square, kArea);
        QCOMPARE(cut.elementCount(), square.elementCount());
        QCOMPARE(QPointF(cut.elementAt(cut.elementCount() - 1)), QPointF(cut.elementAt(0)));
        QVERIFY(BoundedPath::Inside(square, kArea));
    }

    // A figure far beyond what Qt's rasterizer takes leaves nothing; the others stay.
    void farFiguresLeaveNothing() {
        QPainterPath path = Polygon({{10, 10}, {20, 10}, {20, 20}});
        path.addPolygon(QPolygonF({QPointF(1e100, 0), {0, 1e100}, {1e100, 1e100}}));
        QVERIFY(!BoundedPath::Inside(path, kArea));
        QCOMPARE(BoundedPath::ForFill(path, kArea).boundingRect(), QRectF(10, 10, 10, 10));
        QCOMPARE(BoundedPath::ForStroke(path, kArea).boundingRect(), QRectF(10, 10, 10, 10));
    }
};

PICBOARD_TEST_MAIN(BoundedPathTest)
#include "test_bounded_path.moc"
