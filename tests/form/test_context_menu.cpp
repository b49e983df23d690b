// The board's context menu through Qt's real event delivery: when and where it opens, the
// entries it offers, and the delete, delete-all, bring-to-front and send-to-back commands
// with the list order kept equal to the drawing order.
#include "base/TList.h"
#include "boardview/FindDragTarget.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TButton.h"
#include "controls/TMenuItem.h"
#include "controls/TPopupMenu.h"
#include "form/TForm1.h"
#include "support/PopupWatcher.h"
#include "support/TestBoard.h"
#include "support/TestMain.h"
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace {

// What one opening of the menu offered.
struct MenuSeen {
    // Stays false until the menu's callback has run, which is what OpenAndLook waits for.
    bool open = false;
    // The menu's corner in screen coordinates, so window points are mapped to global before they
    // are compared with it.
    QPoint at;
    bool newShown = false;
    bool newEnabled = false;
    bool deleteOn = false;
    bool deleteAllOn = false;
    bool topOn = false;
    bool lastOn = false;
};

} // namespace

class ContextMenuTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestBoard> board_;

    TForm1& Form() { return board_->Form(); }
    QWindow* Window() { return board_->Window(); }

    // A, B, C, D, back to front, each overlapping the next; each one's own (3, 3) is
    // covered by no later item.
    QList<TImage*> AddFourItems() {
        QList<TImage*> items;
        const QList<QString> names{"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) {
            // The items are 60 wide and start 20 apart: A covers 10 to 69 on both axes, B starts
            // at 30, C at 50 and D at 70. A and D therefore just miss each other, while A and C
            // share 50 to 69. Click points in the tests rely on these numbers.
            items << board_->AddItem(names[i], 10 + 20 * i, 10 + 20 * i, 60, 60);
        }
        return items;
    }

    // Right-clicks a window point with the pointer there, and acts on the menu it opens.
    void RightClickAndThen(const QPoint& at, std::function<void(QMenu*)> act) {
        board_->PointerTo(at);
        // The watcher has to be waiting before the click, since the click's release is what opens
        // the menu.
        PopupWatcher::WhenPopup(std::move(act));
        QTest::mouseClick(Window(), Qt::RightButton, {}, at);
    }

    // Opens the menu at a point and picks an entry from it. A failed wait returns from this helper
    // only, so the caller goes on and its own checks run as well.
    void RightClickAndChoose(const QPoint& at, TMenuItem* entry) {
        bool chosen = false;
        RightClickAndThen(at, [entry, &chosen](QMenu* menu) {
            chosen = true;
            PopupWatcher::Choose(menu, entry);
        });
        QTRY_VERIFY(chosen);
        // The popup has to be gone before returning, so that a test choosing several commands in
        // turn starts each right-click with no menu open.
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    }

    // Reads the entries from inside the callback, while the menu is up, and then dismisses it so
    // that no command runs and the board stays as it was.
    void OpenAndLook(const QPoint& at, MenuSeen& seen) {
        TForm1* form = &Form();
        RightClickAndThen(at, [form, &seen](QMenu* menu) {
            // The values follow the field order of MenuSeen. Most are bools, so a swapped pair
            // would still compile and report the wrong entry.
            seen = {true,
                    menu->pos(),
                    form->MenuCreateNew->Visible(),
                    form->MenuCreateNew->Enabled(),
                    form->MenuDelete->Enabled(),
                    form->MenuDeleteAll->Enabled(),
                    form->MenuMoveTop->Enabled(),
                    form->MenuMoveLast->Enabled()};
            PopupWatcher::Dismiss(menu);
        });
        QTRY_VERIFY(seen.open);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    }

    // Lets data rows name a menu entry as a string. The lookup goes by object name and gives null
    // when no entry has that name.
    TMenuItem* Entry(const QString& name) { return Form().findChild<TMenuItem*>(name); }

private slots:
    void init() {
        board_ = std::make_unique<TestBoard>();
        QVERIFY(board_->Exposed());
    }
    void cleanup() {
        // Watchers go before the board, because their callbacks may hold pointers to the form and
        // its menu entries.
        PopupWatcher::CancelAll();
        board_.reset();
    }

    void menus_data() {
        QTest::addColumn<bool>("withItems");
        QTest::addColumn<bool>("onItem");
        QTest::addColumn<bool>("deleteOn");
        QTest::addColumn<bool>("deleteAllOn");
        QTest::newRow("empty board, no items") << false << false << false << false;
        // Delete-all depends on the board having items, not on where the menu opens, so it is on
        // here although the click misses the item.
        QTest::newRow("empty board, items") << true << false << false << true;
        QTest::newRow("on an item") << true << true << true << true;
    }
    void menus() {
        QFETCH(bool, withItems);
        QFETCH(bool, onItem);
        QFETCH(bool, deleteOn);
        QFETCH(bool, deleteAllOn);
        // A row with onItem set needs withItems too, since the click point is taken from this
        // item.
        TImage* item = withItems ? board_->AddItem(QStringLiteral("A"), 40, 30, 50, 40) : nullptr;
        const QPoint at = onItem ? board_->AtItem(item, 7, 9) : board_->AtBoard(150, 120);
        MenuSeen seen;
        OpenAndLook(at, seen);
        // Checked again here because a failed wait inside OpenAndLook does not end this test.
        QVERIFY(seen.open);
        QCOMPARE(seen.at, Form().mapToGlobal(at));
        // The create entry is hidden over an item but keeps its enabled state, so the next check
        // holds in every row.
        QCOMPARE(seen.newShown, !onItem);
        QVERIFY(seen.newEnabled);
        QCOMPARE(seen.deleteOn, deleteOn);
        QCOMPARE(seen.deleteAllOn, deleteAllOn);
        QCOMPARE(seen.topOn, onItem);
        QCOMPARE(seen.lastOn, onItem);
        // The form records the point in board coordinates: the item at (40, 30) clicked at its own
        // (7, 9) gives (47, 39).
        const QPoint onBoard = onItem ? QPoint(47, 39) : QPoint(150, 120);
        QCOMPARE(QPoint(Form().MouseX(), Form().MouseY()), onBoard);
        QCOMPARE(Form().ImageItemUnderMouse(), onItem ? item : nullptr);
    }

    // The press and the release reach the handlers before the menu opens, at the release.
    void menuOpensAfterTheRelease() {
        QStringList order;
        // Each handler is replaced by one that only notes its turn. The release handler also looks
        // for an open popup, so a menu that came too early is logged as "late release" and breaks
        // the expected order.
        Form().Panel1->OnMouseUp = [&order](QObject*, TMouseButton, TShiftState, int, int) {
            order << (QApplication::activePopupWidget() == nullptr ? "release" : "late release");
        };
        Form().PopupMenu1->OnPopup = [&order](QObject*) { order << "menu"; };
        QTest::mousePress(Window(), Qt::RightButton, {}, board_->AtBoard(60, 60));
        // Gives a menu wrongly opened by the press time to appear; without the wait the next check
        // could pass too soon.
        QTest::qWait(50);
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        const QPoint release = board_->AtBoard(120, 100);
        QTest::mouseMove(Window(), release);
        QPoint shownAt;
        PopupWatcher::WhenPopup([&order, &shownAt](QMenu* menu) {
            shownAt = menu->pos();
            PopupWatcher::Dismiss(menu);
        });
        QTest::mouseRelease(Window(), Qt::RightButton, {}, release);
        QTRY_COMPARE(order, (QStringList{"release", "menu"}));
        // The press was at (60, 60) and the release at (120, 100), so this tells the two points
        // apart.
        QCOMPARE(shownAt, Form().mapToGlobal(release));
    }

    // Over the buttons' column or the window's margins no menu opens, also when the right
    // press was on the board.
    void noMenuOffTheBoard_data() {
        QTest::addColumn<bool>("pressOnBoard");
        QTest::newRow("click off the board") << false;
        QTest::newRow("pressed on the board") << true;
    }
    void noMenuOffTheBoard() {
        QFETCH(bool, pressOnBoard);
        bool opened = false;
        Form().PopupMenu1->OnPopup = [&opened](QObject*) { opened = true; };
        // A window point, not a board point: it lies left of the board.
        const QPoint off(40, 120);
        QTest::mousePress(Window(), Qt::RightButton, {},
                          pressOnBoard ? board_->AtBoard(20, 20) : off);
        QTest::mouseMove(Window(), off);
        // Should a menu open after all, it is dismissed instead of staying up and holding the
        // test; the handler above has noted it by then.
        PopupWatcher::WhenPopup(&PopupWatcher::Dismiss, 100);
        QTest::mouseRelease(Window(), Qt::RightButton, {}, off);
        // A menu that opens only some time after the release must still be caught before the flag
        // is read.
        QTest::qWait(100);
        QVERIFY(!opened);
    }

    // The second opening has to replace the point of the first, so the two points differ on both
    // axes.
    void menuPointRecordedAtEveryOpening() {
        MenuSeen first;
        OpenAndLook(board_->AtBoard(30, 40), first);
        QCOMPARE(QPoint(Form().MouseX(), Form().MouseY()), QPoint(30, 40));
        MenuSeen second;
        OpenAndLook(board_->AtBoard(100, 20), second);
        QCOMPARE(QPoint(Form().MouseX(), Form().MouseY()), QPoint(100, 20));
    }

    // Orders read from back to front. Bringing B to front takes it out of A, B, C, D and puts it
    // at the end, giving A, C, D, B. The rows for an item already at its end expect an unchanged
    // order.
    void commands_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<QString>>("order");
        QTest::newRow("bring B to front")
            << "MenuMoveTop" << 1 << QList<QString>{"A", "C", "D", "B"};
        QTest::newRow("send C to back")
            << "MenuMoveLast" << 2 << QList<QString>{"C", "A", "B", "D"};
        QTest::newRow("front-most to front")
            << "MenuMoveTop" << 3 << QList<QString>{"A", "B", "C", "D"};
        QTest::newRow("back-most to back")
            << "MenuMoveLast" << 0 << QList<QString>{"A", "B", "C", "D"};
        QTest::newRow("delete B") << "MenuDelete" << 1 << QList<QString>{"A", "C", "D"};
    }
    void commands() {
        QFETCH(QString, entry);
        QFETCH(int, target);
        QFETCH(QList<QString>, order);
        const QList<TImage*> items = AddFourItems();
        // A QPointer turns null when its object is destroyed, which shows that the delete command
        // frees the item and does not merely take it off the board.
        QPointer<TImage> item = items[target];
        RightClickAndChoose(board_->AtItem(item, 3, 3), Entry(entry));
        QCOMPARE(board_->ListOrder(), order);
        QCOMPARE(board_->DrawingOrder(), order);
        if (entry == QLatin1String("MenuDelete")) {
            QVERIFY(item.isNull());
            QCOMPARE(Form().ImageItemUnderMouse(), nullptr);
        } else {
            // Restacking keeps the item picked, whereas a delete has to clear it so that no
            // pointer to a destroyed item remains.
            QCOMPARE(Form().ImageItemUnderMouse(), item.data());
        }
    }

    // Commands one after another keep the list and the drawing order equal.
    void commandsInTurn() {
        // This list keeps the order of creation, so items[2] is C wherever the commands have moved
        // it.
        const QList<TImage*> items = AddFourItems();
        RightClickAndChoose(board_->AtItem(items[0], 3, 3), Entry("MenuMoveTop"));
        QCOMPARE(board_->ListOrder(), (QList<QString>{"B", "C", "D", "A"}));
        QCOMPARE(board_->DrawingOrder(), board_->ListOrder());
        // A is in front now; C is clicked where neither A nor D covers it.
        RightClickAndChoose(board_->AtItem(items[2], 25, 5), Entry("MenuMoveLast"));
        QCOMPARE(board_->ListOrder(), (QList<QString>{"C", "B", "D", "A"}));
        QCOMPARE(board_->DrawingOrder(), board_->ListOrder());
        // D's own (50, 50) is board point (120, 120), beyond the other three items, so D is hit
        // whatever the stacking.
        RightClickAndChoose(board_->AtItem(items[3], 50, 50), Entry("MenuDelete"));
        QCOMPARE(board_->ListOrder(), (QList<QString>{"C", "B", "A"}));
        QCOMPARE(board_->DrawingOrder(), board_->ListOrder());
    }

    void singleItemRestackingChangesNothing() {
        TImage* only = board_->AddItem(QStringLiteral("A"), 40, 30, 50, 40);
        // The only item is front-most and back-most at once, so both commands have to cope with
        // having nothing to pass.
        for (const char* name : {"MenuMoveTop", "MenuMoveLast"}) {
            RightClickAndChoose(board_->AtItem(only, 5, 5), Entry(name));
            QCOMPARE(board_->ListOrder(), QList<QString>{"A"});
            QCOMPARE(board_->DrawingOrder(), QList<QString>{"A"});
        }
    }

    // Items dragged wholly out of sight go too.
    void deleteAllRemovesEveryItem_data() {
        QTest::addColumn<bool>("onItem");
        QTest::newRow("opened on the board") << false;
        QTest::newRow("opened on an item") << true;
    }
    void deleteAllRemovesEveryItem() {
        QFETCH(bool, onItem);
        const QList<TImage*> items = AddFourItems();
        // Watches each item's lifetime, since an empty list alone would not show that the items
        // were destroyed.
        QList<QPointer<TImage>> alive(items.begin(), items.end());
        // Drags A by its own (5, 5) to a window point left of the board. A is 60 wide, so its Left
        // must be -60 or less for nothing of it to show, which the check below confirms before the
        // command runs.
        QTest::mousePress(Window(), Qt::LeftButton, {}, board_->AtItem(items[0], 5, 5));
        QTest::mouseMove(Window(), QPoint(2, 120));
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, QPoint(2, 120));
        QVERIFY(items[0]->Left() + items[0]->Width() <= 0);
        // The items end at 129 on both axes, so (200, 160) is bare board; D's (50, 50) is covered
        // by no other item.
        const QPoint at = onItem ? board_->AtItem(items[3], 50, 50) : board_->AtBoard(200, 160);
        RightClickAndChoose(at, Entry("MenuDeleteAll"));
        QCOMPARE(Form().ImageDataList()->Count(), 0);
        QCOMPARE(board_->DrawingOrder(), QList<QString>());
        for (const QPointer<TImage>& item : alive) {
            QVERIFY(item.isNull());
        }
        QCOMPARE(Form().ImageItemUnderMouse(), nullptr);
    }

    // While the menu is open, pointer moves over the board do not change the item that the
    // command acts on.
    void commandActsOnTheItemOfTheOpening() {
        const QList<TImage*> items = AddFourItems();
        QPointer<TImage> a = items[0];
        TForm1* form = &Form();
        QWindow* window = Window();
        // One point on another item and one on bare board, so the pointer passes both places that
        // could change the picked item. They are worked out before the menu opens.
        const QList<QPoint> elsewhere{board_->AtItem(items[3], 30, 30), board_->AtBoard(200, 160)};
        TImage* underDuringMenu = nullptr;
        RightClickAndThen(board_->AtItem(a, 3, 3), [&](QMenu* menu) {
            for (const QPoint& p : elsewhere) {
                QTest::mouseMove(window, p);
            }
            // Read after the moves and before the entry is chosen, because the delete itself
            // clears the picked item.
            underDuringMenu = form->ImageItemUnderMouse();
            PopupWatcher::Choose(menu, form->MenuDelete);
        });
        QTRY_VERIFY(a.isNull());
        // A is already destroyed here; the check only asks whether the address noted during the
        // menu was A's.
        QCOMPARE(underDuringMenu, items[0]);
        QCOMPARE(board_->ListOrder(), (QList<QString>{"B", "C", "D"}));
    }

    void findDragTarget_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("allowDisabled");
        QTest::addColumn<QString>("found");
        QTest::newRow("item") << "item" << false << "A";
        QTest::newRow("front item where two overlap") << "overlap" << false << "B";
        QTest::newRow("board") << "board" << false << "Panel1";
        QTest::newRow("button") << "button" << false << "Button1";
        // A disabled item that is not allowed does not block the search: the board beneath it is
        // found. A hidden item is passed over even when disabled ones are allowed.
        QTest::newRow("disabled item, not allowed") << "disabled" << false << "Panel1";
        QTest::newRow("disabled item, allowed") << "disabled" << true << "C";
        QTest::newRow("hidden item") << "hidden" << true << "Panel1";
        QTest::newRow("item's part outside the board") << "outside part" << true << "Form1";
        QTest::newRow("outside the window") << "outside" << true << "";
    }
    void findDragTarget() {
        QFETCH(QString, where);
        QFETCH(bool, allowDisabled);
        QFETCH(QString, found);
        TImage* a = board_->AddItem(QStringLiteral("A"), 10, 10, 40, 40);
        TImage* b = board_->AddItem(QStringLiteral("B"), 30, 30, 40, 40);
        TImage* c = board_->AddItem(QStringLiteral("C"), 100, 10, 30, 30);
        TImage* d = board_->AddItem(QStringLiteral("D"), 100, 100, 30, 30);
        // E starts 20 left of the board's edge. Its own (5, 5) is board point (-15, 125), where
        // the board clips it, so the form is found there instead.
        TImage* e = board_->AddItem(QStringLiteral("E"), -20, 120, 40, 30);
        c->setEnabled(false);
        d->SetVisible(false);
        QPoint at;
        if (where == QLatin1String("item")) {
            at = board_->AtItem(a, 5, 5);
        } else if (where == QLatin1String("overlap")) {
            // B's own (2, 2) is board point (32, 32), which A covers as well; B was added later
            // and lies in front.
            at = board_->AtItem(b, 2, 2);
        } else if (where == QLatin1String("board")) {
            at = board_->AtBoard(200, 160);
        } else if (where == QLatin1String("button")) {
            at = Form().Button1->geometry().center();
        } else if (where == QLatin1String("disabled")) {
            at = board_->AtItem(c, 5, 5);
        } else if (where == QLatin1String("hidden")) {
            at = board_->AtItem(d, 5, 5);
        } else if (where == QLatin1String("outside part")) {
            at = board_->AtItem(e, 5, 5);
        } else {
            // Left of and above the window's corner, where no widget of the form lies.
            at = QPoint(-20, -20);
        }
        QWidget* target = FindDragTarget(Form().mapToGlobal(at), allowDisabled);
        // No target is turned into an empty string, which is what the row outside the window
        // expects.
        QCOMPARE(target != nullptr ? target->objectName() : QString(), found);
    }
};

PICBOARD_TEST_MAIN(ContextMenuTest)
#include "test_context_menu.moc"
