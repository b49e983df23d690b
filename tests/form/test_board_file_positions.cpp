// Items stored anywhere in the 32-bit range of board coordinates: loaded, saved and
// dragged through the main window without losing or overflowing their positions.
#include "boardview/TImage.h"
#include "form/TForm1.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include "support/BoardFolder.h"
#include "support/FakeGraphic.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include <QDir>
#include <QFile>
#include <QTest>
#include <limits>

namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Builds one item's stored record with the component writer. Board() calls this again when the
// saved file is compared, so every value here has to come out the same on each call.
QByteArray Record(int left, int top) {
    TImage item;
    item.SetTransparent(true);
    item.SetAutoSize(true);
    auto graphic = std::make_unique<FakeGraphic>(QStringLiteral("TTestPicture"));
    graphic->ReadData(FakeGraphic::DataOfSize(30, 20));
    item.Picture().SetGraphic(std::move(graphic));
    // The position goes in through SetLeft and SetTop as plain ints, so the ends of the range
    // reach the record unchanged.
    item.SetLeft(left);
    item.SetTop(top);
    TMemoryStream stream;
    ComponentStream::WriteComponent(stream, item);
    return stream.Bytes();
}

// The drag rows pick places by index: 0 lies at both largest ends, 1 at both smallest, 2 ten short
// of one end on each axis, 4 is an ordinary spot. Reordering the list changes what those rows
// test. Place 3 lies one step past kFarAway in both directions.
const QList<QPoint> kPlaces = {{kMax, kMax},
                               {kMin, kMin},
                               {kMax - 10, kMin + 10},
                               {TImage::kFarAway + 1, -TImage::kFarAway - 1},
                               {5, 6}};

QByteArray Board() {
    QByteArray bytes;
    for (const QPoint& place : kPlaces) {
        bytes += Record(place.x(), place.y());
    }
    return bytes;
}

} // namespace

class BoardFilePositionsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BoardFolder> folder_;
    TForm1* form_ = nullptr;
    QString boardFile_;

private slots:
    void initTestCase() { FakeGraphic::Register({.className = QStringLiteral("TTestPicture")}); }

    // Runs before each test and each data row, so a drag always starts from the stored positions.
    // The folder has to be entered and the board file written before Button2Click, which loads it.
    void init() {
        folder_ = std::make_unique<BoardFolder>();
        QVERIFY(folder_->Entered());
        // The constructor fills form_ through the reference it is given, so the result of new is
        // not kept.
        new TForm1(form_);
        boardFile_ = folder_->BoardFile();
        WriteFile(boardFile_, Board());
        form_->Button2Click(nullptr);
        QCOMPARE(form_->ImageDataList()->Count(), kPlaces.size());
    }

    void cleanup() {
        delete form_;
        form_ = nullptr;
        folder_.reset();
    }

    // The loaded items keep the stored positions, and a save writes the same bytes.
    void extremePositionsRoundTrip() {
        for (int i = 0; i < kPlaces.size(); ++i) {
            const TImage* item = form_->ImageDataList()->Items(i);
            QCOMPARE(QPoint(item->Left(), item->Top()), kPlaces[i]);
        }
        // With the loaded file gone, the comparison can only pass on bytes that this save wrote.
        QFile::remove(boardFile_);
        form_->Button1Click(nullptr);
        QCOMPARE(ReadFile(boardFile_).toHex(' '), Board().toHex(' '));
    }

    void dragStopsAtTheRangeEnds_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("past the largest") << 0 << QPoint(50, 50) << QPoint(kMax, kMax);
        QTest::newRow("past the smallest") << 1 << QPoint(-50, -50) << QPoint(kMin, kMin);
        QTest::newRow("into the range") << 0 << QPoint(-50, -7) << QPoint(kMax - 50, kMax - 7);
        // Place 2 is (kMax - 10, kMin + 10). Moving by (20, -20) would end ten past each limit, so
        // both coordinates stop at the limit.
        QTest::newRow("near both ends") << 2 << QPoint(20, -20) << QPoint(kMax, kMin);
        QTest::newRow("an ordinary item") << 4 << QPoint(-3, 4) << QPoint(2, 10);
    }
    // A drag step moves an item by the pointer's distance, in 64 bits, and stops at the ends
    // of the range instead of wrapping round.
    void dragStopsAtTheRangeEnds() {
        QFETCH(int, index);
        QFETCH(QPoint, by);
        QFETCH(QPoint, expected);
        TImage* item = form_->ImageDataList()->Items(index);
        // The handlers are called directly with the item as sender, because no real pointer could
        // reach an item two billion pixels away. The grab point is (10, 10), so a step by (50, 50)
        // arrives as (60, 60).
        form_->Panel1MouseMove(item, TShiftState(), 10, 10);
        form_->Panel1MouseDown(item, TMouseButton::mbLeft, TShiftState(), 10, 10);
        QVERIFY(form_->DragFlag());
        form_->Panel1MouseMove(item, TShiftState(), 10 + by.x(), 10 + by.y());
        form_->Panel1MouseUp(item, TMouseButton::mbLeft, TShiftState(), 10 + by.x(), 10 + by.y());
        QCOMPARE(QPoint(item->Left(), item->Top()), expected);
    }
};

PICBOARD_TEST_MAIN(BoardFilePositionsTest)
#include "test_board_file_positions.moc"
