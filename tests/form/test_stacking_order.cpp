// The board draws its items and finds them under a point in the order of the main window's
// list, through interleaved adds, deletes, restacking commands, a save and load of the
// board file and delete-all: read back from the window's own pixels (so only the repaints
// that really happened count) and from the hit tests, at every point of a grid over them.
#include "base/TList.h"
#include "boardview/FindDragTarget.h"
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
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// An item as the test expects it: its place, which tells it apart, and its colour.
struct Expected {
    QRect rect;
    QColor color;
};

constexpr int kSide = 36;

} // namespace

class StackingOrderTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BoardFolder> folder_;
    std::unique_ptr<TestBoard> board_;
    QList<Expected> model_;
    int added_ = 0;

    TForm1& Form() { return board_->Form(); }

    // Each new item lies a little right of and below the one before, over all earlier ones.
    void Add() {
        static const QList<QColor> colors{Qt::red,     Qt::green,    Qt::blue,
                                          Qt::yellow,  Qt::magenta,  Qt::cyan,
                                          Qt::darkRed, Qt::darkBlue, Qt::darkGreen};
        const QRect rect(8 + 10 * added_, 8 + 6 * added_, kSide, kSide);
        const QColor color = colors[added_ % colors.size()];
        ++added_;
        TImage* item = board_->AddItem(QString::number(added_), rect.left(), rect.top(),
                                       rect.width(), rect.height(), color);
        item->Picture().SetGraphic(PngPicture(rect.width(), rect.height(), color));
        model_ << Expected{rect, color};
    }

    // Picks the item at a list index as the pointer does, then runs a command on it.
    void Command(int index, void (TForm1::*command)(QObject*)) {
        Form().Panel1MouseMove(Form().ImageDataList()->Items(index), TShiftState(), 0, 0);
        (Form().*command)(nullptr);
    }

    void Step(const QString& step) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const int index = step.section(QLatin1Char(' '), 1, 1).toInt();
        if (verb == QLatin1String("add")) {
            Add();
        } else if (verb == QLatin1String("front")) {
            Command(index, &TForm1::MenuMoveTopClick);
            model_.move(index, model_.size() - 1);
        } else if (verb == QLatin1String("back")) {
            Command(index, &TForm1::MenuMoveLastClick);
            model_.move(index, 0);
        } else if (verb == QLatin1String("delete")) {
            Command(index, &TForm1::MenuDeleteClick);
            model_.removeAt(index);
        } else if (verb == QLatin1String("reload")) {
            Form().Button1Click(nullptr);
            Form().Button2Click(nullptr);
        } else if (verb == QLatin1String("clear")) {
            Command(0, &TForm1::MenuDeleteAllClick);
            model_.clear();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

    // The front-most expected item holding a board point, -1 for none.
    int FrontAt(const QPoint& p) const {
        for (qsizetype i = model_.size() - 1; i >= 0; --i) {
            if (model_[i].rect.contains(p)) {
                return int(i);
            }
        }
        return -1;
    }

    void Verify(const QString& after) {
        const QList<TImage*> items = ListItems(Form());
        QCOMPARE(items.size(), model_.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i]->geometry(), model_[i].rect);
        }
        QCOMPARE(ItemsOnBoard(Form()), items);
        QTest::qWait(20);
        QWindow* window = board_->Window();
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        TPanel* panel = Form().Panel1;
        for (int y = 2; y < 110; y += 4) {
            for (int x = 2; x < 140; x += 4) {
                const QPoint p(x, y);
                const int front = FrontAt(p);
                const QPoint at = board_->AtBoard(x, y);
                const QColor shown = shot.pixelColor(at * shot.devicePixelRatio());
                const QColor expected = front >= 0 ? model_[front].color : panel->Color();
                QWidget* target = FindDragTarget(Form().mapToGlobal(at), true);
                QWidget* expectedTarget = front >= 0 ? static_cast<QWidget*>(items[front]) : panel;
                if (shown != expected || target != expectedTarget ||
                    panel->ItemAt(p) != (front >= 0 ? items[front] : nullptr)) {
                    QFAIL(qPrintable(QStringLiteral("after %1, at (%2, %3): shows %4, finds %5")
                                         .arg(after)
                                         .arg(x)
                                         .arg(y)
                                         .arg(shown.name(), target != nullptr ? target->objectName()
                                                                              : QString())));
                }
            }
        }
    }

private slots:
    void init() {
        folder_ = std::make_unique<BoardFolder>();
        QVERIFY(folder_->Entered());
        board_ = std::make_unique<TestBoard>();
        QVERIFY(board_->Exposed());
        model_.clear();
        added_ = 0;
    }
    void cleanup() {
        board_.reset();
        folder_.reset();
    }

    void followsTheList_data() {
        QTest::addColumn<QString>("script");
        QTest::newRow("restacks in turn")
            << "add, add, add, add, front 0, back 3, front 1, back 2, front 0, back 3";
        QTest::newRow("adds and deletes between restacks")
            << "add, add, add, add, front 1, delete 2, add, back 3, front 0, delete 3, add, "
               "back 3, delete 0";
        QTest::newRow("restacks before and after a load")
            << "add, add, add, add, add, front 0, back 4, reload, front 1, back 3, add, back 5, "
               "reload, front 2";
        QTest::newRow("delete-all after restacks, then adds and restacks")
            << "add, add, add, front 0, back 2, clear, add, add, back 1, add, front 0, reload, "
               "clear, reload";
        QTest::newRow("the same item to the front and back again")
            << "add, add, add, front 1, front 2, back 2, back 0, front 1";
    }
    void followsTheList() {
        QFETCH(QString, script);
        Verify(QStringLiteral("nothing"));
        for (const QString& raw : script.split(QLatin1Char(','))) {
            const QString step = raw.trimmed();
            Step(step);
            Verify(step);
        }
    }

    // Qt's own restacking of an item among the board's children is followed, also when the
    // board's order is not Qt's: here 2, 3, 1 on the board, 1, 2, 3 among the children.
    void qtRestackingIsFollowed_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QList<QString>>("order");
        QTest::newRow("raise") << "raise 2" << QList<QString>{"3", "1", "2"};
        QTest::newRow("lower") << "lower 3" << QList<QString>{"3", "2", "1"};
        QTest::newRow("stack under") << "3 under 2" << QList<QString>{"3", "2", "1"};
    }
    void qtRestackingIsFollowed() {
        QFETCH(QString, call);
        QFETCH(QList<QString>, order);
        Add();
        Add();
        Add();
        Command(0, &TForm1::MenuMoveTopClick);
        QCOMPARE(board_->DrawingOrder(), (QList<QString>{"2", "3", "1"}));
        const auto named = [this](const QString& name) {
            return Form().Panel1->findChild<TImage*>(name, Qt::FindDirectChildrenOnly);
        };
        const QStringList words = call.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("raise")) {
            named(words[1])->raise();
        } else if (words[0] == QLatin1String("lower")) {
            named(words[1])->lower();
        } else {
            named(words[0])->stackUnder(named(words[2]));
        }
        QCOMPARE(board_->DrawingOrder(), order);
    }

    // A window of the board's own lies over its items: the hit test finds it there, and
    // the items again once it is gone.
    void windowOnTheBoardHidesItems_data() {
        QTest::addColumn<bool>("beforeItems");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("made before the items") << true << false;
        QTest::newRow("made after the items") << false << false;
        QTest::newRow("deleted again") << false << true;
    }
    void windowOnTheBoardHidesItems() {
        QFETCH(bool, beforeItems);
        QFETCH(bool, deleted);
        TPanel* panel = Form().Panel1;
        std::unique_ptr<QWidget> window;
        const auto makeWindow = [&] {
            window = std::make_unique<QWidget>(panel);
            window->setObjectName(QStringLiteral("window"));
            window->setGeometry(0, 0, 30, 30);
            window->show();
        };
        if (beforeItems) {
            makeWindow();
        }
        Add();
        Add();
        if (!beforeItems) {
            makeWindow();
        }
        if (deleted) {
            window.reset();
        }
        const QPoint at = Form().mapToGlobal(board_->AtBoard(20, 20));
        QWidget* found = FindDragTarget(at, true);
        QCOMPARE(found != nullptr ? found->objectName() : QString(),
                 deleted ? QStringLiteral("2") : QStringLiteral("window"));
        QCOMPARE(FindDragTarget(Form().mapToGlobal(board_->AtBoard(40, 40)), true)->objectName(),
                 QStringLiteral("2"));
    }
};

PICBOARD_TEST_MAIN(StackingOrderTest)
#include "test_stacking_order.moc"
