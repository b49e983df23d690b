// Items loaded from the board file behave as new ones: they can be dragged through real
// pointer delivery and restacked from the context menu's commands.
#include "base/TList.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "form/TForm1.h"
#include "graphics/TPngImage.h"
#include "support/BoardFolder.h"
#include "support/BoardItems.h"
#include "support/PngPicture.h"
#include "support/TestBoard.h"
#include "support/TestMain.h"
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

class BoardFileReloadTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BoardFolder> folder_;
    std::unique_ptr<TestBoard> board_;

    TForm1& Form() { return board_->Form(); }
    QWindow* Window() { return board_->Window(); }

    // Presses the left button on an item's own point and releases it at a board point.
    void Drag(TImage* item, const QPoint& grab, const QPoint& boardTarget) {
        QTest::mousePress(Window(), Qt::LeftButton, {}, board_->AtItem(item, grab.x(), grab.y()));
        QTest::mouseMove(Window(), board_->AtBoard(boardTarget.x(), boardTarget.y()));
        QTest::mouseRelease(Window(), Qt::LeftButton, {},
                            board_->AtBoard(boardTarget.x(), boardTarget.y()));
    }

private slots:
    // Three items with PNG pictures saved through the window and loaded back into it.
    void init() {
        folder_ = std::make_unique<BoardFolder>();
        QVERIFY(folder_->Entered());
        board_ = std::make_unique<TestBoard>();
        QVERIFY(board_->Exposed());
        const QList<std::tuple<QString, QRect, QColor>> items = {
            {QStringLiteral("A"), {40, 30, 50, 40}, Qt::red},
            {QStringLiteral("B"), {120, 40, 40, 40}, Qt::green},
            {QStringLiteral("C"), {60, 100, 30, 30}, Qt::blue}};
        for (const auto& [name, rect, color] : items) {
            TImage* item =
                board_->AddItem(name, rect.left(), rect.top(), rect.width(), rect.height(), color);
            item->Picture().SetGraphic(PngPicture(rect.width(), rect.height(), color));
        }
        QList<QPointer<TImage>> saved;
        for (TImage* item : ListItems(Form())) {
            saved << item;
        }
        Form().Button1Click(nullptr);
        Form().Button2Click(nullptr);
        const QList<TImage*> loaded = ListItems(Form());
        QCOMPARE(loaded.size(), 3);
        // The load replaced the saved items by new ones.
        for (const QPointer<TImage>& item : saved) {
            QVERIFY(item.isNull());
        }
        QCOMPARE(ItemsOnBoard(Form()), loaded);
        QCOMPARE(loaded[0]->geometry(), QRect(40, 30, 50, 40));
        QTest::mouseMove(Window(), board_->AtBoard(200, 150));
    }

    void cleanup() {
        if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
            QTest::mouseRelease(Window(), Qt::LeftButton, {}, board_->AtBoard(200, 150));
        }
        board_.reset();
        folder_.reset();
    }

    // The grab point stays under the pointer, and the item keeps its list place.
    void reloadedItemIsDragged() {
        const QList<TImage*> items = ListItems(Form());
        Drag(items[0], {10, 5}, {73, 52});
        QCOMPARE(items[0]->pos(), QPoint(63, 47));
        QVERIFY(!Form().DragFlag());
        QCOMPARE(ListItems(Form()), items);
        // After the release the pointer moves on without the item.
        QTest::mouseMove(Window(), board_->AtBoard(150, 120));
        QCOMPARE(items[0]->pos(), QPoint(63, 47));
    }

    void reloadedItemIsRestacked_data() {
        QTest::addColumn<bool>("toFront");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("back-most to front") << true << 0 << QList<int>{1, 2, 0};
        QTest::newRow("middle to back") << false << 1 << QList<int>{1, 0, 2};
    }
    // A press on the item picks it for the command, which moves it in the list and on the
    // board alike.
    void reloadedItemIsRestacked() {
        QFETCH(bool, toFront);
        QFETCH(int, target);
        QFETCH(QList<int>, order);
        const QList<TImage*> items = ListItems(Form());
        const QPoint at = board_->AtItem(items[target], 3, 3);
        QTest::mousePress(Window(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, at);
        QCOMPARE(Form().ImageItemUnderMouse(), items[target]);
        toFront ? Form().MenuMoveTopClick(nullptr) : Form().MenuMoveLastClick(nullptr);
        QList<TImage*> expected;
        for (int index : order) {
            expected << items[index];
        }
        QCOMPARE(ListItems(Form()), expected);
        QCOMPARE(ItemsOnBoard(Form()), expected);
    }
};

PICBOARD_TEST_MAIN(BoardFileReloadTest)
#include "test_board_file_reload.moc"
