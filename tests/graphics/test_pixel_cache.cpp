// The one budget for decoded pixels: least recently used pixels are given back first, a
// reservation holds its room until its decode fills it, a decode for a picture that went
// away is dropped; pictures give back their pixels and decode them again from their bytes,
// and a board of pictures larger than the budget together is drawn one after another within
// it.
#include "base/Exception.h"
#include "graphics/DecodeJob.h"
#include "graphics/DecodeScheduling.h"
#include "graphics/PixelCache.h"
#include "graphics/TBitmap.h"
#include "graphics/TGIFImage.h"
#include "graphics/TJPEGImage.h"
#include "graphics/TPngImage.h"
#include "support/BudgetScope.h"
#include "support/CodecWriters.h"
#include "support/DibWriter.h"
#include "support/RenderGraphic.h"
#include "support/TestMain.h"
#include <QPainter>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

QImage Filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// 10 x 10 RGB32 pixels: 400 bytes.
constexpr qint64 kSmall = 400;

// A picture whose colours change across it, so that any misplaced pixel shows.
QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb(x * 255 / width, y * 255 / height, (x / 8 + y / 8) % 2 * 255));
        }
    }
    return image;
}

} // namespace

class PixelCacheTest : public QObject {
    Q_OBJECT
private slots:
    void defaultBudgetIsAQuarterOfMemoryAtMostTwoGiB() {
        const qint64 budget = PixelCache::DefaultBudget();
        QVERIFY(budget > 0);
        QVERIFY(budget <= qint64(2) << 30);
        QCOMPARE(PixelCache::Instance().Budget(), budget);
    }

    void givesBackTheLeastRecentlyUsed() {
        PixelCache cache(3 * kSmall);
        cache.Insert(1, Filled(10, 10, qRgb(1, 0, 0)));
        cache.Insert(2, Filled(10, 10, qRgb(2, 0, 0)));
        cache.Insert(3, Filled(10, 10, qRgb(3, 0, 0)));
        QCOMPARE(cache.Find(1).pixel(0, 0), qRgb(1, 0, 0)); // 2 is now the oldest
        cache.Insert(4, Filled(10, 10, qRgb(4, 0, 0)));
        QVERIFY(cache.Holds(1));
        QVERIFY(!cache.Holds(2));
        QVERIFY(cache.Holds(3));
        QVERIFY(cache.Holds(4));
        QCOMPARE(cache.Used(), 3 * kSmall);
        cache.Insert(3, Filled(10, 20, qRgb(3, 0, 0))); // replaced, twice the size
        QCOMPARE(cache.Used(), 3 * kSmall);
        QVERIFY(!cache.Holds(1));
        cache.SetBudget(2 * kSmall);
        QVERIFY(cache.Holds(3) && !cache.Holds(4));
        QCOMPARE(cache.Used(), 2 * kSmall);
        cache.Remove(3);
        QCOMPARE(cache.Used(), 0);
        QVERIFY(cache.Find(3).isNull());
    }

    // A single picture larger than the budget is still held, alone.
    void aPictureOverTheBudgetIsHeldAlone() {
        PixelCache cache(2 * kSmall);
        cache.Insert(1, Filled(10, 10, 0));
        cache.Insert(2, Filled(100, 100, 0));
        QVERIFY(cache.Holds(2));
        QVERIFY(!cache.Holds(1));
        cache.Insert(3, Filled(10, 10, 0));
        QVERIFY(!cache.Holds(2));
        QVERIFY(cache.Holds(3));
    }

    void reservationsHoldTheirRoomUntilFilled() {
        PixelCache cache(2 * kSmall);
        cache.Reserve(1, kSmall);
        QVERIFY(!cache.Holds(1));
        QVERIFY(cache.Find(1).isNull());
        cache.Insert(2, Filled(10, 10, 0));
        cache.Insert(3, Filled(10, 10, 0)); // gives back 2, never the reservation
        QVERIFY(!cache.Holds(2));
        QCOMPARE(cache.Used(), 2 * kSmall);
        cache.Insert(1, Filled(10, 10, qRgb(9, 9, 9)), true);
        QCOMPARE(cache.Find(1).pixel(0, 0), qRgb(9, 9, 9));
        // A decode whose picture removed its key meanwhile is dropped.
        cache.Reserve(4, kSmall);
        QVERIFY(!cache.Holds(3));
        cache.Remove(4);
        cache.Insert(4, Filled(10, 10, 0), true);
        QVERIFY(!cache.Holds(4));
        QVERIFY(cache.Holds(1));
        QCOMPARE(cache.Used(), kSmall);
        // Work that may wait reserves only while all reservations fit the budget.
        QVERIFY(cache.ReserveWithinBudget(5, kSmall));
        QVERIFY(!cache.ReserveWithinBudget(6, kSmall + 1));
        cache.Insert(5, Filled(10, 10, 0), true);
        QVERIFY(cache.ReserveWithinBudget(6, 2 * kSmall));
    }

    // Two pictures that fit the budget only one at a time: each draw gives back the other's
    // pixels, and the next draw of it decodes them again, with the same result.
    void picturesDecodeAgainAfterGivingBack_data() {
        QTest::addColumn<QString>("format");
        for (const char* format : {"jpeg", "png", "bmp", "gif"}) {
            QTest::newRow(format) << QString::fromLatin1(format);
        }
    }
    void picturesDecodeAgainAfterGivingBack() {
        QFETCH(QString, format);
        std::unique_ptr<TGraphic> a = Loaded(format);
        std::unique_ptr<TGraphic> b = Loaded(format);
        const BudgetScope budget(64 * 48 * 4 + 100);
        const QImage first = RenderGraphic(*a);
        QVERIFY(HeldNow(*a));
        QVERIFY(PixelCache::Instance().Used() > 64 * 48);
        RenderGraphic(*b);
        QVERIFY(HeldNow(*b));
        QVERIFY(!HeldNow(*a));
        QVERIFY(PixelCache::Instance().Used() <= PixelCache::Instance().Budget());
        QCOMPARE(RenderGraphic(*a), first);
        QVERIFY(HeldNow(*a));
        QVERIFY(!HeldNow(*b));
        QVERIFY(PixelCache::Instance().Used() <= PixelCache::Instance().Budget());
    }

    // Every picture that decodes its pixels offers a paint to decode them ahead when it
    // holds none: the decode starts at once, and the draw then finds the pixels that a draw
    // alone would decode.
    void decodedAheadOfDrawing_data() {
        QTest::addColumn<QString>("format");
        for (const char* format : {"jpeg", "png", "bmp", "gif"}) {
            QTest::newRow(format) << QString::fromLatin1(format);
        }
    }
    void decodedAheadOfDrawing() {
        QFETCH(QString, format);
        const std::unique_ptr<TGraphic> graphic = Loaded(format);
        {
            const BudgetScope giveBack(0); // whatever the load kept
        }
        const DecodeScheduling* scheduling = graphic->Scheduling();
        QVERIFY(scheduling != nullptr);
        const QRect rect(0, 0, 64, 48);
        QVERIFY(scheduling->DecodeCost(rect, rect) >= 64 * 48);
        scheduling->DecodeAhead(rect, rect);
        QCOMPARE(scheduling->DecodeCost(rect, rect), 0);
        QCOMPARE(RenderGraphic(*graphic), RenderGraphic(*Loaded(format)));
    }

    // A stored PNG read for drawing keeps the pixels of its check; read otherwise, it
    // keeps none until drawn. Both draw the same.
    void checkedPngPixelsKeptForDrawing() {
        const QByteArray png = PngOf(Pattern(64, 48));
        TPngImage forDrawing;
        forDrawing.ReadDataForDrawing(png);
        QVERIFY(forDrawing.Decoded());
        TPngImage plain;
        plain.ReadData(png);
        QVERIFY(!plain.Decoded());
        QCOMPARE(RenderGraphic(forDrawing), RenderGraphic(plain));
        TPngImage damaged;
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, damaged.ReadDataForDrawing(png.left(60)));
        QVERIFY(damaged.Empty());
    }

    // Stored PNGs read for drawing keep their pixels while the budget has free room for
    // them, giving nothing back for them; once it has none, they keep none.
    void checkedPngPixelsKeptInFreeRoomOnly() {
        const QByteArray png = PngOf(Pattern(64, 48));
        const qint64 onePicture = 64 * 48 * 4;
        const BudgetScope budget(PixelCache::Instance().Used() + 2 * onePicture + 100);
        TPngImage first;
        first.ReadDataForDrawing(png);
        TPngImage second;
        second.ReadDataForDrawing(png);
        QVERIFY(first.Decoded());
        QVERIFY(second.Decoded());
        TPngImage third;
        third.ReadDataForDrawing(png);
        QVERIFY(!third.Decoded());
        QVERIFY(first.Decoded());
        QVERIFY(second.Decoded());
        QCOMPARE(RenderGraphic(third), RenderGraphic(first));
    }

    // Ten pictures that would need five times the budget together, drawn one after another
    // whole: the pixels held never exceed the budget, and each draws right.
    void tenPicturesDrawnWithinTheBudget() {
        const QImage pattern = Pattern(256, 256);
        const QByteArray bytes = CodecWriters::Jpeg(pattern);
        const qint64 onePicture = 256 * 256 * 4;
        const BudgetScope budget(2 * onePicture);
        std::vector<std::unique_ptr<TJPEGImage>> pictures;
        for (int i = 0; i < 10; ++i) {
            pictures.push_back(std::make_unique<TJPEGImage>());
            pictures.back()->LoadFromBytes(bytes);
        }
        QImage canvas(256, 256, QImage::Format_RGB32);
        for (int round = 0; round < 2; ++round) {
            for (const auto& picture : pictures) {
                canvas.fill(Qt::black);
                QPainter painter(&canvas);
                picture->Draw(painter, QRect(0, 0, 256, 256));
                painter.end();
                QVERIFY(PixelCache::Instance().Used() <= 2 * onePicture);
                QVERIFY(NearColour(canvas.pixel(250, 5), pattern.pixel(250, 5), 12));
            }
        }
        int held = 0;
        for (const auto& picture : pictures) {
            held += picture->Decoded() ? 1 : 0;
        }
        QCOMPARE(held, 2);
        pictures.clear();
        QCOMPARE(PixelCache::Instance().Used(), 0);
    }

    // JPEGs of which only a corner is drawn decode the rest in the background only while
    // those decodes fit the budget together; the others decode when a draw needs them.
    void backgroundDecodesStayWithinTheBudget() {
        const QImage pattern = Pattern(400, 300);
        const QByteArray bytes = CodecWriters::Jpeg(pattern);
        const BudgetScope budget(2 * 400 * 300 * 4 + 100000);
        std::vector<std::unique_ptr<TJPEGImage>> pictures;
        QImage canvas(400, 300, QImage::Format_RGB32);
        for (int i = 0; i < 4; ++i) {
            pictures.push_back(std::make_unique<TJPEGImage>());
            pictures.back()->LoadFromBytes(bytes);
            QPainter painter(&canvas);
            painter.setClipRect(0, 0, 40, 30);
            pictures.back()->Draw(painter, QRect(0, 0, 400, 300));
            QVERIFY(pictures.back()->PartDecoded());
            QVERIFY(PixelCache::Instance().Used() <= PixelCache::Instance().Budget());
        }
        int whole = 0;
        for (const auto& picture : pictures) {
            picture->WaitForDecode();
            whole += picture->Decoded() ? 1 : 0;
        }
        QVERIFY(whole >= 1 && whole <= 2);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        pictures.back()->Draw(painter, QRect(0, 0, 400, 300));
        QVERIFY(pictures.back()->Decoded());
        QVERIFY(NearColour(canvas.pixel(390, 290), pattern.pixel(390, 290), 12));
    }

    // Decodes started together run at the same time, one worker each (up to the cores):
    // each job here waits until all of them have begun.
    void jobsStartedTogetherRunTogether() {
        const int count = std::min(4, QThread::idealThreadCount());
        std::mutex mutex;
        std::condition_variable changed;
        int begun = 0;
        std::atomic<int> together = 0;
        std::vector<std::shared_ptr<DecodeJob>> jobs;
        for (int i = 0; i < count; ++i) {
            jobs.push_back(DecodeJob::Start(
                [&] {
                    std::unique_lock lock(mutex);
                    ++begun;
                    changed.notify_all();
                    // Wide for a busy machine; the wait ends once all have begun.
                    if (changed.wait_for(lock, std::chrono::seconds(60),
                                         [&] { return begun == count; })) {
                        ++together;
                    }
                    return QImage();
                },
                DecodeJob::Priority::Background));
        }
        for (const auto& job : jobs) {
            job->Wait();
        }
        QCOMPARE(together.load(), count);
    }

    // Pixels decoded ahead land in the cache; a picture destroyed before its decode ended
    // leaves nothing behind.
    void decodesAheadAreCollected() {
        const QByteArray bytes = CodecWriters::Jpeg(Pattern(200, 100));
        const qint64 before = PixelCache::Instance().Used();
        {
            std::vector<std::unique_ptr<TJPEGImage>> pictures;
            for (int i = 0; i < 8; ++i) {
                pictures.push_back(std::make_unique<TJPEGImage>());
                pictures.back()->LoadFromBytes(bytes);
                const QRect rect(0, 0, 200, 100);
                QVERIFY(pictures.back()->DecodeCost(rect, rect) >= 200 * 100 * 4);
                pictures.back()->DecodeAhead(rect, rect);
                QCOMPARE(pictures.back()->DecodeCost(rect, rect), 0);
            }
            for (int i = 0; i < 4; ++i) {
                QVERIFY(NearColour(RenderGraphic(*pictures[size_t(i)]).pixel(190, 90),
                                   Pattern(200, 100).pixel(190, 90), 12));
                QVERIFY(pictures[size_t(i)]->Decoded());
            }
        }
        QCOMPARE(PixelCache::Instance().Used(), before);
    }

private:
    static QByteArray PngOf(const QImage& image) {
        CodecWriters::PngContent png;
        png.width = image.width();
        png.height = image.height();
        png.colorType = 2; // RGB
        for (int y = 0; y < image.height(); ++y) {
            QByteArray row;
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                row.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
            }
            png.rows.append(row);
        }
        return CodecWriters::Png(png);
    }
    static QByteArray BmpOf(const QImage& image) {
        const QByteArray dib = DibWriter::Packed(image);
        QByteArray file("BM");
        file += LittleEndian32(quint32(14 + dib.size())) + LittleEndian32(0) + LittleEndian32(54);
        return file + dib;
    }
    static QByteArray LittleEndian32(quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    }
    static QByteArray GifOf(int width, int height) {
        CodecWriters::GifContent gif;
        gif.screenWidth = width;
        gif.screenHeight = height;
        gif.frame = QRect(0, 0, width, height);
        gif.palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
        for (int i = 0; i < width * height; ++i) {
            gif.indices.append(uchar((i / 7 + i / width) % 4));
        }
        return CodecWriters::Gif(gif);
    }
    // A 64 x 48 picture of the format, as read from a board file: nothing decoded yet that
    // the format decodes when drawn.
    static std::unique_ptr<TGraphic> Loaded(const QString& format) {
        const QImage pattern = Pattern(64, 48);
        std::unique_ptr<TGraphic> graphic;
        QByteArray data;
        if (format == QLatin1String("jpeg")) {
            graphic = std::make_unique<TJPEGImage>();
            const QByteArray jpeg = CodecWriters::Jpeg(pattern);
            data = LittleEndian32(quint32(jpeg.size())) + jpeg;
        } else if (format == QLatin1String("png")) {
            graphic = std::make_unique<TPngImage>();
            data = PngOf(pattern);
        } else if (format == QLatin1String("bmp")) {
            graphic = std::make_unique<TBitmap>();
            const QByteArray bmp = BmpOf(pattern);
            data = LittleEndian32(quint32(bmp.size())) + bmp;
        } else {
            graphic = std::make_unique<TGIFImage>();
            data = GifOf(64, 48);
        }
        graphic->ReadData(data);
        return graphic;
    }
    // Whether the picture's pixels are held: drawing it adds nothing to the cache.
    static bool HeldNow(const TGraphic& graphic) {
        if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&graphic)) {
            return jpeg->Decoded();
        }
        if (const auto* png = dynamic_cast<const TPngImage*>(&graphic)) {
            return png->Decoded();
        }
        const QRect rect(0, 0, graphic.Width(), graphic.Height());
        return graphic.Scheduling()->DecodeCost(rect, rect) == 0;
    }
};

PICBOARD_TEST_MAIN(PixelCacheTest)
#include "test_pixel_cache.moc"
