// Every command of the board through Qt's real event delivery while the board is shown
// zoomed to 1.5625 and panned: positions are board coordinates under the pointer, hit
// tests use the items as drawn, and the board file holds the same records as without a
// view. Also the zoom, pan and fit themselves as the pointer and the wheel make them.
#include "base/TList.h"
#include "boardview/BoardView.h"
#include "boardview/FindDragTarget.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TMenuItem.h"
#include "controls/TScreen.h"
#include "form/ItemScaling.h"
#include "form/TForm1.h"
#include "streams/TMemoryStream.h"
#include "support/BoardFolder.h"
#include "support/BoardItems.h"
#include "support/ModalWatcher.h"
#include "support/PictureBytes.h"
#include "support/PngPicture.h"
#include "support/PopupWatcher.h"
#include "support/ReadRecord.h"
#include "support/TestBoard.h"
#include "support/TestMain.h"
#include "system/PointerClip.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Counts the modal dialogs shown and closes each one unanswered.
class DialogRejecter {
public:
    DialogRejecter() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++shown;
                dialog->reject();
            }
        });
        timer_.start(10);
    }
    int shown = 0;

private:
    QTimer timer_;
};

// Answers the next open-picture dialog with a file.
void AnswerDialog(const QString& path) {
    ModalWatcher::WhenModal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            return;
        }
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            edit->setText(path);
        }
        static_cast<QDialog*>(dialog)->accept();
    });
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A record's Left, Top, Width and Height: any 32-bit values, which a QRect cannot always hold.
using Box = std::array<int, 4>;
Box BoxOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// The boxes of the records of a board file, in their order.
QList<Box> SavedBoxes(const QString& path) {
    TMemoryStream stream;
    const QByteArray bytes = FileBytes(path);
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    QList<Box> boxes;
    while (stream.Position() < stream.Size()) {
        TImage item;
        ReadRecord(stream, item);
        boxes << Box{item.Left(), item.Top(), item.Width(), item.Height()};
    }
    return boxes;
}

constexpr double kZoom = 1.5625;

} // namespace

class ViewCommandsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BoardFolder> folder_;
    std::unique_ptr<TestBoard> board_;
    TImage* a_ = nullptr;
    TImage* b_ = nullptr;

    TForm1& Form() { return board_->Form(); }
    TPanel* Panel() { return Form().Panel1; }
    QWindow* Window() { return board_->Window(); }
    const BoardView& View() { return Panel()->View(); }
    // A pixel of the panel in the window's coordinates, and on the screen.
    QPoint InWindow(QPoint pixel) { return Panel()->mapTo(&Form(), pixel); }
    QPoint OnScreen(QPoint pixel) { return Panel()->mapToGlobal(pixel); }
    // The first pixel at which the item's own point (x, y) is drawn.
    QPoint PixelOf(const TImage* item, int x, int y) {
        const qint64 bx = qint64(item->Left()) + x;
        const qint64 by = qint64(item->Top()) + y;
        return View().DrawnRect({bx, by, bx, by}).topLeft();
    }
    QPoint BoardPointAt(QPoint pixel) {
        const BoardView::Point at = View().BoardPointAt(pixel);
        return QPoint(int(at.x), int(at.y));
    }
    TImage* Add(const QString& name, int left, int top, int width, int height,
                const QColor& color) {
        TImage* item = board_->AddItem(name, left, top, width, height, color);
        item->Picture().SetGraphic(PngPicture(width, height, color));
        return item;
    }
    QString WritePng(const QString& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = folder_->FilePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(fixtures::Png(image));
        return path;
    }

    // The wheel turned by delta at a panel pixel, with Ctrl held or not.
    void Turn(QPoint pixel, int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(InWindow(pixel));
        QWheelEvent event(at, Window()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Window(), &event);
    }
    void MiddleDrag(QPoint from, QPoint to) {
        QTest::mousePress(Window(), Qt::MiddleButton, {}, InWindow(from));
        QTest::mouseMove(Window(), InWindow(to));
        QTest::mouseRelease(Window(), Qt::MiddleButton, {}, InWindow(to));
    }
    // Zooms two notches about one pixel and pans by a middle drag, as in every test.
    void ZoomAndPan() {
        Turn(QPoint(100, 80), 240, Qt::ControlModifier);
        MiddleDrag(QPoint(150, 120), QPoint(190, 140));
    }

    void RightClickAndThen(QPoint pixel, std::function<void(QMenu*)> act) {
        board_->PointerTo(InWindow(pixel));
        PopupWatcher::WhenPopup(std::move(act));
        QTest::mouseClick(Window(), Qt::RightButton, {}, InWindow(pixel));
    }
    void RightClickAndChoose(QPoint pixel, TMenuItem* entry) {
        bool chosen = false;
        RightClickAndThen(pixel, [entry, &chosen](QMenu* menu) {
            chosen = true;
            PopupWatcher::Choose(menu, entry);
        });
        QTRY_VERIFY(chosen);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    }

private slots:
    void init() {
        folder_ = std::make_unique<BoardFolder>();
        QVERIFY(folder_->Entered());
        board_ = std::make_unique<TestBoard>();
        QVERIFY(board_->Exposed());
        Form().resize(640, 480);
        QTRY_COMPARE(Panel()->size(), QSize(640 - 90, 480 - 10));
        a_ = Add(QStringLiteral("A"), 40, 30, 60, 40, Qt::red);
        b_ = Add(QStringLiteral("B"), 80, 50, 50, 50, Qt::green);
        ZoomAndPan();
        QCOMPARE(View().Zoom(), kZoom);
    }
    void cleanup() {
        PopupWatcher::CancelAll();
        const Qt::MouseButtons held = QGuiApplication::mouseButtons();
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
            if (held & button) {
                QTest::mouseRelease(Window(), button, {}, InWindow(QPoint(500, 400)));
            }
        }
        board_.reset();
        folder_.reset();
    }

    // The wheel with Ctrl zooms about the pixel under the pointer, the middle drag moves
    // the view by the pointer's distance; neither moves an item. During the pan the cursor
    // is the closed hand; the press records the item under it as any middle press does.
    void zoomAndPanByEvents() {
        Panel()->SetView(BoardView());
        Turn(QPoint(100, 80), 240, Qt::ControlModifier);
        QCOMPARE(View().Zoom(), kZoom);
        const QPointF centre(100.5, 80.5);
        QVERIFY(std::abs(View().ToBoard(centre).x() - 100.5) < 1e-9);
        QVERIFY(std::abs(View().ToBoard(centre).y() - 80.5) < 1e-9);
        const BoardView zoomed = View();
        const QPoint from = PixelOf(a_, 5, 5);
        QTest::mousePress(Window(), Qt::MiddleButton, {}, InWindow(from));
        QCOMPARE(Form().ImageItemUnderMouse(), a_);
        QVERIFY(!Form().DragFlag());
        QCOMPARE(View(), zoomed);
        QTest::mouseMove(Window(), InWindow(from + QPoint(30, 20)));
        QVERIFY(QGuiApplication::overrideCursor() != nullptr);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
        QTest::mouseRelease(Window(), Qt::MiddleButton, {}, InWindow(from + QPoint(30, 20)));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QCOMPARE(View(), zoomed.PannedBy(QPointF(30, 20)));
        // The item's point pressed is still under the pointer.
        QCOMPARE(BoardPointAt(from + QPoint(30, 20)), QPoint(45, 35));
        QCOMPARE(a_->geometry(), QRect(40, 30, 60, 40));
        QCOMPARE(b_->geometry(), QRect(80, 50, 50, 50));
        // A middle click that does not move changes nothing.
        const BoardView panned = View();
        QTest::mouseClick(Window(), Qt::MiddleButton, {}, InWindow(QPoint(300, 300)));
        QCOMPARE(View(), panned);
        QCOMPARE(Form().ImageItemUnderMouse(), nullptr);
        // The wheel's zoom over an item leaves the item as it is.
        Turn(PixelOf(a_, 3, 3), -120, Qt::ControlModifier);
        QCOMPARE(View().Zoom(), 1.25);
        QCOMPARE(a_->geometry(), QRect(40, 30, 60, 40));
    }

    // Whole notches zoom by 1.25 or 0.8 each, parts of a notch and a touchpad's pixels in
    // proportion, within 1/64 to 32.
    void zoomSteps_data() {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<QPoint>("pixels");
        QTest::addColumn<int>("turns");
        QTest::addColumn<double>("zoom");
        QTest::newRow("a notch up") << QPoint(0, 120) << QPoint() << 1 << 1.25;
        QTest::newRow("a notch down") << QPoint(0, -120) << QPoint() << 1 << 0.8;
        QTest::newRow("half notches") << QPoint(0, 60) << QPoint() << 2 << 1.25;
        QTest::newRow("touchpad pixels") << QPoint() << QPoint(0, 30) << 4 << 1.25;
        QTest::newRow("up to 32") << QPoint(0, 120) << QPoint() << 30 << 32.0;
        QTest::newRow("down to 1/64") << QPoint(0, -120) << QPoint() << 30 << 1.0 / 64;
    }
    void zoomSteps() {
        QFETCH(QPoint, angle);
        QFETCH(QPoint, pixels);
        QFETCH(int, turns);
        QFETCH(double, zoom);
        Panel()->SetView(BoardView());
        const QPointF at(InWindow(QPoint(200, 150)));
        for (int i = 0; i < turns; ++i) {
            QWheelEvent event(at, Window()->mapToGlobal(at), pixels, angle, Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(Window(), &event);
        }
        QVERIFY2(std::abs(View().Zoom() - zoom) < 1e-9 * zoom,
                 qPrintable(QString::number(View().Zoom(), 'g', 17)));
        QCOMPARE(BoardPointAt(QPoint(200, 150)), QPoint(200, 150));
        QCOMPARE(a_->geometry(), QRect(40, 30, 60, 40));
    }

    // The menu point is the board point under the pointer; over an item means over the
    // pixels it is drawn at, from its first to its last.
    void menuPoint_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<bool>("overItem");
        QTest::newRow("empty board") << 0 << false;
        QTest::newRow("A's first pixel") << 1 << true;
        QTest::newRow("left of A") << 2 << false;
        QTest::newRow("B's last pixel") << 3 << true;
        QTest::newRow("past B") << 4 << false;
    }
    void menuPoint() {
        QFETCH(int, where);
        QFETCH(bool, overItem);
        const QRect drawnA = Panel()->DrawnRect(a_);
        const QRect drawnB = Panel()->DrawnRect(b_);
        const QList<QPoint> pixels{QPoint(400, 300), drawnA.topLeft(),
                                   drawnA.topLeft() - QPoint(1, 0), drawnB.bottomRight(),
                                   drawnB.bottomRight() + QPoint(1, 0)};
        const QPoint pixel = pixels[where];
        bool shownNew = !overItem;
        bool opened = false;
        TForm1* form = &Form();
        RightClickAndThen(pixel, [&, form](QMenu* menu) {
            opened = true;
            shownNew = form->MenuCreateNew->Visible();
            PopupWatcher::Dismiss(menu);
        });
        QTRY_VERIFY(opened);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        QCOMPARE(QPoint(Form().MouseX(), Form().MouseY()), BoardPointAt(pixel));
        QCOMPARE(shownNew, !overItem);
        QCOMPARE(Form().ImageItemUnderMouse() != nullptr, overItem);
        auto* found = qobject_cast<TImage*>(FindDragTarget(OnScreen(pixel), true));
        QCOMPARE(found != nullptr, overItem);
    }

    // 新規 puts the picture's top-left corner at the board point under the menu's opening.
    void newItemAtTheMenuPoint() {
        const QString file = WritePng(QStringLiteral("new.png"), 30, 20);
        const QPoint pixel(400, 300);
        AnswerDialog(file);
        RightClickAndChoose(pixel, Form().MenuCreateNew);
        QTRY_COMPARE(Form().ImageDataList()->Count(), 3);
        TImage* item = Form().ImageDataList()->Items(2);
        QCOMPARE(QPoint(item->Left(), item->Top()), BoardPointAt(pixel));
        QCOMPARE(item->size(), QSize(30, 20));
        QVERIFY(Panel()->DrawnRect(item).contains(pixel));
        Form().Button1Click(nullptr);
        QCOMPARE(SavedBoxes(folder_->BoardFile()).last(),
                 BoxOf(QRect(BoardPointAt(pixel), QSize(30, 20))));
    }

    // A drag moves the item by the screen's distance divided by the zoom, its pressed point
    // staying under the pointer; the front item takes the press where two overlap.
    void drag_data() {
        QTest::addColumn<QPoint>("distance");
        QTest::newRow("right and up") << QPoint(31, -17);
        QTest::newRow("left and down") << QPoint(-50, 44);
        QTest::newRow("one pixel") << QPoint(1, 1);
    }
    void drag() {
        QFETCH(QPoint, distance);
        // A's own (45, 25) lies under B, which is in front.
        const QPoint pressed = PixelOf(a_, 45, 25);
        QTest::mouseMove(Window(), InWindow(pressed));
        QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow(pressed));
        QCOMPARE(Form().ImageItemUnderMouse(), b_);
        QVERIFY(Form().DragFlag());
        QCOMPARE(Screen->Cursor(), crSizeAll);
        QCOMPARE(CurrentCursorClip(), QRect(Form().mapToGlobal(QPoint(0, 0)), Form().size()));
        const QPoint grab(Form().BeginMouseX(), Form().BeginMouseY());
        QCOMPARE(grab, BoardPointAt(pressed) - QPoint(80, 50));
        const QPoint to = pressed + distance;
        QTest::mouseMove(Window(), InWindow(to));
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, InWindow(to));
        QVERIFY(!Form().DragFlag());
        QCOMPARE(Screen->Cursor(), crDefault);
        const QPoint moved = QPoint(b_->Left(), b_->Top()) - QPoint(80, 50);
        QCOMPARE(QPoint(b_->Left(), b_->Top()) + grab, BoardPointAt(to));
        QVERIFY(std::abs(moved.x() - distance.x() / kZoom) <= 1);
        QVERIFY(std::abs(moved.y() - distance.y() / kZoom) <= 1);
        QCOMPARE(a_->geometry(), QRect(40, 30, 60, 40));
        Form().Button1Click(nullptr);
        QCOMPARE(SavedBoxes(folder_->BoardFile()),
                 (QList<Box>{Box{40, 30, 60, 40}, Box{b_->Left(), b_->Top(), 50, 50}}));
    }

    // Moves record the item drawn under the pointer, the front one where two overlap.
    void itemUnderTheMouse() {
        const QRect drawnA = Panel()->DrawnRect(a_);
        const QList<std::pair<QPoint, TImage*>> moves{
            {drawnA.topLeft(), a_},
            {drawnA.topLeft() - QPoint(0, 1), nullptr},
            {PixelOf(a_, 45, 25), b_},
            {Panel()->DrawnRect(b_).bottomRight(), b_},
            {Panel()->DrawnRect(b_).bottomRight() + QPoint(0, 1), nullptr},
            {drawnA.bottomLeft(), a_}};
        for (const auto& [pixel, item] : moves) {
            QTest::mouseMove(Window(), InWindow(pixel));
            QCOMPARE(Form().ImageItemUnderMouse(), item);
            QCOMPARE(Panel()->ItemAt(pixel), item);
        }
    }

    // Restacking and deleting act on the item drawn under the right click.
    void arrangement_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("onA");
        QTest::addColumn<QList<QString>>("order");
        QTest::newRow("A to the front") << "MenuMoveTop" << true << QList<QString>{"B", "A"};
        QTest::newRow("B to the back") << "MenuMoveLast" << false << QList<QString>{"B", "A"};
        QTest::newRow("delete A") << "MenuDelete" << true << QList<QString>{"B"};
        QTest::newRow("delete all") << "MenuDeleteAll" << false << QList<QString>{};
    }
    void arrangement() {
        QFETCH(QString, entry);
        QFETCH(bool, onA);
        QFETCH(QList<QString>, order);
        const QPoint pixel = onA ? PixelOf(a_, 2, 2) : PixelOf(b_, 40, 40);
        RightClickAndChoose(pixel, Form().findChild<TMenuItem*>(entry));
        QCOMPARE(board_->ListOrder(), order);
        QCOMPARE(board_->DrawingOrder(), order);
    }

    // A double-click on an item replaces its picture, with the left or middle button; on
    // the empty board the left one does nothing, and the view stays as it was.
    void doubleClicks_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("onItem");
        QTest::newRow("left on an item") << Qt::LeftButton << true;
        QTest::newRow("middle on an item") << Qt::MiddleButton << true;
        QTest::newRow("left on the empty board") << Qt::LeftButton << false;
    }
    void doubleClicks() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, onItem);
        const BoardView before = View();
        const QPoint pixel = onItem ? PixelOf(a_, 4, 4) : QPoint(400, 300);
        DialogRejecter dialogs;
        QTest::mouseDClick(Window(), button, {}, InWindow(pixel));
        if (onItem) {
            QTRY_COMPARE(dialogs.shown, 1);
        } else {
            QTest::qWait(30);
            QCOMPARE(dialogs.shown, 0);
        }
        QCOMPARE(View(), before);
        QCOMPARE(a_->geometry(), QRect(40, 30, 60, 40));
    }

    // Dropped pictures land at the board point under the drop, each further one 16 of the
    // screen's pixels right and down.
    void drop() {
        const QStringList files{WritePng(QStringLiteral("one.png"), 20, 10),
                                WritePng(QStringLiteral("two.png"), 20, 10)};
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])});
        const QPoint pixel(350, 250);
        const Qt::DropActions actions = Qt::CopyAction;
        QDragEnterEvent enter(InWindow(pixel), actions, data.get(), Qt::NoButton, {});
        QCoreApplication::sendEvent(Window(), &enter);
        QDropEvent dropped(InWindow(pixel), actions, data.get(), Qt::NoButton, {});
        QCoreApplication::sendEvent(Window(), &dropped);
        QTRY_COMPARE(Form().ImageDataList()->Count(), 4);
        const QPoint at = BoardPointAt(pixel);
        const int step = int(std::lround(16 / kZoom));
        QCOMPARE(Form().ImageDataList()->Items(2)->geometry(), QRect(at, QSize(20, 10)));
        QCOMPARE(Form().ImageDataList()->Items(3)->geometry(),
                 QRect(at + QPoint(step, step), QSize(20, 10)));
        Form().Button1Click(nullptr);
        QCOMPARE(SavedBoxes(folder_->BoardFile()).mid(2),
                 (QList<Box>{BoxOf(QRect(at, QSize(20, 10))),
                             BoxOf(QRect(at + QPoint(step, step), QSize(20, 10)))}));
    }

    // The wheel without Ctrl scales the item drawn under the pointer about the board point
    // there.
    void wheelScalesAboutTheBoardPoint() {
        const QPoint pixel = PixelOf(a_, 10, 30);
        const QPoint at = BoardPointAt(pixel);
        const ItemScaling::Box box{40, 30, 60, 40};
        const auto expected = ItemScaling::Scaled(box, QSize(60, 40), at, 1);
        QVERIFY(expected);
        Turn(pixel, 120, Qt::NoModifier);
        QCOMPARE(View().Zoom(), kZoom);
        QCOMPARE(a_->geometry(), QRect(int(expected->left), int(expected->top),
                                       int(expected->width), int(expected->height)));
        Form().Button1Click(nullptr);
        QCOMPARE(SavedBoxes(folder_->BoardFile()).first(), BoxOf(a_->geometry()));
    }

    // The view is never stored: a save after zooming, panning and fitting writes the bytes
    // of a save without them, and a load keeps the view.
    void nothingStored() {
        const BoardView viewed = View();
        Panel()->SetView(BoardView());
        Form().Button1Click(nullptr);
        const QByteArray plain = FileBytes(folder_->BoardFile());
        QVERIFY(!plain.isEmpty());
        Panel()->SetView(viewed);
        Form().Button1Click(nullptr);
        QCOMPARE(FileBytes(folder_->BoardFile()), plain);
        QTest::mouseDClick(Window(), Qt::MiddleButton, {}, InWindow(QPoint(500, 420)));
        QVERIFY(!(View() == viewed));
        const BoardView fitted = View();
        Form().Button1Click(nullptr);
        QCOMPARE(FileBytes(folder_->BoardFile()), plain);
        Form().Button2Click(nullptr);
        QCOMPARE(View(), fitted);
        QCOMPARE(ListItems(Form()).size(), 2);
        Form().Button1Click(nullptr);
        QCOMPARE(FileBytes(folder_->BoardFile()), plain);
    }

    // A middle double-click on the empty board fits every item in; again, back to 100 %
    // at the origin; an empty board goes back there too.
    void fit() {
        const QPoint empty(500, 420);
        QTest::mouseDClick(Window(), Qt::MiddleButton, {}, InWindow(empty));
        const BoardView fit = BoardView::Fitting({40, 30, 129, 99}, Panel()->size(), 16);
        QCOMPARE(View(), fit);
        QCOMPARE(fit.Zoom(), 1.0);
        QTest::mouseDClick(Window(), Qt::MiddleButton, {}, InWindow(empty));
        QVERIFY(View().IsIdentity());
        QTest::mouseDClick(Window(), Qt::MiddleButton, {}, InWindow(empty));
        QCOMPARE(View(), fit);
        Form().MenuDeleteAllClick(nullptr);
        QTest::mouseDClick(Window(), Qt::MiddleButton, {}, InWindow(empty));
        QVERIFY(View().IsIdentity());
    }

    // Items at both ends of the 32-bit range fit in together; an item beyond the board's
    // edge, once in view, is pressed and dragged as any other, and stops at the range's end.
    void farItems() {
        constexpr int kMax = std::numeric_limits<int>::max();
        constexpr int kMin = std::numeric_limits<int>::min();
        TImage* high = Add(QStringLiteral("high"), kMax - 59, kMax - 39, 60, 40, Qt::blue);
        TImage* low = Add(QStringLiteral("low"), kMin, kMin, 60, 40, Qt::yellow);
        QTest::mouseDClick(Window(), Qt::MiddleButton, {}, InWindow(QPoint(500, 420)));
        const QRect panel = Panel()->rect();
        for (const TImage* item : {a_, b_, high, low}) {
            QVERIFY(panel.contains(Panel()->DrawnRect(item)));
        }
        QCOMPARE(Panel()->ItemAt(Panel()->DrawnRect(low).topLeft()), low);
        // Zoomed to 100 % about the far item's corner, then dragged right: it stops at the end.
        Panel()->SetView(BoardView(1, QPointF(kMax - 200.0, kMax - 100.0)));
        const QPoint pressed = PixelOf(high, 10, 10);
        QVERIFY(panel.contains(pressed));
        QTest::mouseMove(Window(), InWindow(pressed));
        QCOMPARE(Form().ImageItemUnderMouse(), high);
        QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow(pressed));
        QVERIFY(Form().DragFlag());
        QTest::mouseMove(Window(), InWindow(pressed + QPoint(-30, -20)));
        QCOMPARE(QPoint(high->Left(), high->Top()), QPoint(kMax - 89, kMax - 59));
        QTest::mouseMove(Window(), InWindow(pressed + QPoint(150, 120)));
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, InWindow(pressed + QPoint(150, 120)));
        QCOMPARE(QPoint(high->Left(), high->Top()), QPoint(kMax, kMax));
        Form().Button1Click(nullptr);
        QCOMPARE(SavedBoxes(folder_->BoardFile()).at(2), (Box{kMax, kMax, 60, 40}));
    }
};

PICBOARD_TEST_MAIN(ViewCommandsTest)
#include "test_view_commands.moc"
