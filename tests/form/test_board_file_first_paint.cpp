// The first paint after a load: a PNG whose item lies on the board in view keeps the pixels
// its check decoded at load, so that loading and painting it decode it once, and draws the
// same pixels as a picture decoded for the paint. Items off the board or hidden, and
// pictures with no free room in the pixel budget, keep none. A board of opaque stretched
// GIFs paints its front one only.
#include "base/TList.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "codecs/PngDecoder.h"
#include "form/TForm1.h"
#include "graphics/PixelCache.h"
#include "graphics/TGIFImage.h"
#include "graphics/TPngImage.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include "support/BoardFolder.h"
#include "support/BoardItems.h"
#include "support/BudgetScope.h"
#include "support/CodecWriters.h"
#include "support/FakeGraphic.h"
#include "support/PictureBytes.h"
#include "support/TestBoard.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <optional>

namespace {

// Colours that change across the picture, so that any misplaced pixel shows.
QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * 7 + y * 13) % 256));
        }
    }
    return image;
}

// Colours that barely compress, so that the file is large enough for a worker to check it.
QImage Noise(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, random.generate() | 0xFF000000U);
        }
    }
    return image;
}

// The passes over PNG rows, checks and decodes, on any thread.
std::atomic<qint64> rowPasses{0};
void CountRowPass() {
    ++rowPasses;
}

} // namespace

class BoardFileFirstPaintTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BoardFolder> folder_;
    std::unique_ptr<TestBoard> board_;

    TForm1& Form() { return board_->Form(); }

    // The window's pixels of a board rectangle, once pending repaints are done.
    QImage Shown(const QRect& onBoard) const {
        QTest::qWait(20);
        QWindow* window = board_->Window();
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        const qreal ratio = shot.devicePixelRatio();
        const QPoint at = board_->AtBoard(onBoard.left(), onBoard.top()) * ratio;
        return shot.copy(QRect(at, onBoard.size() * ratio)).convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase() {
        PngDecoder::SetRowPassObserver(&CountRowPass);
        FakeGraphic::Register(FakeGraphic::TextPicture());
    }
    void cleanupTestCase() { PngDecoder::SetRowPassObserver(nullptr); }
    void init() {
        folder_ = std::make_unique<BoardFolder>();
        QVERIFY(folder_->Entered());
        board_ = std::make_unique<TestBoard>();
        QVERIFY(board_->Exposed());
    }
    void cleanup() {
        board_.reset();
        folder_.reset();
    }

    void checkedPixelsKeptForTheFirstPaint_data() {
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("tightBudget");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("passes"); // row passes of loading and painting together
        QTest::newRow("on the board") << QRect(30, 20, 61, 47) << true << false << true << 1;
        QTest::newRow("partly on the board")
            << QRect(200, 150, 61, 47) << true << false << true << 1;
        QTest::newRow("off the board") << QRect(400, 20, 61, 47) << true << false << false << 1;
        QTest::newRow("hidden") << QRect(30, 20, 61, 47) << false << false << false << 1;
        QTest::newRow("no free room in the budget")
            << QRect(30, 20, 61, 47) << true << true << false << 2;
    }
    void checkedPixelsKeptForTheFirstPaint() {
        QFETCH(QRect, bounds);
        QFETCH(bool, visible);
        QFETCH(bool, tightBudget);
        QFETCH(bool, kept);
        QFETCH(int, passes);
        const QImage pattern = Pattern(bounds.width(), bounds.height());
        TImage* item = board_->AddItem(QStringLiteral("A"), bounds.left(), bounds.top(),
                                       bounds.width(), bounds.height());
        auto picture = std::make_unique<TPngImage>();
        picture->LoadFromBytes(fixtures::Png(pattern));
        item->Picture().SetGraphic(std::move(picture));
        item->SetVisible(visible);
        Form().Button1Click(nullptr);
        Form().MenuDeleteAllClick(nullptr);
        // The budget has room for the picture, but not beside another one held.
        const std::optional<BudgetScope> budget =
            tightBudget ? std::make_optional<BudgetScope>(PixelCache::Instance().Used() +
                                                          bounds.width() * bounds.height() * 5)
                        : std::nullopt;
        std::unique_ptr<TPngImage> other;
        if (tightBudget) {
            other = std::make_unique<TPngImage>();
            other->LoadFromBytes(fixtures::Png(Pattern(bounds.width(), bounds.height())));
            QVERIFY(other->Decoded());
        }

        const qint64 before = rowPasses.load();
        Form().Button2Click(nullptr);
        QCOMPARE(ListItems(Form()).size(), 1);
        const auto* loaded =
            dynamic_cast<const TPngImage*>(ListItems(Form())[0]->Picture().Graphic());
        QVERIFY(loaded != nullptr);
        QCOMPARE(loaded->Decoded(), kept);
        QCOMPARE(rowPasses.load() - before, qint64(1));

        // Inside the board's bevel.
        const QRect onBoard = bounds & Form().Panel1->rect().adjusted(1, 1, -1, -1);
        const QImage shown = Shown(onBoard);
        QCOMPARE(rowPasses.load() - before, qint64(passes));
        if (visible && !onBoard.isEmpty()) {
            QCOMPARE(shown, pattern.copy(onBoard.translated(-bounds.topLeft())));
        }
    }

    // Pictures checked on the workers, on the board and off it: each is decoded once by the
    // load and the paint together, and those shown draw their own pixels.
    void manyPicturesDecodedOnce() {
        struct Placed {
            QRect bounds;
            QImage picture;
        };
        QList<Placed> placed;
        for (int i = 0; i < 8; ++i) {
            const bool onBoard = i % 2 == 0;
            const QRect bounds(onBoard ? 10 + i * 20 : 400 + i * 10, 10 + i * 15, 90, 70);
            placed.append({bounds, Noise(bounds.width(), bounds.height(), quint32(i + 1))});
            TImage* item = board_->AddItem(QString(QLatin1Char('A' + i)), bounds.left(),
                                           bounds.top(), bounds.width(), bounds.height());
            auto picture = std::make_unique<TPngImage>();
            picture->LoadFromBytes(fixtures::Png(placed.last().picture));
            QVERIFY(picture->DataSize() > 16 << 10);
            item->Picture().SetGraphic(std::move(picture));
        }
        Form().Button1Click(nullptr);
        Form().MenuDeleteAllClick(nullptr);

        const qint64 before = rowPasses.load();
        Form().Button2Click(nullptr);
        const QList<TImage*> items = ListItems(Form());
        QCOMPARE(items.size(), placed.size());
        for (int i = 0; i < items.size(); ++i) {
            const auto* loaded = dynamic_cast<const TPngImage*>(items[i]->Picture().Graphic());
            QVERIFY(loaded != nullptr);
            QCOMPARE(loaded->Decoded(), i % 2 == 0);
        }
        QCOMPARE(rowPasses.load() - before, qint64(placed.size()));
        // The front-most item shown, where no other covers it.
        const Placed& front = placed[6];
        const QRect onBoard = front.bounds & Form().Panel1->rect().adjusted(1, 1, -1, -1);
        QCOMPARE(Shown(onBoard), front.picture.copy(onBoard.translated(-front.bounds.topLeft())));
        QCOMPARE(rowPasses.load() - before, qint64(placed.size()));
    }

    void stretchedGifsHideTheItemsUnder_data() {
        QTest::addColumn<bool>("opaque");
        QTest::newRow("opaque pixel") << true;
        QTest::newRow("transparent pixel") << false;
    }
    // A board file of one-pixel GIFs stretched over 16384 x 16384 pixels, in front of a
    // picture over the board: where they are opaque, no paint of the loaded board draws
    // the picture behind them. The board is saved back unchanged.
    void stretchedGifsHideTheItemsUnder() {
        QFETCH(bool, opaque);
        constexpr int kGifs = 500;
        TMemoryStream board;
        TImage behind;
        behind.SetAutoSize(true);
        auto probe = std::make_unique<FakeGraphic>(FakeGraphic::TextPicture());
        probe->LoadFromBytes(FakeGraphic::TextBytes(400, 300, Qt::red));
        behind.Picture().SetGraphic(std::move(probe));
        ComponentStream::WriteComponent(board, behind);
        TImage stretched;
        auto gif = std::make_unique<TGIFImage>();
        gif->LoadFromBytes(CodecWriters::Gif({.screenWidth = 1,
                                              .screenHeight = 1,
                                              .frame = QRect(0, 0, 1, 1),
                                              .palette = {qRgb(0, 0, 255), qRgb(0, 0, 0)},
                                              .indices = {0},
                                              .transparentIndex = opaque ? -1 : 0}));
        stretched.Picture().SetGraphic(std::move(gif));
        stretched.SetStretch(true);
        stretched.SetWidth(16384);
        stretched.SetHeight(16384);
        for (int i = 0; i < kGifs; ++i) {
            ComponentStream::WriteComponent(board, stretched);
        }
        WriteFile(folder_->BoardFile(), board.Bytes());

        const qint64 drawnBefore = FakeGraphic::drawCount;
        Form().Button2Click(nullptr);
        QCOMPARE(ListItems(Form()).size(), kGifs + 1);
        QCOMPARE(QColor(Shown(QRect(50, 50, 1, 1)).pixel(0, 0)),
                 QColor(opaque ? Qt::blue : Qt::red));
        QCOMPARE(FakeGraphic::drawCount > drawnBefore, !opaque);
        Form().Button1Click(nullptr);
        QCOMPARE(ReadFile(folder_->BoardFile()), board.Bytes());
    }
};

PICBOARD_TEST_MAIN(BoardFileFirstPaintTest)
#include "test_board_file_first_paint.moc"
