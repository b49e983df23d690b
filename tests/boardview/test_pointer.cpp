// Pointer tracking and dragging through Qt's real event delivery: the item under the
// pointer, the drag with its move cursor and pointer confinement, double-clicks, and the
// end of a drag when the pointer is lost.
#include "base/Exception.h"
#include "base/TList.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TApplication.h"
#include "controls/TButton.h"
#include "controls/TScreen.h"
#include "form/TForm1.h"
#include "support/ModalWatcher.h"
#include "support/PopupWatcher.h"
#include "support/TestBoard.h"
#include "support/TestMain.h"
#include "system/PointerClip.h"
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMoveEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// One call of a pointer handler, as the handler saw it.
struct HandlerCall {
    QString what;
    QObject* sender = nullptr;
    bool dbl = false;
    QPoint at;
    bool draggingAfter = false;
};

// Wraps the handlers of the board and its items to record each call after it ran.
class HandlerLog {
public:
    explicit HandlerLog(TForm1& form) : form_(form) {
        Wrap(form.Panel1->Events);
        const TList<TImage>& list = *form.ImageDataList();
        for (int i = 0; i < list.Count(); ++i) {
            Wrap(list[i]->Events);
        }
    }
    QList<HandlerCall> calls;

private:
    void Wrap(ControlEvents& events) {
        events.OnMouseDown = [this, down = events.OnMouseDown](QObject* s, TMouseButton b,
                                                               TShiftState sh, int x, int y) {
            down(s, b, sh, x, y);
            calls.append(
                {QStringLiteral("down"), s, sh.testFlag(ssDouble), {x, y}, form_.DragFlag()});
        };
        events.OnMouseMove = [this, move = events.OnMouseMove](QObject* s, TShiftState sh, int x,
                                                               int y) {
            move(s, sh, x, y);
            calls.append({QStringLiteral("move"), s, false, {x, y}, form_.DragFlag()});
        };
        events.OnMouseUp = [this, up = events.OnMouseUp](QObject* s, TMouseButton b, TShiftState sh,
                                                         int x, int y) {
            up(s, b, sh, x, y);
            calls.append({QStringLiteral("up"), s, false, {x, y}, form_.DragFlag()});
        };
    }
    TForm1& form_;
};

// Records every position an item takes.
class MoveLog : public QObject {
public:
    explicit MoveLog(QWidget* item) { item->installEventFilter(this); }
    QList<QPoint> positions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move) {
            positions << static_cast<QMoveEvent*>(event)->pos();
        }
        return false;
    }
};

// While it lives, rejects every modal dialog that appears and remembers that one did.
class DialogRejecter {
public:
    DialogRejecter() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                dialog->reject();
            }
        });
        timer_.start(10);
    }
    bool shown = false;

private:
    QTimer timer_;
};

QRect ClientAreaOnScreen(const TForm1& form) {
    return {form.mapToGlobal(QPoint(0, 0)), form.size()};
}

} // namespace

class PointerTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestBoard> board_;
    TImage* a_ = nullptr;
    TImage* b_ = nullptr;

    TForm1& Form() { return board_->Form(); }
    QWindow* Window() { return board_->Window(); }

    // The drag state as the user sees it: flag, application cursor and pointer confinement.
    void VerifyDragging(bool dragging) {
        QCOMPARE(Form().DragFlag(), dragging);
        QCOMPARE(Screen->Cursor(), dragging ? crSizeAll : crDefault);
        if (dragging) {
            QVERIFY(QGuiApplication::overrideCursor() != nullptr);
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeAllCursor);
            QCOMPARE(CurrentCursorClip(), ClientAreaOnScreen(Form()));
        } else {
            QVERIFY(QGuiApplication::overrideCursor() == nullptr);
            QCOMPARE(CurrentCursorClip(), QRect());
        }
    }

    void StartDragOfA() {
        QTest::mousePress(Window(), Qt::LeftButton, {}, board_->AtItem(a_, 10, 5));
        VerifyDragging(true);
    }

private slots:
    void init() {
        board_ = std::make_unique<TestBoard>();
        QVERIFY(board_->Exposed());
        // A at board (40, 30), B in front of it to the right, overlapping its right part.
        a_ = board_->AddItem(QStringLiteral("A"), 40, 30, 50, 40, Qt::red);
        b_ = board_->AddItem(QStringLiteral("B"), 120, 40, 40, 40, Qt::green);
        QTest::mouseMove(Window(), board_->AtBoard(200, 150));
    }
    void cleanup() {
        // Leave no button held for the next test.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            if (QGuiApplication::mouseButtons() & button) {
                PopupWatcher::WhenPopup(&PopupWatcher::Dismiss);
                QTest::mouseRelease(Window(), button, {}, board_->AtBoard(200, 150));
            }
        }
        PopupWatcher::CancelAll();
        board_.reset();
    }

    void idleEvents_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("onItem");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("left press on item") << "press" << Qt::LeftButton << true << true << false;
        QTest::newRow("left press on board")
            << "press" << Qt::LeftButton << false << false << false;
        QTest::newRow("right press on item")
            << "press" << Qt::RightButton << true << false << false;
        QTest::newRow("middle press on item")
            << "press" << Qt::MiddleButton << true << false << false;
        QTest::newRow("right press on board")
            << "press" << Qt::RightButton << false << false << false;
        QTest::newRow("left double on item") << "double" << Qt::LeftButton << true << false << true;
        QTest::newRow("middle double on item")
            << "double" << Qt::MiddleButton << true << false << true;
        QTest::newRow("left double on board")
            << "double" << Qt::LeftButton << false << false << false;
        QTest::newRow("move over item") << "move" << Qt::NoButton << true << false << false;
        QTest::newRow("move over board") << "move" << Qt::NoButton << false << false << false;
    }
    void idleEvents() {
        QFETCH(QString, event);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, onItem);
        QFETCH(bool, dragging);
        QFETCH(bool, replaces);
        // Start from the other record, so the event visibly sets it.
        QTest::mouseMove(Window(), onItem ? board_->AtBoard(200, 150) : board_->AtItem(b_, 5, 5));
        QCOMPARE(Form().ImageItemUnderMouse(), onItem ? nullptr : b_);
        const QPoint at = onItem ? board_->AtItem(a_, 10, 5) : board_->AtBoard(10, 150);
        DialogRejecter dialogs;
        if (event == QLatin1String("press")) {
            QTest::mousePress(Window(), button, {}, at);
        } else if (event == QLatin1String("double")) {
            QTest::mouseDClick(Window(), button, {}, at);
        } else {
            QTest::mouseMove(Window(), at);
        }
        QCOMPARE(Form().ImageItemUnderMouse(), onItem ? a_ : nullptr);
        VerifyDragging(dragging);
        if (replaces) {
            QTRY_VERIFY(dialogs.shown);
        } else {
            QTest::qWait(30);
            QVERIFY(!dialogs.shown);
        }
    }

    // The grab point stays under the pointer; Left and Top change one after the other.
    void workedExample() {
        MoveLog moves(a_);
        StartDragOfA();
        QCOMPARE(Form().BeginMouseX(), 10);
        QCOMPARE(Form().BeginMouseY(), 5);
        QTest::mouseMove(Window(), board_->AtBoard(73, 52));
        QCOMPARE(a_->Left(), 63);
        QCOMPARE(a_->Top(), 47);
        QCOMPARE(moves.positions, (QList<QPoint>{{63, 30}, {63, 47}}));
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, board_->AtBoard(73, 52));
        VerifyDragging(false);
        QCOMPARE(a_->pos(), QPoint(63, 47));
        // After the release the pointer moves on without the item.
        QTest::mouseMove(Window(), board_->AtBoard(150, 120));
        QCOMPARE(a_->pos(), QPoint(63, 47));
    }

    void pressAndReleaseWithoutMoving() {
        StartDragOfA();
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, board_->AtItem(a_, 10, 5));
        VerifyDragging(false);
        QCOMPARE(a_->pos(), QPoint(40, 30));
    }

    // Dragged behind B and over the button column, A keeps the record and its list place.
    void movesDuringDragKeepTheDraggedItem() {
        StartDragOfA();
        for (const QPoint& p :
             {board_->AtItem(b_, 20, 20), board_->AtBoard(5, 100), QPoint(3, 60)}) {
            QTest::mouseMove(Window(), p);
            QCOMPARE(Form().ImageItemUnderMouse(), a_);
            QCOMPARE(a_->mapTo(&Form(), QPoint(10, 5)), p);
        }
        QCOMPARE(board_->ListOrder(), (QList<QString>{"A", "B"}));
    }

    void negativePositionsKept() {
        StartDragOfA();
        QTest::mouseMove(Window(), QPoint(20, 0));
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, QPoint(20, 0));
        const QPoint boardOrigin = board_->AtBoard(0, 0);
        QCOMPARE(a_->pos(), QPoint(20 - boardOrigin.x() - 10, 0 - boardOrigin.y() - 5));
        QVERIFY(a_->Left() < 0 && a_->Top() < 0);
        QCOMPARE(board_->ListOrder(), (QList<QString>{"A", "B"}));
    }

    // Where the system cannot confine the pointer, it is brought back inside the client
    // area, and the item follows the point inside; after the release the pointer is free.
    void pointerKeptInsideClientArea() {
        StartDragOfA();
        const QRect client = ClientAreaOnScreen(Form());
        QTest::mouseMove(Window(), QPoint(-40, 150));
        QCOMPARE(QCursor::pos(), QPoint(client.left(), client.top() + 150));
        QCOMPARE(a_->mapToGlobal(QPoint(10, 5)), QCursor::pos());
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, QPoint(0, 150));
        const QPoint outside = client.topLeft() - QPoint(30, 30);
        QCursor::setPos(outside);
        QTest::mouseMove(Window(), QPoint(-30, -30));
        QCOMPARE(QCursor::pos(), outside);
    }

    void releaseOfAnyButtonEndsDrag_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right while left held") << Qt::RightButton;
        QTest::newRow("middle while left held") << Qt::MiddleButton;
    }
    void releaseOfAnyButtonEndsDrag() {
        QFETCH(Qt::MouseButton, button);
        StartDragOfA();
        const QPoint at = board_->AtItem(b_, 20, 20);
        QTest::mouseMove(Window(), at);
        if (button != Qt::LeftButton) {
            // Under the grab the press comes from the dragged item, though B is in front.
            if (button == Qt::RightButton) {
                PopupWatcher::WhenPopup(&PopupWatcher::Dismiss);
            }
            QTest::mousePress(Window(), button, {}, at);
            QCOMPARE(Form().ImageItemUnderMouse(), a_);
            VerifyDragging(true);
        }
        QTest::mouseRelease(Window(), button, {}, at);
        VerifyDragging(false);
        const QPoint left = a_->pos();
        QTest::mouseMove(Window(), board_->AtBoard(150, 150));
        QCOMPARE(a_->pos(), left);
    }

    // First press starts and release ends a drag, the second press (with ssDouble)
    // replaces the picture without a drag, and nothing is left dragging.
    void doubleClickSequence() {
        HandlerLog log(Form());
        DialogRejecter dialogs;
        QTest::mouseDClick(Window(), Qt::LeftButton, {}, board_->AtItem(a_, 10, 5));
        QTRY_VERIFY(dialogs.shown);
        log.calls.removeIf([](const HandlerCall& call) { return call.what == "move"; });
        // The last release belongs to the dialog that the second press opened.
        QCOMPARE(log.calls.size(), 3);
        const QList<QString> kinds{"down", "up", "down"};
        const QList<bool> dbl{false, false, true};
        const QList<bool> draggingAfter{true, false, false};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(log.calls[i].what, kinds[i]);
            QCOMPARE(log.calls[i].sender, a_);
            QCOMPARE(log.calls[i].dbl, dbl[i]);
            QCOMPARE(log.calls[i].at, QPoint(10, 5));
            QCOMPARE(log.calls[i].draggingAfter, draggingAfter[i]);
        }
        VerifyDragging(false);
        QCOMPARE(a_->pos(), QPoint(40, 30));
    }

    // With only the right button held, moves come from whatever is under the pointer, in
    // its own coordinates; outside the board nothing reports.
    void rightButtonMovesFollowThePointer() {
        HandlerLog log(Form());
        QTest::mousePress(Window(), Qt::RightButton, {}, board_->AtItem(a_, 5, 5));
        QCOMPARE(Form().ImageItemUnderMouse(), a_);
        QTest::mouseMove(Window(), board_->AtItem(b_, 7, 9));
        QCOMPARE(Form().ImageItemUnderMouse(), b_);
        QCOMPARE(log.calls.last().sender, b_);
        QCOMPARE(log.calls.last().at, QPoint(7, 9));
        QTest::mouseMove(Window(), board_->AtBoard(200, 150));
        QCOMPARE(Form().ImageItemUnderMouse(), nullptr);
        QCOMPARE(log.calls.last().sender, Form().Panel1);
        const qsizetype reported = log.calls.size();
        QTest::mouseMove(Window(), QPoint(20, 100));
        QCOMPARE(log.calls.size(), reported);
        QTest::mouseMove(Window(), board_->AtItem(b_, 3, 4));
        PopupWatcher::WhenPopup(&PopupWatcher::Dismiss);
        QTest::mouseRelease(Window(), Qt::RightButton, {}, board_->AtItem(b_, 3, 4));
        QCOMPARE(log.calls.last().what, QStringLiteral("up"));
        QCOMPARE(log.calls.last().sender, b_);
        QCOMPARE(log.calls.last().at, QPoint(3, 4));
        QCOMPARE(Form().ImageItemUnderMouse(), b_);
    }

    // Off the board nothing reports, so the record keeps the item last under the pointer.
    void leavingTheBoardFromAnItemKeepsTheRecord() {
        QTest::mouseMove(Window(), board_->AtItem(a_, 5, 5));
        QTest::mouseMove(Window(), QPoint(20, 150));
        QCOMPARE(Form().ImageItemUnderMouse(), a_);
        QTest::mouseMove(Window(), board_->AtBoard(200, 150));
        QCOMPARE(Form().ImageItemUnderMouse(), nullptr);
    }

    // A left press made while the right button is held grabs for the item under it.
    void leftPressDuringRightPressGrabsForItsOwnItem() {
        QTest::mousePress(Window(), Qt::RightButton, {}, board_->AtBoard(200, 150));
        QTest::mousePress(Window(), Qt::LeftButton, {}, board_->AtItem(a_, 10, 5));
        QCOMPARE(Form().ImageItemUnderMouse(), a_);
        VerifyDragging(true);
        QTest::mouseMove(Window(), board_->AtBoard(60, 100));
        QCOMPARE(a_->pos(), QPoint(50, 95));
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, board_->AtBoard(60, 100));
        VerifyDragging(false);
    }

    void modifiersAndButtonsInShift() {
        TShiftState seen;
        Form().Panel1->OnMouseDown = [&seen](QObject*, TMouseButton, TShiftState shift, int, int) {
            seen = shift;
        };
        QTest::mousePress(Window(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                          board_->AtBoard(200, 150));
        QCOMPARE(seen, TShiftState(ssShift | ssCtrl | ssLeft));
    }

    // A load started from the keyboard in the middle of a drag ends the drag fully, so the
    // pointer is not left trapped in the window.
    void loadEndsDrag() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("work")));
        const QString startDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root.path() + QStringLiteral("/work")));
        board_ = std::make_unique<TestBoard>();
        QDir::setCurrent(startDir);
        QVERIFY(board_->Exposed());
        a_ = board_->AddItem(QStringLiteral("A"), 40, 30, 50, 40, Qt::red);
        StartDragOfA();
        Form().Button2->setFocus();
        QTest::keyClick(Form().Button2, Qt::Key_Space);
        VerifyDragging(false);
        QTest::mouseMove(Window(), board_->AtBoard(150, 150));
        QCOMPARE(a_->pos(), QPoint(40, 30));
    }

    // Losing the pointer without a release ends the drag: flag, cursor and confinement.
    void lostPointerEndsDrag_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("popup shown") << "popup";
        QTest::newRow("failure report") << "failure";
        QTest::newRow("window hidden") << "hide";
        QTest::newRow("release elsewhere") << "release";
        QTest::newRow("window deactivated") << "deactivate";
    }
    void lostPointerEndsDrag() {
        QFETCH(QString, how);
        StartDragOfA();
        QMenu menu;
        QWidget other;
        if (how == QLatin1String("popup")) {
            menu.addAction(QStringLiteral("x"));
            menu.popup(Form().mapToGlobal(QPoint(10, 10)));
        } else if (how == QLatin1String("failure")) {
            ModalWatcher::AcceptNextMessageBox(nullptr, nullptr);
            Application->HandleException(
                std::make_exception_ptr(EReadError(QStringLiteral("読み込めません"))));
        } else if (how == QLatin1String("hide")) {
            Form().hide();
        } else if (how == QLatin1String("release")) {
            // The left release went to another program: the next move holds no button.
            QTestPrivate::qtestMouseButtons = Qt::NoButton;
            QTest::mouseMove(Window(), board_->AtBoard(150, 150));
        } else {
            QVERIFY(QTest::qWaitForWindowActive(&Form()));
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        VerifyDragging(false);
        menu.close();
        // The pointer goes on moving without the item.
        const QPoint at = a_->pos();
        Form().show();
        QTest::mouseMove(Window(), board_->AtBoard(180, 160));
        QCOMPARE(a_->pos(), at);
    }
};

PICBOARD_TEST_MAIN(PointerTest)
#include "test_pointer.moc"
