// Scaling a picture item with the wheel, delivered as Qt delivers a wheel turn to the
// window: about the pointer, by notches, within its limits, kept by the board file.
#include "base/TList.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "form/ItemScaling.h"
#include "form/TForm1.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include "support/FakeGraphic.h"
#include "support/ReadRecord.h"
#include "support/TestBoard.h"
#include "support/TestMain.h"
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

namespace {

// Turns the wheel by delta (120 a notch, positive up) at a window point.
void Turn(const TestBoard& board, QPoint inWindow, int delta) {
    QWindow* window = board.Window();
    const QPointF global = window->mapToGlobal(QPointF(inWindow));
    QWheelEvent event(QPointF(inWindow), global, QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
}

// The fraction of the item's box at which a board point lies.
QPointF FractionAt(const TImage* item, QPoint onBoard) {
    return QPointF(double(onBoard.x() - item->Left()) / item->Width(),
                   double(onBoard.y() - item->Top()) / item->Height());
}

} // namespace

class WheelTest : public QObject {
    Q_OBJECT
private slots:
    // Each notch up multiplies the picture's size by 1.25, each notch down by 0.8; the point
    // of the picture under the pointer stays under it; the item keeps its size from then on.
    void scalesAboutThePointer_data() {
        QTest::addColumn<int>("delta");
        QTest::addColumn<QSize>("size");
        QTest::newRow("one up") << 120 << QSize(250, 125);
        QTest::newRow("one down") << -120 << QSize(160, 80);
        QTest::newRow("two up at once") << 240 << QSize(313, 156);
        QTest::newRow("quarter notches do nothing") << 30 << QSize(200, 100);
    }
    void scalesAboutThePointer() {
        QFETCH(int, delta);
        QFETCH(QSize, size);
        TestBoard board;
        QVERIFY(board.Exposed());
        TImage* item = board.AddItem(QStringLiteral("a"), 20, 30, 200, 100);
        const QPoint pointer(70, 55);
        const QPointF before = FractionAt(item, pointer);
        Turn(board, board.AtBoard(pointer.x(), pointer.y()), delta);
        QCOMPARE(item->size(), size);
        const QPointF after = FractionAt(item, pointer);
        QVERIFY(std::abs(after.x() - before.x()) * item->Width() <= 1.0);
        QVERIFY(std::abs(after.y() - before.y()) * item->Height() <= 1.0);
        const bool scaled = size != QSize(200, 100);
        QCOMPARE(item->AutoSize(), !scaled);
        QCOMPARE(item->Stretch(), scaled);
        QCOMPARE(item->DestRect(), QRect(QPoint(0, 0), size));
    }

    // A fine-grained wheel turning in quarters makes a notch every four turns; a notch up and
    // one down give the picture's size back.
    void partsAddUpAndUndo() {
        TestBoard board;
        TImage* item = board.AddItem(QStringLiteral("a"), 0, 0, 64, 48);
        const QPoint at = board.AtBoard(10, 10);
        for (int i = 0; i < 3; ++i) {
            Turn(board, at, 30);
        }
        QCOMPARE(item->size(), QSize(64, 48));
        Turn(board, at, 30);
        QCOMPARE(item->size(), QSize(80, 60));
        Turn(board, at, -120);
        QCOMPARE(item->size(), QSize(64, 48));
    }

    // At least 8 pixels on the shorter side, at most 16384 on the longer one; the aspect
    // ratio stays the picture's.
    void limits_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("notches");
        QTest::addColumn<QSize>("size");
        QTest::newRow("down to 8") << QSize(100, 40) << -30 << QSize(20, 8);
        QTest::newRow("up to 16384") << QSize(100, 40) << 40 << QSize(16384, 6554);
        QTest::newRow("tall up to 16384") << QSize(30, 300) << 40 << QSize(1638, 16384);
        QTest::newRow("tiny grows") << QSize(2, 3) << 1 << QSize(8, 12);
    }
    void limits() {
        QFETCH(QSize, picture);
        QFETCH(int, notches);
        QFETCH(QSize, size);
        TestBoard board;
        TImage* item = board.AddItem(QStringLiteral("a"), 0, 0, picture.width(), picture.height());
        const QPoint at = board.AtBoard(0, 0);
        for (int i = 0; i < std::abs(notches); ++i) {
            Turn(board, at, notches > 0 ? 120 : -120);
        }
        QCOMPARE(item->size(), size);
    }

    // A picture too narrow for both limits, an empty picture, and boxes at the limit stay.
    void unscalable() {
        const ItemScaling::Box box{0, 0, 1, 5000};
        QVERIFY(!ItemScaling::Scaled(box, QSize(1, 5000), QPoint(0, 0), 1));
        QVERIFY(!ItemScaling::Scaled(box, QSize(1, 5000), QPoint(0, 0), -1));
        QVERIFY(!ItemScaling::Scaled(box, QSize(), QPoint(0, 0), 1));
        const ItemScaling::Box largest{0, 0, 16384, 8192};
        QVERIFY(!ItemScaling::Scaled(largest, QSize(2, 1), QPoint(5, 5), 1));
        QVERIFY(ItemScaling::Scaled(largest, QSize(2, 1), QPoint(5, 5), -1));
    }

    // The wheel over the empty board, or in the middle of a drag, changes nothing.
    void emptyBoardAndDragIgnored() {
        TestBoard board;
        TImage* item = board.AddItem(QStringLiteral("a"), 10, 10, 40, 40);
        Turn(board, board.AtBoard(100, 100), 120);
        QCOMPARE(item->geometry(), QRect(10, 10, 40, 40));
        QVERIFY(item->AutoSize());
        const QPoint onItem = board.AtItem(item, 5, 5);
        QTest::mousePress(board.Window(), Qt::LeftButton, {}, onItem);
        QVERIFY(board.Form().DragFlag());
        Turn(board, onItem, 120);
        QCOMPARE(item->geometry(), QRect(10, 10, 40, 40));
        QTest::mouseRelease(board.Window(), Qt::LeftButton, {}, onItem);
        Turn(board, onItem, 120);
        QCOMPARE(item->size(), QSize(50, 50));
    }

    // The front-most item under the pointer is scaled; a new picture keeps a scaled box.
    void frontItemAndReplacement() {
        TestBoard board;
        TImage* back = board.AddItem(QStringLiteral("back"), 0, 0, 60, 60);
        TImage* front = board.AddItem(QStringLiteral("front"), 20, 20, 60, 60);
        Turn(board, board.AtBoard(30, 30), -120);
        QCOMPARE(back->size(), QSize(60, 60));
        QCOMPARE(front->size(), QSize(48, 48));
        TPicture other;
        auto graphic = std::make_unique<FakeGraphic>(FakeGraphic::TextPicture());
        graphic->LoadFromBytes(FakeGraphic::TextBytes(10, 30));
        other.SetGraphic(std::move(graphic));
        const QRect box = front->geometry();
        front->Picture().Assign(other);
        QCOMPARE(front->geometry(), box);
        QCOMPARE(front->DestRect(), QRect(QPoint(0, 0), box.size()));
    }

    // The board file keeps a scaled item as AutoSize off, Stretch on and its box; read back
    // by the component stream it is the same box.
    void savedAndReadBack() {
        TestBoard board;
        TImage* item = board.AddItem(QStringLiteral("a"), 40, 30, 100, 50);
        Turn(board, board.AtBoard(40, 30), 240);
        QCOMPARE(item->geometry(), QRect(40, 30, 156, 78));
        TMemoryStream stream;
        ComponentStream::WriteComponent(stream, *item);
        stream.SetPosition(0);
        TImage read;
        ReadRecord(stream, read);
        QCOMPARE(read.geometry(), item->geometry());
        QVERIFY(!read.AutoSize());
        QVERIFY(read.Stretch());
    }
};

PICBOARD_TEST_MAIN(WheelTest)
#include "test_wheel.moc"
