// Bitmaps drawn under mirroring transforms: ImageBlit gives the pixels Qt's own scaled
// drawing gives where that is safe, and stays inside its pictures where Qt's does not (a
// mirrored picture of which less than a pixel shows; the sanitizer build catches a read or
// write outside).
#include "metafile/ImageBlit.h"
#include "support/TestMain.h"
#include <QPainter>
#include <QTest>

namespace {

// Every pixel a different colour, so that any misplaced pixel shows.
QImage Distinct(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(30 * x + 10, 40 * y + 10, 128));
        }
    }
    return image;
}

using Blit = void (*)(QPainter&, const QRectF&, const QImage&, const QRectF&);

QImage Draw(Blit blit, const QTransform& transform, const QRectF& clip, bool smooth,
            const QRectF& target, const QRectF& source) {
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    if (!clip.isNull()) {
        painter.setClipRect(clip);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.setTransform(transform);
    blit(painter, target, Distinct(9, 7), source);
    painter.end();
    return canvas;
}

void QtBlit(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source) {
    painter.drawImage(target, image, source);
}

int Differing(const QImage& a, const QImage& b, int tolerance) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            count += d > tolerance;
        }
    }
    return count;
}

} // namespace

class TestImageBlit : public QObject {
    Q_OBJECT

private slots:
    void sameAsQtWhereQtIsSafe_data() {
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<QRectF>("clip");
        QTest::addColumn<bool>("smooth");
        QTest::addColumn<QRectF>("source");
        const QTransform both(-3, 0, 0, -4, 60, 62), across(-3, 0, 0, 4, 60, 2),
            down(3, 0, 0, -4, 2, 62), upright(3, 0, 0, 4, 2, 2);
        const QRectF none, part(10, 12, 30, 25);
        const QRectF whole(0, 0, 9, 7), inner(2, 1, 5, 4), fraction(1.5, 0.5, 6, 5.25);
        QTest::newRow("mirrored both ways") << both << none << false << whole;
        QTest::newRow("mirrored across") << across << none << false << inner;
        QTest::newRow("mirrored down") << down << none << false << inner;
        QTest::newRow("upright, left to Qt") << upright << part << false << inner;
        QTest::newRow("clipped part") << both << part << false << whole;
        QTest::newRow("fractional source") << across << none << false << fraction;
        QTest::newRow("smoothed, clipped") << down << part << true << inner;
    }
    void sameAsQtWhereQtIsSafe() {
        QFETCH(QTransform, transform);
        QFETCH(QRectF, clip);
        QFETCH(bool, smooth);
        QFETCH(QRectF, source);
        const QRectF target(0, 0, 18, 14);
        const QImage expected = Draw(QtBlit, transform, clip, smooth, target, source);
        const QImage actual = Draw(ImageBlit::Draw, transform, clip, smooth, target, source);
        QVERIFY(Differing(expected, QImage(64, 64, QImage::Format_ARGB32_Premultiplied), 0) > 0);
        // Smoothing samples the same points; it may round a level apart.
        QCOMPARE(Differing(expected, actual, smooth ? 2 : 0), 0);
    }

    // The transform of a fuzz finding: a picture mirrored upward from 0.475, so that under
    // half a pixel row of it lies on the canvas.
    void mirroredUnderAPixel() {
        QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setClipRect(canvas.rect());
        painter.setTransform(QTransform(0.0180519, 0, 0, -0.475248, 46.2129, 0.475248));
        ImageBlit::Draw(painter, QRectF(0, 0, 50, 50), Distinct(13, 2), QRectF(5, 0, 4, 2));
        painter.end();
        for (int y = 1; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                QCOMPARE(qAlpha(canvas.pixel(x, y)), 0);
            }
        }
    }
};

PICBOARD_TEST_MAIN(TestImageBlit)
#include "test_image_blit.moc"
