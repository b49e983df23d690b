// What the window shows of the board after items are moved, restacked, hidden and
// deleted: read back from the window's own pixels, so only the repaints that really
// happened count.
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "form/TForm1.h"
#include "support/TestBoard.h"
#include "support/TestMain.h"
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

class BoardDrawingTest : public QObject {
    Q_OBJECT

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

    // Items are clipped to the board, also when dragged past its edge.
    void clippedToTheBoard() {
        TPanel* panel = board_->Form().Panel1;
        b_->SetLeft(panel->width() - 10);
        QCOMPARE(Shown(panel->width() - 5, 40), QColor(Qt::green));
        QVERIFY(Shown(panel->width() + 2, 40) != QColor(Qt::green));
    }
};

PICBOARD_TEST_MAIN(BoardDrawingTest)
#include "test_board_drawing.moc"
