// Metafile records with huge coordinates, radii, angles and pen widths: each draws what GDI
// would show of it inside the picture. Such records once kept a window busy for a minute
// or negated INT_MIN; that their work stays small is shown by BoundedPath's tests, which
// measure the geometry handed to Qt.
#include "graphics/TMetafile.h"
#include "support/DibWriter.h"
#include "support/EmfWriter.h"
#include "support/TestMain.h"
#include "support/WmfWriter.h"
#include <QPainter>
#include <QTest>
#include <cmath>

namespace {

constexpr quint32 NullPen = 0x80000008u;
constexpr quint32 NullBrush = 0x80000005u;
constexpr int kAngleArc = 41, kPie = 47, kChord = 46, kRoundRect = 44;
const QColor Red(255, 0, 0), Green(0, 160, 0), Blue(0, 0, 255), Yellow(255, 255, 0);

QImage Render(const QByteArray& bytes) {
    TMetafile metafile;
    metafile.LoadFromBytes(bytes);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    metafile.Draw(painter, image.rect());
    painter.end();
    return image;
}

bool Untouched(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) == 0;
}

// The rows of column x that hold colour.
QList<int> RowsOf(const QImage& image, int x, QColor colour) {
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == colour) {
            rows << y;
        }
    }
    return rows;
}

// A blue pen, one pixel wide unless told, and no brush.
EmfWriter BluePen(int width = 1, quint32 style = 0) {
    EmfWriter w;
    w.CreatePen(1, style, width, Blue).Select(1).Select(NullBrush);
    return w;
}

// A blue geometric pen (ExtCreatePen) with its style bits, and no brush.
EmfWriter GeometricPen(quint32 style, int width) {
    EmfWriter w;
    w.ExtCreatePen(1, 0x10000 | style, width, Blue).Select(1).Select(NullBrush);
    return w;
}

EmfWriter RedBrushNoPen() {
    EmfWriter w;
    w.CreateBrush(1, 0, Red).Select(1).Select(NullPen);
    return w;
}

// An angle arc on a circle whose top passes through (50, 50): inside the picture it is a
// line along row 50. The pen is moved to the arc's start first, so that the line from the
// current position to the arc stays far outside.
QByteArray ArcThroughMiddle(double radius, double start, double sweep) {
    start = double(float(start)); // as the record holds it
    const double a = std::fmod(start, 360.0) * M_PI / 180;
    const double cy = 50 + radius;
    EmfWriter w = BluePen();
    w.MoveTo(QPoint(int(std::lround(50 + radius * std::cos(a))),
                    int(std::lround(cy - radius * std::sin(a)))));
    w.Record(kAngleArc, {50, qint32(std::lround(cy)), qint32(quint32(radius)),
                         EmfWriter::Float(start), EmfWriter::Float(sweep)});
    return w.Finish();
}

// A rectangle given by its edges, which may lie anywhere in 32 bits.
QList<qint32> Edges(qint32 left, qint32 top, qint32 right, qint32 bottom) {
    return {left, top, right, bottom};
}

} // namespace

class MetafileBoundsTest : public QObject {
    Q_OBJECT
private slots:
    // Huge start angles and radii: the arc still shows where the circle crosses the picture.
    void angleArcWithHugeValues_data() {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("sweep");
        QTest::newRow("start -2^35 degrees") << 1e6 << -std::ldexp(1.0, 35) << 360.0;
        QTest::newRow("radius 2e9") << 2e9 << -std::ldexp(1.0, 35) << 360.0;
        QTest::newRow("start 1e30 degrees") << 1e6 << 1e30 << 360.0;
        QTest::newRow("sweep -1e30 degrees") << 1e6 << 0.0 << -1e30;
    }
    void angleArcWithHugeValues() {
        QFETCH(double, radius);
        QFETCH(double, start);
        QFETCH(double, sweep);
        const QImage image = Render(ArcThroughMiddle(radius, start, sweep));
        for (int x = 5; x < 95; x += 9) {
            const QList<int> rows = RowsOf(image, x, Blue);
            QVERIFY2(rows.size() == 1 && std::abs(rows[0] - 50) <= 1,
                     qPrintable(QStringLiteral("column %1").arg(x)));
        }
    }

    // The current position ends where the whole sweep ends, past a full turn too.
    void angleArcEndsWhereItsSweepEnds() {
        EmfWriter w = BluePen();
        w.MoveTo(QPoint(80, 50));
        w.Record(kAngleArc, {50, 50, 30, EmfWriter::Float(0), EmfWriter::Float(450)});
        w.LineTo(QPoint(50, 0)); // from the arc's end at 90 degrees, (50, 20)
        const QImage image = Render(w.Finish());
        QCOMPARE(image.pixelColor(50, 10), Blue);
        QCOMPARE(image.pixelColor(50, 5), Blue);
        QVERIFY(Untouched(image, 56, 10)); // where a line from (80, 50) would pass
    }

    // An escapement of INT_MIN tenths turns text as its value modulo a full turn does.
    void escapementOfIntMin() {
        auto text = [](int escapement) {
            EmfWriter w;
            w.CreateFont(1, -20, "Arial", 400, escapement).Select(1).SetBkMode(1);
            w.SetTextColor(Blue).ExtTextOutW(QPoint(50, 50), "HHHH");
            return Render(w.Finish());
        };
        const QImage intMin = text(INT_MIN);
        QCOMPARE(intMin, text(INT_MIN % 3600)); // -1248: 124.8 degrees clockwise
        QVERIFY(intMin != text(0));
        bool drawn = false;
        for (int y = 0; y < 100 && !drawn; ++y) {
            for (int x = 0; x < 100 && !drawn; ++x) {
                drawn = !Untouched(intMin, x, y);
            }
        }
        QVERIFY(drawn);
    }

    // A font 200,000 units high drawn 10,000 times smaller: text of about 20 pixels, laid out
    // at a size the font engine takes.
    void hugeFontDrawsAtItsMappedSize() {
        EmfWriter w;
        w.SetWorldTransform(1e-4, 0, 0, 1e-4, 0, 0);
        w.CreateFont(1, -200000, "Arial").Select(1).SetBkMode(1).SetTextColor(Blue);
        w.ExtTextOutW(QPoint(100000, 200000), "HHHH");
        const QImage image = Render(w.Finish());
        int top = 100, bottom = -1, left = 100;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (!Untouched(image, x, y)) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x);
                }
            }
        }
        QVERIFY2(top >= 20 && bottom <= 45 && bottom - top >= 10 && left >= 10,
                 qPrintable(QStringLiteral("ink from row %1 to %2").arg(top).arg(bottom)));
    }

    // A dotted pen three units wide, on a mapping that stretches y 100,000 times, around a
    // pie 1.5 * 10^9 units wide (a fuzz finding that once took seconds): its outline passes
    // below the picture, which stays untouched.
    void stretchedDottedPieLeavesPictureAlone() {
        EmfWriter w;
        w.SetWorldTransform(1, 0, 0, 1e5, 0, 50);
        w.CreatePen(1, 0x2208, 3, Blue).Select(1).Select(NullBrush);
        w.Record(kPie, {10, 10, 1509949530, 0, 90, 50, 50, 10});
        const QImage image = Render(w.Finish());
        for (int y = 0; y < 100; y += 3) {
            for (int x = 0; x < 100; x += 3) {
                QVERIFY(Untouched(image, x, y));
            }
        }
    }

    // A mapping that mirrors both ways turns a bitmap's quadrants round, also drawn into
    // less than a pixel. (Qt's mirrored image scaling once read outside a picture drawn so;
    // the seed stretched_dib_mirrored_under_a_pixel.wmf holds that finding.)
    void mirroredBitmaps_data() {
        QTest::addColumn<int>("height"); // of the destination, in logical units
        QTest::newRow("half the picture") << 50;
        QTest::newRow("under a pixel") << 0;
    }
    void mirroredBitmaps() {
        QFETCH(int, height);
        EmfWriter w;
        w.SetMapMode(8).SetViewportExt(100, 100);
        if (height == 0) { // the fuzz finding's mapping: 300 units make 2.7 by 0.56 pixels
            w.SetWindowOrg(5376, 25726).SetWindowExt(-11200, -53388);
            w.StretchDIBits(QRect(600, 400, 300, 300),
                            DibWriter::Quadrants(8, Red, Green, Blue, Yellow));
        } else {
            w.SetWindowOrg(100, 100).SetWindowExt(-100, -100);
            w.StretchDIBits(QRect(0, 0, 50, height),
                            DibWriter::Quadrants(8, Red, Green, Blue, Yellow));
        }
        const QImage image = Render(w.Finish());
        if (height == 0) { // half a pixel high: at most a row shows
            int rows = 0;
            for (int y = 0; y < 100; ++y) {
                bool inked = false;
                for (int x = 0; x < 100; ++x) {
                    inked = inked || !Untouched(image, x, y);
                }
                rows += inked;
            }
            QVERIFY(rows <= 1);
            return;
        }
        QCOMPARE(image.pixelColor(62, 62), Yellow);
        QCOMPARE(image.pixelColor(87, 62), Blue);
        QCOMPARE(image.pixelColor(62, 87), Green);
        QCOMPARE(image.pixelColor(87, 87), Red);
    }

    // Shapes far larger than the picture: what shows of them is drawn as GDI draws it.
    void hugeShapes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QPoint>("inside");  // a point that shows the shape's colour
        QTest::addColumn<QPoint>("outside"); // a point left untouched
        QTest::addColumn<QColor>("colour");
        const qint32 r = 1000000000; // a circle of radius 1e9 whose top is at row 50
        QTest::newRow("ellipse")
            << RedBrushNoPen().Record(42, Edges(50 - r, 50, 50 + r, 50 + 2 * r)).Finish()
            << QPoint(50, 55) << QPoint(50, 45) << Red;
        QTest::newRow("round rectangle")
            << RedBrushNoPen().Record(kRoundRect, {-r, 50, r, r, r / 2, r / 2}).Finish()
            << QPoint(50, 55) << QPoint(50, 45) << Red;
        QTest::newRow("pie") << RedBrushNoPen()
                                    .Record(kPie,
                                            {50 - r, 50, 50 + r, 50 + 2 * r, 0, 50 + r, 50, 50})
                                    .Finish()
                             << QPoint(60, 55) << QPoint(40, 55) << Red;
        QTest::newRow("chord") << RedBrushNoPen()
                                      .Record(kChord, {50 - r, 50, 50 + r, 50 + 2 * r, 100, 50 + r,
                                                       -100, 50 + r})
                                      .Finish()
                               << QPoint(50, 55) << QPoint(50, 45) << Red;
        QTest::newRow("triangle around the picture")
            << RedBrushNoPen().Poly(3, {{-r, -r}, {r, -r}, {0, r}}).Finish() << QPoint(50, 50)
            << QPoint(-1, -1) << Red;
        // One polygon record holding a huge square and a small one inside it: with the
        // alternate fill, the small one is a hole.
        QTest::newRow("hole in a huge square") << RedBrushNoPen()
                                                      .Poly(3, {{-r, -r},
                                                                {r, -r},
                                                                {r, r},
                                                                {-r, r},
                                                                {-r, -r},
                                                                {20, 20},
                                                                {80, 20},
                                                                {80, 80},
                                                                {20, 80},
                                                                {20, 20}})
                                                      .Finish()
                                               << QPoint(10, 30) << QPoint(50, 50) << Red;
        // A pen two million units wide along a line a million units above the picture.
        QTest::newRow("wide pen far away")
            << BluePen(2000200).MoveTo(QPoint(-r, -1000000)).LineTo(QPoint(r, -1000000)).Finish()
            << QPoint(50, 90) << QPoint(-1, -1) << Blue;
        // A wide pen with miter joins around a thin ellipse 4e9 units tall: Qt's own clipping
        // of such an outline once took seconds.
        QTest::newRow("wide miter pen on a tall ellipse")
            << BluePen(500000, 0x2200).Record(42, Edges(40, -2 * r, 60, 2 * r)).Finish()
            << QPoint(0, 0) << QPoint(-1, -1) << Blue;
        QTest::newRow("line through")
            << BluePen().MoveTo(QPoint(-r, 50)).LineTo(QPoint(r, 50)).Finish() << QPoint(50, 50)
            << QPoint(50, 45) << Blue;
        QTest::newRow("clip rectangle of the whole range")
            << RedBrushNoPen()
                   .Record(30, Edges(INT_MIN, INT_MIN, INT_MAX, INT_MAX))
                   .Rectangle(QRect(10, 10, 80, 80))
                   .Finish()
            << QPoint(50, 50) << QPoint(5, 5) << Red;
        EmfWriter path = BluePen();
        path.BeginPath().Record(kAngleArc,
                                {50, 50 + r, r, EmfWriter::Float(90), EmfWriter::Float(-1e30)});
        QTest::newRow("path of a huge arc")
            << path.EndPath().StrokePath().Finish() << QPoint(50, 50) << QPoint(50, 45) << Blue;
        // A Windows metafile whose window makes one unit fifty pixels: a circle of radius
        // 800,000 pixels with its top at row 50.
        WmfWriter wmf;
        wmf.CreateBrush(0, Red).Select(0).SetWindowOrg(0, 0).SetWindowExt(2, 2);
        wmf.Record(0x0418, {32001, 16002, 1, -16000}); // ellipse: bottom, right, top, left
        QTest::newRow("wmf ellipse") << wmf.Finish() << QPoint(50, 55) << QPoint(50, 45) << Red;
    }
    void hugeShapes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        QFETCH(QColor, colour);
        const QImage image = Render(bytes);
        QCOMPARE(image.pixelColor(inside), colour);
        if (image.rect().contains(outside)) {
            QVERIFY(Untouched(image, outside.x(), outside.y()));
        }
    }

    // Pens wider than the shapes they stroke: where the stroke covers the whole picture
    // it is filled whole, and where its edge, a cap or a gap between dashes is inside, that
    // shows.
    void widePens_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QPoint>>("blue");
        QTest::addColumn<QList<QPoint>>("untouched");
        constexpr int r = 1000000; // circles of this radius around the middle of the picture
        const QList<qint32> circle = Edges(50 - r, 50 - r, 50 + r, 50 + r);
        const QList<QPoint> corners{{0, 0}, {99, 0}, {0, 99}, {99, 99}}, middle{{50, 50}};
        const QList<QPoint> all = corners + middle;
        const struct {
            const char* name;
            quint32 style;
        } pens[] = {{"round", 0}, {"mitred", 0x2000}, {"flat bevelled", 0x1200}};
        for (const auto& pen : pens) {
            // The inner edge of the ring at radius 100, 30 and -100.
            QTest::addRow("%s ring around the picture", pen.name)
                << GeometricPen(pen.style, 2 * r - 200).Record(42, circle).Finish()
                << QList<QPoint>() << all;
            QTest::addRow("%s ring's edge in the picture", pen.name)
                << GeometricPen(pen.style, 2 * r - 60).Record(42, circle).Finish() << corners
                << middle;
            QTest::addRow("%s ring covering the picture", pen.name)
                << GeometricPen(pen.style, 2 * r + 200).Record(42, circle).Finish() << all
                << QList<QPoint>();
            QTest::addRow("%s pie covering the picture", pen.name)
                << GeometricPen(pen.style, 4 * r)
                       .Record(kPie, circle + QList<qint32>{50 + r, 50, 50, 50 - r})
                       .Finish()
                << all << QList<QPoint>();
        }
        // A line from the picture to the right, with a pen four times as wide as it is long:
        // a flat cap leaves the picture left of the line's start alone, a round one does not.
        const auto line = [&](quint32 style) {
            return GeometricPen(style, 4 * r).MoveTo({60, 50}).LineTo({60 + r, 50}).Finish();
        };
        QTest::newRow("flat cap in the picture")
            << line(0x200) << QList<QPoint>{{80, 10}, {99, 99}} << QList<QPoint>{{40, 50}};
        QTest::newRow("round cap in the picture") << line(0) << all << QList<QPoint>();
        QTest::newRow("line in the first dash")
            << line(0x201) << QList<QPoint>{{80, 10}, {99, 99}} << QList<QPoint>{{40, 50}};
        // Dots and gaps of a thousand units along a line two million long: the picture is in
        // a gap.
        QTest::newRow("picture in a gap between dots")
            << GeometricPen(0x202, 1000).MoveTo({-r - 1500, 50}).LineTo({r, 50}).Finish()
            << QList<QPoint>() << all;
    }
    void widePens() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QPoint>, blue);
        QFETCH(QList<QPoint>, untouched);
        const QImage image = Render(bytes);
        for (const QPoint p : blue) {
            QCOMPARE(image.pixelColor(p), Blue);
        }
        for (const QPoint p : untouched) {
            QVERIFY2(Untouched(image, p.x(), p.y()),
                     qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
        }
    }
};

PICBOARD_TEST_MAIN(MetafileBoundsTest)
#include "test_metafile_bounds.moc"
