// Pictures drawn far smaller than their own size: a JPEG decoded reduced at the scale its
// drawn size needs, held in the pixel cache at that size and decoded again at the next
// scale when it grows; other formats drawn from a reduced copy; and the reduction looks
// like a filtered reduction of the whole picture; the same for pictures at their own size in
// a view zoomed out.
#include "boardview/BoardView.h"
#include "boardview/ScaledPicture.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "codecs/JpegDecoder.h"
#include "graphics/PixelCache.h"
#include "graphics/TBitmap.h"
#include "graphics/TJPEGImage.h"
#include "graphics/TPngImage.h"
#include "graphics/TWICImage.h"
#include "support/BudgetScope.h"
#include "support/CodecWriters.h"
#include "support/DibWriter.h"
#include "support/LittleEndian.h"
#include "support/TestMain.h"
#include "support/TiffWriter.h"
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <png.h>

namespace {

// Vertical one-pixel stripes, black and white.
QImage Stripes(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[x] = x % 2 == 0 ? 0 : 255;
        }
    }
    return image;
}

// The top half red, the bottom half blue.
QImage RedOverBlue(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    QPainter(&image).fillRect(0, 0, width, height / 2, qRgb(255, 0, 0));
    return image;
}

QByteArray GreyPng(const QImage& grey) {
    CodecWriters::PngContent content;
    content.width = grey.width();
    content.height = grey.height();
    content.colorType = PNG_COLOR_TYPE_GRAY;
    for (int y = 0; y < grey.height(); ++y) {
        content.rows.append(
            QByteArray(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width()));
    }
    return CodecWriters::Png(content);
}

QByteArray GreyBmp(const QImage& grey) {
    const QByteArray dib = DibWriter::Packed(grey.convertToFormat(QImage::Format_RGB32));
    QByteArray file("BM");
    LittleEndian::Append32(file, quint32(14 + dib.size()));
    LittleEndian::Append32(file, 0);
    LittleEndian::Append32(file, 14 + 40);
    return file + dib;
}

QByteArray GreyTiff(const QImage& grey) {
    TiffWriter::Content content;
    content.width = quint32(grey.width());
    content.height = quint32(grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            content.samples.push_back(grey.constScanLine(y)[x]);
        }
    }
    return TiffWriter::Tiff(content);
}

std::unique_ptr<TGraphic> Loaded(std::unique_ptr<TGraphic> graphic, const QByteArray& bytes) {
    graphic->LoadFromBytes(bytes);
    return graphic;
}

// Items of the given boxes on a board, stretched unless told, each with a copy of one
// picture.
struct Board {
    Board(const TGraphic& picture, const QList<QRect>& boxes, bool stretch = true) {
        panel.resize(1300, 1000);
        for (const QRect& box : boxes) {
            auto* item = new TImage(nullptr);
            item->SetParent(&panel);
            item->SetStretch(stretch);
            item->SetLeft(box.left());
            item->SetTop(box.top());
            item->SetWidth(box.width());
            item->SetHeight(box.height());
            item->Picture().SetGraphic(picture.Clone());
            items.append(item);
        }
    }
    QImage Paint() const {
        QImage out(panel.size(), QImage::Format_RGB32);
        QPainter painter(&out);
        panel.PaintBoard(painter, panel.rect());
        return out;
    }
    const TJPEGImage& Jpeg(int i) const {
        return *static_cast<const TJPEGImage*>(items.at(i)->Picture().Graphic());
    }
    TPanel panel;
    QList<TImage*> items;
};

// The largest difference of grey level between an area of out and reference.
int LargestDifference(const QImage& out, const QRect& area, const QImage& reference) {
    int largest = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            largest = std::max(largest, std::abs(qGray(out.pixel(area.x() + x, area.y() + y)) -
                                                 qGray(reference.pixel(x, y))));
        }
    }
    return largest;
}

// The spread of grey levels over an area.
int Spread(const QImage& out, const QRect& area) {
    int low = 255;
    int high = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = qGray(out.pixel(x, y));
            low = std::min(low, grey);
            high = std::max(high, grey);
        }
    }
    return high - low;
}

// A filtered reduction of a whole picture: halved by Qt's area filter while it stays at
// least twice the box, then reduced to the box by the same filter.
QImage FilteredReduction(QImage whole, QSize box) {
    whole = whole.convertToFormat(QImage::Format_RGB32);
    while (whole.width() >= 2 * box.width() && whole.height() >= 2 * box.height()) {
        whole = whole.scaled(whole.width() / 2, whole.height() / 2, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    return whole.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

const QByteArray& StripeJpeg() {
    static const QByteArray jpeg = CodecWriters::Jpeg(Stripes(4000, 3000), 98);
    return jpeg;
}

const QByteArray& StripePng() {
    static const QByteArray png = GreyPng(Stripes(4000, 3000));
    return png;
}

} // namespace

class ReducedDrawingTest : public QObject {
    Q_OBJECT
private slots:
    // The smallest reduced decode still at least the drawn size on both sides, and none
    // unless the picture is drawn at most half its size on both sides.
    void denominatorCoversTheDrawnSize_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("drawn");
        QTest::addColumn<int>("denominator");
        QTest::newRow("an eighth") << QSize(4000, 3000) << QSize(200, 150) << 8;
        QTest::newRow("exactly an eighth") << QSize(4000, 3000) << QSize(500, 375) << 8;
        QTest::newRow("past an eighth") << QSize(4000, 3000) << QSize(501, 375) << 4;
        QTest::newRow("a quarter") << QSize(4000, 3000) << QSize(1000, 750) << 4;
        QTest::newRow("a half") << QSize(4000, 3000) << QSize(1001, 750) << 2;
        QTest::newRow("exactly half") << QSize(4000, 3000) << QSize(2000, 1500) << 2;
        QTest::newRow("wider than half") << QSize(4000, 3000) << QSize(2001, 1500) << 1;
        QTest::newRow("one side long") << QSize(4000, 3000) << QSize(100, 2000) << 1;
        QTest::newRow("odd sides round up") << QSize(4001, 3001) << QSize(501, 376) << 8;
        QTest::newRow("nothing drawn") << QSize(4000, 3000) << QSize(0, 0) << 1;
    }
    void denominatorCoversTheDrawnSize() {
        QFETCH(QSize, picture);
        QFETCH(QSize, drawn);
        QFETCH(int, denominator);
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(
            CodecWriters::RgbJpegByRows(picture.width(), picture.height(), 50, [](int, uchar*) {}));
        QCOMPARE(jpeg.DenominatorFor(drawn), denominator);
    }

    // The drawn size is the box in device pixels; a copy is made at that size and drawn
    // into the box.
    void drawnSizeIsInDevicePixels_data() {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("one") << QSize(200, 150) << 1.0 << QSize(200, 150);
        QTest::newRow("two") << QSize(200, 150) << 2.0 << QSize(400, 300);
        QTest::newRow("one and a half") << QSize(201, 151) << 1.5 << QSize(302, 227);
        QTest::newRow("never empty") << QSize(2, 2) << 0.25 << QSize(1, 1);
    }
    void drawnSizeIsInDevicePixels() {
        QFETCH(QSize, box);
        QFETCH(qreal, ratio);
        QFETCH(QSize, drawn);
        QCOMPARE(ScaledPicture::DrawnSize(box, ratio), drawn);
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(CodecWriters::Jpeg(RedOverBlue(1600, 1200), 90));
        ScaledPicture scaled;
        QImage out(box, QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter painter(&out);
        scaled.Draw(painter, jpeg, QRect(QPoint(0, 0), box), drawn);
        QVERIFY(scaled.Holds(drawn));
        QCOMPARE(scaled.Bytes(), qint64(drawn.width()) * drawn.height() * 4);
        // A copy of one pixel is the mean of the whole picture.
        if (drawn.width() > 1) {
            QVERIFY(qRed(out.pixel(0, 0)) > 200);
            QVERIFY(qBlue(out.pixel(box.width() - 1, box.height() - 1)) > 200);
        } else {
            QVERIFY(qRed(out.pixel(0, 0)) > 100 && qBlue(out.pixel(1, 1)) > 100);
        }
    }

    // A board of small photos holds small pictures: each decoded at 1/8, none whole. An
    // item grown past its decode is decoded again at the next scale, which stays when it
    // shrinks back; grown past half the picture it is decoded whole.
    void reducedDecodesFollowTheDrawnSize() {
        const BudgetScope budget(qint64(512) << 20);
        TJPEGImage picture;
        picture.LoadFromBytes(CodecWriters::Jpeg(RedOverBlue(1600, 1200), 90));
        Board board(picture,
                    {QRect(0, 0, 200, 150), QRect(200, 0, 200, 150), QRect(400, 0, 200, 150)});
        const qint64 before = PixelCache::Instance().Used();
        const QImage out = board.Paint();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(board.Jpeg(i).ReducedDenominator(), 8);
            QVERIFY(!board.Jpeg(i).Decoded());
        }
        QVERIFY(PixelCache::Instance().Used() - before <= 3 * 200 * 150 * 4);
        QCOMPARE(QColor(out.pixel(100, 30)).red() > 200, true);
        QCOMPARE(QColor(out.pixel(100, 120)).blue() > 200, true);

        board.items[0]->SetWidth(400);
        board.items[0]->SetHeight(300);
        board.Paint();
        QCOMPARE(board.Jpeg(0).ReducedDenominator(), 4);
        QCOMPARE(board.Jpeg(1).ReducedDenominator(), 8);
        board.items[0]->SetWidth(250);
        board.items[0]->SetHeight(180);
        board.Paint();
        QCOMPARE(board.Jpeg(0).ReducedDenominator(), 4);
        board.items[0]->SetWidth(900);
        board.items[0]->SetHeight(675);
        board.Paint();
        QCOMPARE(board.Jpeg(0).ReducedDenominator(), 0);
        QVERIFY(board.Jpeg(0).Decoded());
    }

    // Other formats drawn small hold only a reduced copy: their whole pixels go back to the
    // budget, until the picture is drawn larger than half its size again.
    void reducedCopyGivesTheWholeBack_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("png") << QStringLiteral("png");
        QTest::newRow("bmp") << QStringLiteral("bmp");
        QTest::newRow("tiff") << QStringLiteral("tiff");
    }
    void reducedCopyGivesTheWholeBack() {
        QFETCH(QString, format);
        const BudgetScope budget(qint64(256) << 20);
        QImage grey(800, 600, QImage::Format_Grayscale8);
        grey.fill(40);
        QPainter(&grey).fillRect(0, 300, 800, 300, QColor(220, 220, 220));
        const std::unique_ptr<TGraphic> picture =
            format == QLatin1String("png") ? Loaded(std::make_unique<TPngImage>(), GreyPng(grey))
            : format == QLatin1String("bmp")
                ? Loaded(std::make_unique<TBitmap>(), GreyBmp(grey))
                : Loaded(std::make_unique<TWICImage>(), GreyTiff(grey));
        const qint64 before = PixelCache::Instance().Used();
        Board board(*picture, {QRect(0, 0, 100, 75)});
        const QImage small = board.Paint();
        const qint64 held = PixelCache::Instance().Used() - before;
        QVERIFY2(held > 0 && held <= 100 * 75 * 4, qPrintable(QString::number(held)));
        QVERIFY(std::abs(qGray(small.pixel(50, 10)) - 40) <= 2);
        QVERIFY(std::abs(qGray(small.pixel(50, 65)) - 220) <= 2);
        board.items[0]->SetWidth(500);
        board.items[0]->SetHeight(375);
        board.Paint();
        QVERIFY(PixelCache::Instance().Used() - before >= 800 * 600 * 4);
    }

    // A JPEG cut short shows its rows that decoded and grey below, reduced as whole.
    void damagedJpegShowsWhatDecoded() {
        QByteArray jpeg = CodecWriters::Jpeg(RedOverBlue(1600, 1200), 90);
        jpeg.truncate(jpeg.size() / 4);
        TJPEGImage picture;
        picture.LoadFromBytes(jpeg);
        Board board(picture, {QRect(0, 0, 200, 150)});
        const QImage out = board.Paint();
        QCOMPARE(board.Jpeg(0).ReducedDenominator(), 8);
        QVERIFY(qRed(out.pixel(100, 5)) > 200 && qBlue(out.pixel(100, 5)) < 60);
        QCOMPARE(QColor(out.pixel(100, 145)), QColor(128, 128, 128));
    }

    // One-pixel stripes shrunk a long way are an even grey, as a filtered reduction of the
    // whole decode is, at every scale and in both the reduced decode and the reduced copy.
    void stripesReduceToEvenGrey_data() {
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<QSize>("box");
        for (const bool jpeg : {true, false}) {
            for (const QSize box : {QSize(200, 150), QSize(333, 250), QSize(640, 480),
                                    QSize(1001, 751), QSize(1250, 938)}) {
                QTest::addRow("%s %dx%d", jpeg ? "jpeg" : "png", box.width(), box.height())
                    << jpeg << box;
            }
        }
    }
    void stripesReduceToEvenGrey() {
        QFETCH(bool, jpeg);
        QFETCH(QSize, box);
        const std::unique_ptr<TGraphic> picture =
            jpeg ? Loaded(std::make_unique<TJPEGImage>(), StripeJpeg())
                 : Loaded(std::make_unique<TPngImage>(), StripePng());
        const QImage whole =
            jpeg ? JpegDecoder::Decode(
                       StripeJpeg(), JpegDecoder::ReadHeader(StripeJpeg(), {TGraphic::kMaxPixels}))
                 : Stripes(4000, 3000);
        const QImage reference = FilteredReduction(whole, box);
        Board board(*picture, {QRect(QPoint(0, 0), box)});
        const QImage out = board.Paint();
        const QRect area(QPoint(0, 0), box);
        const int difference = LargestDifference(out, area, reference);
        const int spread = Spread(out, area);
        QVERIFY2(difference <= 4, qPrintable(QString::number(difference)));
        QVERIFY2(spread <= 4, qPrintable(QString::number(spread)));
    }

    // A board of pictures at their own size seen zoomed out: each JPEG decoded reduced at
    // the scale its box in the view needs and none whole, a PNG holding only its reduced
    // copy; each drawn as an even grey close to a filtered reduction of the whole picture,
    // and a second paint draws the copies it made.
    void zoomedOutViewDrawsReducedPixels_data() {
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("denominator");
        QTest::newRow("jpeg at 1/4") << true << 0.25 << 1 << 4;
        QTest::newRow("jpeg at 0.3") << true << 0.3 << 1 << 2;
        // Fourteen steps down from 100 %: about 1/22.
        QTest::newRow("25 jpegs at 0.8^14") << true << std::pow(0.8, 14) << 25 << 8;
        QTest::newRow("png at 1/4") << false << 0.25 << 1 << 4;
    }
    void zoomedOutViewDrawsReducedPixels() {
        QFETCH(bool, jpeg);
        QFETCH(double, zoom);
        QFETCH(int, pictures);
        QFETCH(int, denominator);
        const BudgetScope budget(qint64(512) << 20);
        const std::unique_ptr<TGraphic> picture =
            jpeg ? Loaded(std::make_unique<TJPEGImage>(), StripeJpeg())
                 : Loaded(std::make_unique<TPngImage>(), StripePng());
        const QImage whole =
            jpeg ? JpegDecoder::Decode(
                       StripeJpeg(), JpegDecoder::ReadHeader(StripeJpeg(), {TGraphic::kMaxPixels}))
                 : Stripes(4000, 3000);
        QList<QRect> boxes;
        for (int i = 0; i < pictures; ++i) {
            boxes.append(QRect((i % 5) * 4400, (i / 5) * 3300, 4000, 3000));
        }
        const qint64 before = PixelCache::Instance().Used();
        Board board(*picture, boxes, false);
        board.panel.SetView(BoardView(zoom, QPointF(-40, -40)));
        const QImage out = board.Paint();
        const qint64 reducedBytes = qint64(4000 / denominator) * (3000 / denominator) * 4;
        const qint64 held = PixelCache::Instance().Used() - before;
        QVERIFY2(held > 0 && held <= pictures * reducedBytes, qPrintable(QString::number(held)));
        for (int i = 0; i < pictures; ++i) {
            if (jpeg) {
                QCOMPARE(board.Jpeg(i).ReducedDenominator(), denominator);
                QVERIFY(!board.Jpeg(i).Decoded());
            }
            QVERIFY(board.items[i]->ScaledCopyCurrent());
            const QRect drawn = board.panel.DrawnRect(board.items[i]);
            QCOMPARE(board.items[i]->DrawnSize(), drawn.size());
            const QImage reference = FilteredReduction(whole, drawn.size());
            const int difference = LargestDifference(out, drawn, reference);
            const int spread = Spread(out, drawn);
            QVERIFY2(difference <= 4, qPrintable(QString::number(difference)));
            QVERIFY2(spread <= 4, qPrintable(QString::number(spread)));
        }
        const qint64 copies = ScaledPicture::CopiesMade();
        QCOMPARE(board.Paint(), out);
        QCOMPARE(ScaledPicture::CopiesMade(), copies);
    }
};

PICBOARD_TEST_MAIN(ReducedDrawingTest)
#include "test_reduced_drawing.moc"
