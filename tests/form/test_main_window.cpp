// The main window as its description gives it, its creation and destruction, and the
// path functions behind the board file's location.
#include "base/Paths.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TButton.h"
#include "controls/TMenuItem.h"
#include "controls/TPopupMenu.h"
#include "form/TForm1.h"
#include "support/ModalWatcher.h"
#include "support/TestMain.h"
#include <QDir>
#include <QFontInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Plain delete, spelled out so that FormPtr names a single owner. A test that leaves its scope
// early through a failed check still destroys the window.
struct FormDeleter {
    void operator()(TForm1* form) const { delete form; }
};
using FormPtr = std::unique_ptr<TForm1, FormDeleter>;

// The constructor hands the new window back through its argument, so the result of new is dropped
// and form holds the pointer afterwards. The caller owns the window, which is neither shown nor
// given an event loop here; tests that need it on screen call show() themselves.
FormPtr MakeForm() {
    TForm1* form = nullptr;
    new TForm1(form);
    return FormPtr(form);
}

// Runs the body with the working directory set to dir, and restores it.
template <typename F> void InDirectory(const QString& dir, F body) {
    // QVERIFY and QCOMPARE leave a test by returning from the function they stand in. A failed
    // setCurrent therefore returns from this helper with the body not run, while a failed check
    // inside the body returns only from that lambda, so the restoring line below is still reached.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir));
    body();
    QDir::setCurrent(saved);
}

} // namespace

// There is no init() or shared member: each test that needs a window makes its own and destroys it
// on return, so tests don't depend on one another's order. A slot ending in _data supplies the
// rows for the slot of the same name, which runs once per row.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The result is worked out on the text: "/tmp/./a/../b" becomes "/tmp/b", whatever the working
    // directory. A relative name is joined to the working directory first, so "../ATest.dat" in
    // "/usr/share" gives "/usr/ATest.dat". At the root ".." stays at the root, and a trailing
    // separator is kept. The cwd column must name directories that exist, since the test really
    // enters them.
    void expandFileName_data() {
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expanded");
        QTest::newRow("parent file") << "/usr/share"
                                     << "../ATest.dat"
                                     << "/usr/ATest.dat";
        QTest::newRow("root parent") << "/"
                                     << "../ATest.dat"
                                     << "/ATest.dat";
        QTest::newRow("parent dir") << "/usr/share"
                                    << "../"
                                    << "/usr/";
        QTest::newRow("root dir") << "/"
                                  << "../"
                                  << "/";
        QTest::newRow("absolute") << "/usr"
                                  << "/tmp/./a/../b"
                                  << "/tmp/b";
        QTest::newRow("plain") << "/usr"
                               << "x.png"
                               << "/usr/x.png";
    }
    void expandFileName() {
        QFETCH(QString, cwd);
        QFETCH(QString, name);
        QFETCH(QString, expanded);
        InDirectory(cwd, [&] { QCOMPARE(ExpandFileName(name), expanded); });
    }

    // The last separator is dropped from the result except where that would change its meaning:
    // "/cat.png" keeps "/" as the root, and "/a//b.png" keeps both separators because the last one
    // follows another. "/home/" gives "/home", which is the form a path has after "../" was
    // expanded. A bare name yields an empty directory.
    void extractFileDir_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dir");
        QTest::newRow("file") << "/pics/cat.png"
                              << "/pics";
        QTest::newRow("file in root") << "/cat.png"
                                      << "/";
        QTest::newRow("expanded parent") << "/home/"
                                         << "/home";
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("doubled separator") << "/a//b.png"
                                           << "/a//";
        QTest::newRow("no directory") << "cat.png"
                                      << "";
    }
    void extractFileDir() {
        QFETCH(QString, path);
        QFETCH(QString, dir);
        QCOMPARE(ExtractFileDir(path), dir);
    }

    void fileExists() {
        QTemporaryDir dir;
        QFile file(dir.filePath("a"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(FileExists(dir.filePath("a")));
        // A link to a file counts as a file, while a directory, although it exists, does not.
        QVERIFY(QFile::link(dir.filePath("a"), dir.filePath("link")));
        QVERIFY(FileExists(dir.filePath("link")));
        QVERIFY(!FileExists(dir.path()));
        QVERIFY(!FileExists(dir.filePath("missing")));
    }

    // The board file is fixed against the working directory when the window is made.
    void boardFilePath() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("Boards"));
        // The working directory is reported with symbolic links resolved, so the expected path has
        // to be canonical too; otherwise the comparison would fail wherever the temporary folder
        // is reached through a link.
        const QString top = QDir(dir.path()).canonicalPath();
        InDirectory(top + "/Boards", [&] {
            FormPtr form = MakeForm();
            QCOMPARE(form->FilePath(), top + "/ATest.dat");
            // With the window alive, the working directory moves to the root. A path worked out on
            // each call would now turn into "/ATest.dat"; the unchanged value shows that it was
            // computed once, at construction. InDirectory undoes this move as well.
            QDir::setCurrent("/");
            QCOMPARE(form->FilePath(), top + "/ATest.dat");
        });
        InDirectory("/", [] {
            FormPtr form = MakeForm();
            QCOMPARE(form->FilePath(), QStringLiteral("/ATest.dat"));
        });
    }

    void initialState() {
        FormPtr form = MakeForm();
        QVERIFY(form->ImageDataList() != nullptr);
        QCOMPARE(form->ImageDataList()->Count(), 0);
        QVERIFY(form->ImageItemUnderMouse() == nullptr);
        QCOMPARE(form->MouseX(), 0);
        QCOMPARE(form->MouseY(), 0);
        QCOMPARE(form->BeginMouseX(), 0);
        QCOMPARE(form->BeginMouseY(), 0);
        QVERIFY(!form->DragFlag());
        QVERIFY(form->PictDir().isEmpty());
        QVERIFY(form->Panel1->DoubleBuffered());
        // The icon belongs to the application, not to this window, and has to offer each of these
        // square sizes. The message names the size that is absent.
        const QList<QSize> iconSizes = QApplication::windowIcon().availableSizes();
        for (int size : {16, 24, 32, 48, 256}) {
            QVERIFY2(iconSizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        }
    }

    void windowDescription() {
        FormPtr form = MakeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->Caption(), QStringLiteral("Form1"));
        QCOMPARE(form->ClientWidth(), 314);
        QCOMPARE(form->ClientHeight(), 192);
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

        QCOMPARE(form->Button1->text(), QStringLiteral("保存"));
        QCOMPARE(form->Button2->text(), QStringLiteral("読込"));
        QCOMPARE(form->Button1->geometry(), QRect(4, 2, 75, 23));
        QCOMPARE(form->Button2->geometry(), QRect(4, 26, 75, 23));
        QCOMPARE(form->Panel1->geometry(), QRect(85, 2, 224, 182));
        QCOMPARE(form->Panel1->Color(), QColor(Qt::white));
        QVERIFY(form->Panel1->PopupMenu() == form->PopupMenu1);
        QCOMPARE(form->Button1->font().pixelSize(), 12);
        // The first check is on the family the window asks for, the second on the font Qt actually
        // resolves it to. The second depends on the fonts available to the test run, and text
        // widths depend on it in turn.
        QCOMPARE(form->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("IPAPGothic"));
    }

    void menuEntries() {
        FormPtr form = MakeForm();
        const QList<QAction*> actions = form->PopupMenu1->actions();
        // This list and the captions below are matched by index with the menu's own order, so a
        // new or moved entry must be changed in both, along with the count of 6. The cast only
        // brings both sides of the comparison to the same pointer type.
        const QList<TMenuItem*> expected{form->MenuCreateNew, form->MenuDelete,
                                         form->MenuDeleteAll, form->N3,
                                         form->MenuMoveTop,   form->MenuMoveLast};
        const QStringList captions{"新規", "削除", "全て削除", "-", "最前面に移動", "最背面に移動"};
        QCOMPARE(actions.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(actions[i], static_cast<QAction*>(expected[i]));
            QCOMPARE(expected[i]->Caption(), captions[i]);
            QVERIFY(expected[i]->isVisible());
            QVERIFY(expected[i]->isEnabled());
            QVERIFY(expected[i]->shortcut().isEmpty());
        }
        QVERIFY(form->N3->isSeparator());
    }

    // The board follows the window's size by its anchors; the buttons stay.
    void boardFollowsResize() {
        FormPtr form = MakeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The board keeps its distances to the right and bottom edges: 314 - 85 - 224 = 5 and 192
        // - 2 - 182 = 8. At 414 by 242 that leaves a width of 414 - 85 - 5 = 324 and a height of
        // 242 - 2 - 8 = 232.
        form->SetClientSize(414, 242);
        QTRY_COMPARE(form->Panel1->geometry(), QRect(85, 2, 324, 232));
        QCOMPARE(form->Button1->geometry(), QRect(4, 2, 75, 23));
        QCOMPARE(form->Button2->geometry(), QRect(4, 26, 75, 23));
        // Here the same sums give 50 - 90 = -40 and 5 - 10 = -5, and both sizes stop at zero while
        // the top left corner stays where it was.
        form->SetClientSize(50, 5);
        QTRY_COMPARE(form->Panel1->geometry(), QRect(85, 2, 0, 0));
    }

    // Each coordinate is the screen's origin plus half the space left over, rounded down: (1281 -
    // 314) / 2 = 483. For the offset screen, 100 + (1000 - 300) / 2 = 450. A frame larger than the
    // screen would start at (200 - 314) / 2 = -57 and is placed at 0 instead, so its title bar and
    // corner remain reachable.
    void centredPosition_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("even") << QRect(0, 0, 1280, 1024) << QSize(314, 192) << QPoint(483, 416);
        QTest::newRow("odd halves truncated")
            << QRect(0, 0, 1281, 1025) << QSize(314, 192) << QPoint(483, 416);
        QTest::newRow("larger than screen")
            << QRect(0, 0, 200, 100) << QSize(314, 192) << QPoint(0, 0);
        QTest::newRow("offset screen")
            << QRect(100, 50, 1000, 800) << QSize(300, 200) << QPoint(450, 350);
    }
    void centredPosition() {
        QFETCH(QRect, screen);
        QFETCH(QSize, frame);
        QFETCH(QPoint, position);
        QCOMPARE(TForm::CentredPosition(screen, frame), position);
    }

    // Closing releases the list first, then destroys every item once, with the board.
    void shutdownDestroysItemsOnce() {
        FormPtr form = MakeForm();
        // The accessor gives a const list; the cast lets the test add items directly, without the
        // menu command and its file dialog.
        auto* list = const_cast<TList<TImage>*>(form->ImageDataList());
        int destroyed = 0;
        bool listGoneFirst = true;
        // reset() clears the smart pointer before it deletes the window, so form.get() would be
        // null inside the callbacks below. The raw pointer is what they can still ask for the
        // list.
        TForm1* raw = form.get();
        for (int i = 0; i < 3; ++i) {
            auto* item = new TImage();
            // Each item is known both to the board, as its parent, and to the list. A count of
            // exactly 3 shows that the two together neither destroy an item twice nor leave one
            // behind.
            item->SetParent(form->Panel1);
            list->Add(item);
            connect(item, &QObject::destroyed, this, [&destroyed, &listGoneFirst, raw] {
                ++destroyed;
                listGoneFirst = listGoneFirst && raw->ImageDataList() == nullptr;
            });
        }
        form.reset();
        QCOMPARE(destroyed, 3);
        QVERIFY(listGoneFirst);
    }

    // A failure in the creation handler is reported, and the window is still made.
    void failingCreateIsReported() {
        QString text;
        // The answer has to be arranged before the failure occurs, because the message box is
        // modal and would otherwise hold the test inside DoCreate().
        ModalWatcher::AcceptNextMessageBox(nullptr, &text);
        TForm form;
        form.OnCreate = [](QObject*) { throw EFOpenError(QStringLiteral("作成の失敗")); };
        form.DoCreate();
        // The report is the exception's message with a full stop added. Reaching this line also
        // shows that the exception did not leave DoCreate().
        QCOMPARE(text, QStringLiteral("作成の失敗."));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    // A failure in the destruction handler is reported, and the destruction goes on.
    void failingDestroyIsReported() {
        QString text;
        ModalWatcher::AcceptNextMessageBox(nullptr, &text);
        // Made on the heap so that the test decides when destruction happens and can look at the
        // results afterwards. The child widget belongs to the form, and its destroyed signal tells
        // whether destruction got past the failing handler. An exception that escaped the
        // destructor would end the program.
        auto* form = new TForm;
        bool childDestroyed = false;
        connect(new QWidget(form), &QObject::destroyed, this,
                [&childDestroyed] { childDestroyed = true; });
        form->OnDestroy = [](QObject*) { throw EReadError(QStringLiteral("破棄の失敗")); };
        delete form;
        QCOMPARE(text, QStringLiteral("破棄の失敗."));
        QVERIFY(childDestroyed);
    }

    // Keys reach the focused control and trigger nothing of the window's own.
    void keysTriggerNothing() {
        FormPtr form = MakeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        int clicks = 0;
        // The counter takes the place of the button's handler, so a press would be counted here
        // rather than start a save.
        form->Button1->OnClick = [&clicks](QObject*) { ++clicks; };
        for (Qt::Key key : {Qt::Key_Delete, Qt::Key_N, Qt::Key_S, Qt::Key_F5}) {
            QTest::keyClick(form.get(), key);
        }
        QCOMPARE(clicks, 0);
        QCOMPARE(form->ImageDataList()->Count(), 0);
    }

    // Button1, first in tab order, has the focus as soon as the window is shown, before any
    // window system activates it; the space bar then presses it. Shown again later, the
    // window keeps the focus where the user left it.
    void firstButtonHasFocusOnShow() {
        FormPtr form = MakeForm();
        int clicks = 0;
        form->Button1->OnClick = [&clicks](QObject*) { ++clicks; };
        form->show();
        // focusWidget() reports the child chosen for focus within this window even while the
        // window is inactive, which is why it can be checked before waiting for exposure.
        QCOMPARE(form->focusWidget(), form->Button1);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The key is sent to the native window, not to the button, so Qt itself has to route it to
        // the focused control; one click proves that route.
        QTest::keyClick(form->windowHandle(), Qt::Key_Space);
        QCOMPARE(clicks, 1);
        form->Button2->setFocus();
        form->hide();
        form->show();
        QCOMPARE(form->focusWidget(), form->Button2);
    }
};

// The test class is declared in a source file, so the moc output for its Q_OBJECT has to be
// included after it, as the last line does.
PICBOARD_TEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
