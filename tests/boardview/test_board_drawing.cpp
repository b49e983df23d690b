// What the window shows of the board after items are moved, restacked, hidden and
// deleted: read back from the window's own pixels, so only the repaints that really
// happened count. How a paint decodes its pictures: all that it draws started together
// before the first is drawn, in runs that fit the pixel budget, and of a large JPEG only
// the part on the board first.
#include "boardview/PanelSurface.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "codecs/JpegDecoder.h"
#include "form/TForm1.h"
#include "graphics/DecodeScheduling.h"
#include "graphics/PixelCache.h"
#include "graphics/TGIFImage.h"
#include "graphics/TJPEGImage.h"
#include "support/BudgetScope.h"
#include "support/CodecWriters.h"
#include "support/FakeGraphic.h"
#include "support/TestBoard.h"
#include "support/TestMain.h"
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

// A picture that reports what the paint asks of it: decodes ahead and draws, in order.
class ProbeGraphic : public FakeGraphic, public DecodeScheduling {
public:
    ProbeGraphic(QString name, QStringList& log, qint64 cost)
        : FakeGraphic(FakeGraphic::Options{.content = Content::kAnyBytes, .size = QSize(40, 40)}),
          name_(std::move(name)), log_(log), cost_(cost) {
        LoadFromBytes("x");
    }
    const DecodeScheduling* Scheduling() const override { return this; }
    qint64 DecodeCost(const QRect& rect, const QRect& visible) const override {
        lastRect_ = rect;
        lastVisible_ = visible;
        return started_ ? 0 : cost_;
    }
    void DecodeAhead(const QRect&, const QRect&) const override {
        started_ = true;
        log_ << QStringLiteral("ahead ") + name_;
    }
    void Draw(QPainter& painter, const QRect& rect) const override {
        log_ << QStringLiteral("draw ") + name_;
        FakeGraphic::Draw(painter, rect);
    }
    QRect LastVisible() const { return lastVisible_; }
    QRect LastRect() const { return lastRect_; }

private:
    QString name_;
    QStringList& log_;
    qint64 cost_;
    mutable bool started_ = false;
    mutable QRect lastRect_;
    mutable QRect lastVisible_;
};

// A picture whose colours change across it, so that any misplaced pixel shows.
QImage Pattern(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb((x * 255 / width + seed * 40) % 256, y * 255 / height,
                                ((x / 64) ^ (y / 64)) * 60 % 256));
        }
    }
    return image;
}

} // namespace

class BoardDrawingTest : public QObject {
    Q_OBJECT

    static bool NearColour(const QColor& shown, QRgb expected) {
        const QRgb s = shown.rgb();
        return std::abs(qRed(s) - qRed(expected)) <= 10 &&
               std::abs(qGreen(s) - qGreen(expected)) <= 10 &&
               std::abs(qBlue(s) - qBlue(expected)) <= 10;
    }

    std::unique_ptr<TestBoard> board_;
    TImage* a_ = nullptr;
    TImage* b_ = nullptr;

    // The colour the window shows at a board point, once pending repaints are done.
    QColor Shown(int x, int y) const {
        QTest::qWait(20);
        const QPoint at = board_->AtBoard(x, y);
        const QImage shot =
            board_->Window()->screen()->grabWindow(board_->Window()->winId()).toImage();
        return shot.pixelColor(at * shot.devicePixelRatio());
    }
    QColor Expected(const QString& name) const {
        if (name == QLatin1String("A")) {
            return Qt::red;
        }
        if (name == QLatin1String("B")) {
            return Qt::green;
        }
        return board_->Form().Panel1->Color();
    }

private slots:
    void init() {
        board_ = std::make_unique<TestBoard>();
        QVERIFY(board_->Exposed());
        a_ = board_->AddItem(QStringLiteral("A"), 10, 10, 40, 40, Qt::red);
        b_ = board_->AddItem(QStringLiteral("B"), 30, 30, 40, 40, Qt::green);
        QCOMPARE(Shown(35, 35), QColor(Qt::green));
    }
    void cleanup() { board_.reset(); }

    void showsWhatChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("shown");
        QTest::newRow("front item over the back one") << "none" << QPoint(35, 35) << "B";
        QTest::newRow("back item where uncovered") << "none" << QPoint(15, 15) << "A";
        QTest::newRow("brought to front") << "front A" << QPoint(35, 35) << "A";
        QTest::newRow("sent to back") << "back B" << QPoint(35, 35) << "A";
        QTest::newRow("old place after a move") << "move A" << QPoint(15, 15) << "board";
        QTest::newRow("new place after a move") << "move A" << QPoint(155, 15) << "A";
        QTest::newRow("moved under the front item") << "move B" << QPoint(35, 35) << "A";
        QTest::newRow("hidden") << "hide B" << QPoint(60, 60) << "board";
        QTest::newRow("hidden uncovers the back") << "hide B" << QPoint(35, 35) << "A";
        QTest::newRow("shown again") << "hide and show B" << QPoint(60, 60) << "B";
        QTest::newRow("deleted") << "delete B" << QPoint(60, 60) << "board";
        QTest::newRow("off the board") << "take B off" << QPoint(60, 60) << "board";
    }
    void showsWhatChanged() {
        QFETCH(QString, change);
        QFETCH(QPoint, at);
        QFETCH(QString, shown);
        if (change == QLatin1String("front A")) {
            a_->BringToFront();
        } else if (change == QLatin1String("back B")) {
            b_->SendToBack();
        } else if (change == QLatin1String("move A")) {
            a_->SetLeft(150);
        } else if (change == QLatin1String("move B")) {
            b_->SetLeft(100);
            a_->SetTop(20);
        } else if (change == QLatin1String("hide B")) {
            b_->SetVisible(false);
        } else if (change == QLatin1String("hide and show B")) {
            b_->SetVisible(false);
            QCOMPARE(Shown(60, 60), Expected(QStringLiteral("board")));
            b_->SetVisible(true);
        } else if (change == QLatin1String("delete B")) {
            delete b_;
        } else if (change == QLatin1String("take B off")) {
            b_->setParent(nullptr);
            delete b_;
        }
        QCOMPARE(Shown(at.x(), at.y()), Expected(shown));
    }

    // Every picture a paint draws has its decode started before the first draw, in runs of
    // decodes that fit the pixel budget together; hidden items start none.
    void paintDecodesAheadTogether_data() {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QStringList>("expected");
        const QStringList together{"ahead P1", "ahead P2", "ahead P3",
                                   "draw P1",  "draw P2",  "draw P3"};
        QTest::newRow("all in the budget") << qint64(1000) << together;
        QTest::newRow("two at a time")
            << qint64(250)
            << QStringList{"ahead P1", "ahead P2", "draw P1", "draw P2", "ahead P3", "draw P3"};
        QTest::newRow("each over the budget")
            << qint64(50)
            << QStringList{"ahead P1", "draw P1", "ahead P2", "draw P2", "ahead P3", "draw P3"};
    }
    void paintDecodesAheadTogether() {
        QFETCH(qint64, budget);
        QFETCH(QStringList, expected);
        const BudgetScope scope(budget);
        QStringList log;
        for (int i = 1; i <= 4; ++i) {
            TImage* item = board_->AddItem(QStringLiteral("P%1").arg(i), 50 * i - 40, 120, 40, 40);
            item->Picture().SetGraphic(
                std::make_unique<ProbeGraphic>(QStringLiteral("P%1").arg(i), log, 100));
            item->SetVisible(i != 4);
        }
        Shown(0, 0); // the one paint after the items came
        QCOMPARE(log, expected);
    }

    // The part of a picture on the board is what the paint asks to decode ahead; a picture
    // drawn at another size is asked for whole.
    void aheadAsksForThePartOnTheBoard() {
        TPanel* panel = board_->Form().Panel1;
        QStringList log;
        TImage* edge = board_->AddItem(QStringLiteral("E"), panel->width() - 30, 100, 40, 40);
        auto probe = std::make_unique<ProbeGraphic>(QStringLiteral("E"), log, 100);
        const ProbeGraphic* edgeProbe = probe.get();
        edge->Picture().SetGraphic(std::move(probe));
        TImage* stretched = board_->AddItem(QStringLiteral("S"), 20, 130, 40, 40);
        probe = std::make_unique<ProbeGraphic>(QStringLiteral("S"), log, 100);
        const ProbeGraphic* stretchedProbe = probe.get();
        stretched->Picture().SetGraphic(std::move(probe));
        stretched->SetAutoSize(false);
        stretched->SetStretch(true);
        stretched->SetWidth(400);
        stretched->SetLeft(panel->width() - 100);
        panel->Invalidate();
        Shown(0, 0);
        QCOMPARE(edgeProbe->LastRect(), QRect(0, 0, 40, 40));
        QCOMPARE(edgeProbe->LastVisible(), QRect(0, 0, 30, 40));
        QCOMPARE(stretchedProbe->LastVisible(), QRect(0, 0, 400, 40));
    }

    // JPEGs on the board: the first paint decodes every one it shows and shows their
    // pixels; of a large one hanging past the board's corner only the part on the board is
    // decoded first, and once the rest has come in the background, moving it shows it.
    void jpegsShowRight() {
        TPanel* panel = board_->Form().Panel1;
        std::vector<TJPEGImage*> shown;
        std::vector<QImage> patterns;
        for (int i = 0; i < 4; ++i) {
            patterns.push_back(Pattern(100, 80, i));
            auto jpeg = std::make_unique<TJPEGImage>();
            jpeg->LoadFromBytes(CodecWriters::Jpeg(patterns.back(), 95));
            shown.push_back(jpeg.get());
            TImage* item = board_->AddItem(QStringLiteral("J%1").arg(i), 5 + 105 * (i % 2),
                                           5 + 85 * (i / 2), 10, 10);
            item->Picture().SetGraphic(std::move(jpeg));
        }
        const QImage big = Pattern(2000, 1500, 7);
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->LoadFromBytes(CodecWriters::Jpeg(big, 95));
        const TJPEGImage* corner = jpeg.get();
        TImage* item =
            board_->AddItem(QStringLiteral("C"), panel->width() - 60, panel->height() - 50, 10, 10);
        item->Picture().SetGraphic(std::move(jpeg));

        QVERIFY(NearColour(Shown(5 + 50, 5 + 70), patterns[0].pixel(50, 70)));
        for (size_t i = 0; i + 1 < shown.size(); ++i) {
            QVERIFY(shown[i]->Decoded());
            const int left = 5 + 105 * int(i % 2);
            const int top = 5 + 85 * int(i / 2);
            QVERIFY(NearColour(Shown(left + 90, top + 10), patterns[i].pixel(90, 10)));
        }
        QVERIFY(corner->PartDecoded());
        QVERIFY(corner->PartArea().width() < 100);
        QVERIFY(NearColour(Shown(panel->width() - 20, panel->height() - 10), big.pixel(40, 40)));
        corner->WaitForDecode();
        item->SetLeft(panel->width() - 1060);
        QVERIFY(NearColour(Shown(panel->width() - 20, panel->height() - 10), big.pixel(1040, 40)));
        QVERIFY(corner->Decoded());
    }

    // Items are clipped to the board, also when dragged past its edge.
    // The JPEGs of a paint's last round decode in bands on several workers, and draw exactly
    // the pixels of a whole decode: chroma subsampled both ways, odd sizes.
    void jpegsDecodedInBandsDrawTheWholeDecodesPixels() {
        a_->SetVisible(false);
        b_->SetVisible(false);
        const QList<QRect> places = {{3, 3, 101, 77}, {110, 3, 99, 81}, {3, 90, 97, 85}};
        std::vector<QImage> wholes;
        std::vector<TJPEGImage*> pictures;
        for (int i = 0; i < places.size(); ++i) {
            const QRect& place = places[i];
            const QByteArray bytes = CodecWriters::SubsampledJpeg(
                Pattern(place.width(), place.height(), i), 2, i == 1 ? 1 : 2);
            const JpegDecoder::Header header = JpegDecoder::ReadHeader(bytes, {1 << 28});
            wholes.push_back(JpegDecoder::Decode(bytes, header));
            auto jpeg = std::make_unique<TJPEGImage>();
            jpeg->LoadFromBytes(bytes);
            pictures.push_back(jpeg.get());
            TImage* item =
                board_->AddItem(QStringLiteral("J%1").arg(i), place.left(), place.top(), 10, 10);
            item->Picture().SetGraphic(std::move(jpeg));
        }
        QTest::qWait(20);
        const QImage shot =
            board_->Window()->screen()->grabWindow(board_->Window()->winId()).toImage();
        for (int i = 0; i < places.size(); ++i) {
            QVERIFY(pictures[size_t(i)]->Decoded());
            const QPoint at = board_->AtBoard(places[i].left(), places[i].top());
            QCOMPARE(shot.copy(QRect(at, places[i].size())).convertToFormat(QImage::Format_RGB32),
                     wholes[size_t(i)].convertToFormat(QImage::Format_RGB32));
        }
    }

    void opaqueItemHidesWhatLiesUnder_data() {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("transparentPixel");
        QTest::addColumn<bool>("proportional");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("hidesUnder");
        const QRect board(0, 0, 300, 100);
        QTest::newRow("opaque over the area") << board << false << false << true << true;
        QTest::newRow("opaque over part of the area")
            << QRect(0, 0, 300, 50) << false << false << true << false;
        QTest::newRow("transparent pixel") << board << true << false << true << false;
        QTest::newRow("hidden") << board << false << false << false << false;
        QTest::newRow("drawn narrower than the area") << board << false << true << true << false;
    }
    // A paint draws the items from the front-most one whose opaque picture covers the whole
    // area painted: the others lie hidden under it, and are not drawn at all.
    void opaqueItemHidesWhatLiesUnder() {
        QFETCH(QRect, place);
        QFETCH(bool, transparentPixel);
        QFETCH(bool, proportional);
        QFETCH(bool, visible);
        QFETCH(bool, hidesUnder);
        auto gif = std::make_unique<TGIFImage>();
        gif->LoadFromBytes(CodecWriters::Gif({.screenWidth = 1,
                                              .screenHeight = 1,
                                              .frame = QRect(0, 0, 1, 1),
                                              .palette = {qRgb(0, 0, 255), qRgb(0, 0, 0)},
                                              .indices = {0},
                                              .transparentIndex = transparentPixel ? 0 : -1}));
        auto* front = new TImage();
        front->Picture().SetGraphic(std::move(gif));
        front->SetStretch(true);
        front->SetProportional(proportional);
        front->SetLeft(place.left());
        front->SetTop(place.top());
        front->SetWidth(place.width());
        front->SetHeight(place.height());
        front->SetVisible(visible);
        front->SetParent(board_->Form().Panel1);
        board_->Form().ImageDataList()->Add(front);
        auto* surface = board_->Form().findChild<PanelSurface*>();
        QVERIFY(surface != nullptr);
        surface->repaint();
        const qint64 drawnBefore = FakeGraphic::drawCount;
        surface->repaint(QRect(0, 0, 150, 100));
        // A and B lie under the GIF, both within the area.
        QCOMPARE(FakeGraphic::drawCount - drawnBefore, hidesUnder ? 0 : 2);
        QCOMPARE(Shown(35, 35), QColor(visible && !transparentPixel ? Qt::blue : Qt::green));
    }

    void clippedToTheBoard() {
        TPanel* panel = board_->Form().Panel1;
        b_->SetLeft(panel->width() - 10);
        QCOMPARE(Shown(panel->width() - 5, 40), QColor(Qt::green));
        QVERIFY(Shown(panel->width() + 2, 40) != QColor(Qt::green));
    }
};

PICBOARD_TEST_MAIN(BoardDrawingTest)
#include "test_board_drawing.moc"
