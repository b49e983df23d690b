// Placing new picture items and replacing an item's picture through the open-picture dialog.
#include "base/Paths.h"
#include "base/TList.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TMenuItem.h"
#include "controls/TOpenPictureDialog.h"
#include "form/TForm1.h"
#include "support/BoardItems.h"
#include "support/FakeGraphic.h"
#include "support/ModalWatcher.h"
#include "support/PopupWatcher.h"
#include "support/TestFormatRegistration.h"
#include "support/TestMain.h"
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

// What one run of the open-picture dialog showed.
struct DialogVisit {
    // Stays false when the modal window was not a file dialog, which tells "no dialog" apart from
    // a dialog with empty fields.
    bool seen = false;
    QString openedIn;
    QString offered;
    QString filter;
};

// Answers the next open-picture dialog as a user would: optionally picks a filter entry,
// then types path and confirms, or cancels when path is empty (after typing typedBeforeCancel).
// With report given, the message box that follows the confirmed dialog is closed and its
// text stored there.
void AnswerDialog(DialogVisit* visit, const QString& path, const QString& filterToPick = {},
                  const QString& typedBeforeCancel = {}, QString* report = nullptr) {
    // This only arms the answer, so it must come before the click that opens the dialog. The
    // strings are captured by value, but visit and report are captured as pointers and must
    // outlive the dialog.
    ModalWatcher::WhenModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // Any other dialog is dismissed so that the click under test can return; visit is left
        // untouched, and the test then fails on what it expected to see.
        if (dialog == nullptr) {
            if (auto* other = qobject_cast<QDialog*>(modal)) {
                other->reject();
            }
            return;
        }
        // This is the object name of the line edit inside Qt's own widget-based file dialog.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The state is recorded before the filter or the text is touched, so it shows what the
        // dialog opened with.
        visit->seen = true;
        visit->openedIn = dialog->directory().absolutePath();
        visit->offered = edit != nullptr ? edit->text() : QString();
        visit->filter = dialog->selectedNameFilter();
        // The filter is picked before the cancel branch, so a cancelled visit can also have
        // changed the entry.
        if (!filterToPick.isEmpty()) {
            dialog->selectNameFilter(filterToPick);
        }
        if (path.isEmpty()) {
            if (edit != nullptr) {
                edit->setText(typedBeforeCancel);
            }
            dialog->reject();
            return;
        }
        if (edit != nullptr) {
            edit->setText(path);
        }
        // Through QDialog, where accept is public; the file dialog's own accept runs.
        static_cast<QDialog*>(dialog)->accept();
        // Armed only after the file dialog has been accepted, so that it is meant for the box that
        // follows and not for the dialog itself.
        if (report != nullptr) {
            ModalWatcher::AcceptNextMessageBox(nullptr, report);
        }
    });
}

// Resolves symbolic links, since a temporary directory may be reached through one while the
// working directory is reported resolved. Returns an empty string for a path that does not exist,
// so the directory must be there first.
QString Canonical(const QString& path) {
    return QDir(path).canonicalPath();
}

} // namespace

class PlacementTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        format_.emplace(QStringLiteral("tst"), QStringLiteral("テスト"),
                        &FakeGraphic::ClassOf(FakeGraphic::TextPicture()));
        // Recorded before the first init moves the working directory, so that cleanup can go back
        // to it.
        startDir_ = QDir::currentPath();
    }
    void cleanupTestCase() { format_.reset(); }

    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        rootPath_ = Canonical(root_->path());
        QVERIFY(QDir(rootPath_).mkpath(QStringLiteral("work")));
        QVERIFY(QDir(rootPath_).mkpath(QStringLiteral("pics")));
        QVERIFY(QDir(rootPath_).mkpath(QStringLiteral("other")));
        QVERIFY(QDir::setCurrent(rootPath_ + QStringLiteral("/work")));
        form_ = std::make_unique<TForm1>(self_);
        form_->show();
    }
    void cleanup() {
        PopupWatcher::CancelAll();
        form_.reset();
        QDir::setCurrent(startDir_);
        root_.reset();
    }

    // Qt Test calls a data function before init, so rootPath_ is not yet set for the row; an empty
    // parent stands for it. The root directory is its own parent.
    void parentOfWorkingDirectory_data() {
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<QString>("parent");
        QTest::newRow("directory") << "work"
                                   << "";
        QTest::newRow("root") << "/"
                              << "/";
    }
    // The expanded "../" is taken against the working directory of the moment.
    void parentOfWorkingDirectory() {
        QFETCH(QString, cwd);
        QFETCH(QString, parent);
        // Relative names are placed under the test's tree: "work" becomes rootPath_/work, whose
        // parent is rootPath_.
        QVERIFY(QDir::setCurrent(cwd.startsWith(QLatin1Char('/')) ? cwd : rootPath_ + "/" + cwd));
        const QString expected = parent.isEmpty() ? rootPath_ : parent;
        QCOMPARE(ExtractFileDir(ExpandFileName(QStringLiteral("../"))), expected);
    }

    void firstDialogOpensInParentOfWorkingDirectory_data() {
        QTest::addColumn<bool>("atRoot");
        QTest::newRow("below the root") << false;
        QTest::newRow("at the root") << true;
    }
    void firstDialogOpensInParentOfWorkingDirectory() {
        QFETCH(bool, atRoot);
        // The working directory of the moment counts, not the one at start-up.
        const QString cwd = atRoot ? QStringLiteral("/") : rootPath_ + QStringLiteral("/other");
        // The directories work and other share the parent rootPath_, so it is the "at the root"
        // row that tells the current directory from the one set in init.
        QVERIFY(QDir::setCurrent(cwd));
        DialogVisit visit;
        // An empty path cancels, so this visit only reads the dialog's initial state.
        AnswerDialog(&visit, QString());
        form_->MenuCreateNewClick(form_->MenuCreateNew);
        QVERIFY(visit.seen);
        QCOMPARE(visit.openedIn, atRoot ? QStringLiteral("/") : rootPath_);
        QCOMPARE(visit.offered, QString());
        QCOMPARE(visit.filter, form_->OpenPictureDialog1->FilterTexts().constFirst());
    }

    // The next dialog opens where the last picture came from, offers it, and keeps the entry.
    void nextDialogOpensInLastPictureDirectory() {
        const QString file = WritePicture(QStringLiteral("pics/cat.tst"), 30, 20);
        // An entry other than the first, because the first is what a fresh dialog shows and could
        // not prove that the choice was kept.
        const QString entry = form_->OpenPictureDialog1->FilterTexts().at(2);
        DialogVisit first;
        AnswerDialog(&first, file, entry);
        form_->MenuCreateNewClick(form_->MenuCreateNew);
        QCOMPARE(form_->PictDir(), rootPath_ + QStringLiteral("/pics"));

        DialogVisit second;
        AnswerDialog(&second, QString());
        form_->MenuCreateNewClick(form_->MenuCreateNew);
        QCOMPARE(second.openedIn, rootPath_ + QStringLiteral("/pics"));
        // The offered text is the full path, not just the file name.
        QCOMPARE(second.offered, file);
        QCOMPARE(second.filter, entry);
    }

    // Confirming without typing takes the offered file again.
    void offeredFileIsTakenAgain() {
        const QString file = WritePicture(QStringLiteral("pics/cat.tst"), 30, 20);
        DialogVisit first;
        AnswerDialog(&first, file);
        form_->MenuCreateNewClick(form_->MenuCreateNew);
        const TImage* firstItem = form_->ImageDataList()->Items(0);
        // AnswerDialog cannot play this part, as it takes an empty path for a cancel; here the
        // dialog is accepted with its text untouched.
        ModalWatcher::WhenModal([](QWidget* modal) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->accept();
            }
        });
        form_->MenuCreateNewClick(form_->MenuCreateNew);
        QCOMPARE(form_->OpenPictureDialog1->FileName(), file);
        const TList<TImage>& list = *form_->ImageDataList();
        // A different pointer with the same size shows that a second item was made from the same
        // file, not the first one reused.
        QVERIFY(list[list.Count() - 1] != firstItem);
        QCOMPARE(list[list.Count() - 1]->size(), QSize(30, 20));
    }

    // A cancelled dialog changes nothing: not the items, the directory, the offered file,
    // nor the filter entry, even when the user typed and picked another entry first.
    void cancelChangesNothing() {
        const QString file = WritePicture(QStringLiteral("pics/cat.tst"), 30, 20);
        const QStringList entries = form_->OpenPictureDialog1->FilterTexts();
        DialogVisit first;
        // Entry 1 is the one to be kept and entry 4 the one picked before the cancel; both differ
        // from the default, so a reset and a leak would each show.
        AnswerDialog(&first, file, entries.at(1));
        form_->MenuCreateNewClick(form_->MenuCreateNew);
        const QList<TImage*> before = ListItems(*form_);

        // A real picture in another directory, so that if the typed text were taken after all, the
        // item list, PictDir and FileName would reveal it.
        const QString elsewhere = WritePicture(QStringLiteral("other/dog.tst"), 5, 5);
        DialogVisit cancelled;
        AnswerDialog(&cancelled, QString(), entries.at(4), elsewhere);
        form_->MenuCreateNewClick(form_->MenuCreateNew);
        QVERIFY(cancelled.seen);
        // The form's list and the board's children are compared separately, since an item could be
        // added to one and not the other.
        QCOMPARE(ListItems(*form_), before);
        QCOMPARE(ItemsOnBoard(*form_), before);
        QCOMPARE(form_->PictDir(), rootPath_ + QStringLiteral("/pics"));
        QCOMPARE(form_->OpenPictureDialog1->FileName(), file);

        // A third visit is needed because the opening directory, offered text and filter are read
        // from an open dialog.
        DialogVisit next;
        AnswerDialog(&next, QString());
        form_->MenuCreateNewClick(form_->MenuCreateNew);
        QCOMPARE(next.openedIn, rootPath_ + QStringLiteral("/pics"));
        QCOMPARE(next.offered, file);
        QCOMPARE(next.filter, entries.at(1));
    }

    // A failing picture is reported, creates nothing, and the directory is still remembered.
    void unloadablePictureIsReported_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("unregistered extension")
            << "notes.xyz" << QByteArray("text") << "拡張子 .xyz の画像形式は処理できません.";
        // With no extension the message keeps its dot and has nothing after it.
        QTest::newRow("no extension")
            << "README" << QByteArray("text") << "拡張子 . の画像形式は処理できません.";
        // The extension is registered here, so this row fails on the file's content rather than on
        // its name.
        QTest::newRow("damaged picture")
            << "broken.tst" << QByteArray("TST x") << FakeGraphic::kInvalidText + ".";
    }
    void unloadablePictureIsReported() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString file = WriteFile(QStringLiteral("other/") + name, content);
        DialogVisit visit;
        QString shown;
        AnswerDialog(&visit, file, {}, {}, &shown);
        // The message goes into shown while the command runs; it is passed by reference so that
        // the helper can wait for it to fill.
        RunReported([&] { form_->MenuCreateNewClick(form_->MenuCreateNew); }, shown);
        QCOMPARE(shown, message);
        QCOMPARE(ListItems(*form_), QList<TImage*>());
        QCOMPARE(ItemsOnBoard(*form_), QList<TImage*>());
        QCOMPARE(form_->PictDir(), rootPath_ + QStringLiteral("/other"));
    }

    void newItemLandsAtMenuPoint_data() {
        QTest::addColumn<QPoint>("point");
        QTest::newRow("inside") << QPoint(17, 23);
        QTest::newRow("origin") << QPoint(0, 0);
        QTest::newRow("past the right and bottom edges") << QPoint(200, 170);
        QTest::newRow("left of and above the board") << QPoint(-12, -7);
    }
    void newItemLandsAtMenuPoint() {
        QFETCH(QPoint, point);
        const TImage* back = Place(WritePicture(QStringLiteral("pics/a.tst"), 50, 40), {100, 100});
        TImage* item = Place(WritePicture(QStringLiteral("pics/b.tst"), 33, 21), point);
        QVERIFY(item != nullptr);
        QCOMPARE(item->geometry(), QRect(point, QSize(33, 21)));
        QCOMPARE(item->parentWidget(), form_->Panel1);
        QVERIFY(item->Showing());
        QVERIFY(item->Transparent());
        QVERIFY(item->AutoSize());
        QCOMPARE(ListItems(*form_), QList<TImage*>({const_cast<TImage*>(back), item}));
        QCOMPARE(ItemsOnBoard(*form_), ListItems(*form_));
    }

    // A new item reports its pointer events to the board's handlers, with itself as sender.
    void newItemReportsPointerEvents() {
        TImage* item = Place(WritePicture(QStringLiteral("pics/a.tst"), 30, 30), {5, 5});
        // The handlers are checked for being set before one of them is called directly below.
        QVERIFY(item->OnMouseDown);
        QVERIFY(item->OnMouseMove);
        QVERIFY(item->OnMouseUp);
        item->OnMouseMove(item, TShiftState(), 3, 3);
        QCOMPARE(form_->ImageItemUnderMouse(), item);
    }

    // The replaced item stays under the items over it, at its place, with the new size.
    void replacementKeepsPlaceAndTakesNewSize() {
        TImage* under = Place(WritePicture(QStringLiteral("pics/a.tst"), 30, 20), {4, 6});
        TImage* over = Place(WritePicture(QStringLiteral("pics/b.tst"), 40, 40), {2, 2});
        const QString replacement = WritePicture(QStringLiteral("other/c.tst"), 70, 55, Qt::blue);
        form_->Panel1MouseMove(under, TShiftState(), 1, 1);
        DialogVisit visit;
        AnswerDialog(&visit, replacement);
        form_->MenuCreateNewClick(nullptr);
        QCOMPARE(under->geometry(), QRect(4, 6, 70, 55));
        const auto* graphic = dynamic_cast<const FakeGraphic*>(under->Picture().Graphic());
        QVERIFY(graphic != nullptr);
        QCOMPARE(graphic->Colour(), QColor(Qt::blue));
        QCOMPARE(ListItems(*form_), QList<TImage*>({under, over}));
        QCOMPARE(ItemsOnBoard(*form_), QList<TImage*>({under, over}));
        QCOMPARE(form_->PictDir(), rootPath_ + QStringLiteral("/other"));
    }

    // A failed replacement leaves the item's picture and size as they were.
    void failedReplacementKeepsOldPicture() {
        TImage* item = Place(WritePicture(QStringLiteral("pics/a.tst"), 30, 20), {4, 6});
        // Kept only to compare addresses: the item must hold the very same graphic afterwards, not
        // an equal copy.
        const TGraphic* old = item->Picture().Graphic();
        const QString broken = WriteFile(QStringLiteral("other/broken.tst"), "TST");
        form_->Panel1MouseMove(item, TShiftState(), 1, 1);
        DialogVisit visit;
        QString shown;
        AnswerDialog(&visit, broken, {}, {}, &shown);
        RunReported([&] { form_->MenuCreateNewClick(nullptr); }, shown);
        QCOMPARE(shown, FakeGraphic::kInvalidText + ".");
        QCOMPARE(item->Picture().Graphic(), old);
        QCOMPARE(item->geometry(), QRect(4, 6, 30, 20));
        QCOMPARE(form_->PictDir(), rootPath_ + QStringLiteral("/other"));
    }

    void sameFilePlacedTwiceGivesIndependentPictures() {
        const QString file = WritePicture(QStringLiteral("pics/a.tst"), 30, 20);
        TImage* first = Place(file, {0, 0});
        TImage* second = Place(file, {50, 50});
        QVERIFY(first != second);
        QVERIFY(first->Picture().Graphic() != nullptr);
        // Each item must own its graphic; with a shared one, replacing the first picture could
        // change the second.
        QVERIFY(first->Picture().Graphic() != second->Picture().Graphic());
        QCOMPARE(second->geometry(), QRect(50, 50, 30, 20));
        // Replacing one leaves the other as it was.
        form_->Panel1MouseMove(first, TShiftState(), 1, 1);
        DialogVisit visit;
        AnswerDialog(&visit, WritePicture(QStringLiteral("pics/b.tst"), 9, 9));
        form_->MenuCreateNewClick(nullptr);
        QCOMPARE(first->size(), QSize(9, 9));
        QCOMPARE(second->size(), QSize(30, 20));
        // Checks the picture itself as well, since the item's size alone could stay right with a
        // wrong picture.
        QCOMPARE(second->Picture().Width(), 30);
    }

    // An item destroyed while its replacement is being chosen gets nothing, and nothing fails.
    void replacementOfDestroyedItemDoesNothing() {
        TImage* item = Place(WritePicture(QStringLiteral("pics/a.tst"), 30, 20), {4, 6});
        TImage* other = Place(WritePicture(QStringLiteral("pics/b.tst"), 10, 10), {60, 60});
        const QString replacement = WritePicture(QStringLiteral("other/c.tst"), 70, 55);
        form_->Panel1MouseMove(item, TShiftState(), 1, 1);
        ModalWatcher::WhenModal([&](QWidget* modal) {
            // The deletion happens while the dialog is open, after the click has begun with this
            // item under the pointer. The item pointer must not be used from here on.
            form_->MenuDeleteClick(form_->MenuDelete); // the item under the pointer goes
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(replacement);
            static_cast<QDialog*>(dialog)->accept();
        });
        form_->MenuCreateNewClick(nullptr);
        // Only the other item remains, with its own size, so the chosen picture did not land on a
        // neighbour either.
        QCOMPARE(ListItems(*form_), QList<TImage*>({other}));
        QCOMPARE(other->size(), QSize(10, 10));
    }

private:
    // The subdirectory must be one that init made, since opening a file does not create
    // directories. The returned path is built on rootPath_, so it can be compared directly with
    // the paths the form reports.
    QString WriteFile(const QString& relative, const QByteArray& content) {
        const QString path = rootPath_ + QLatin1Char('/') + relative;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            // QVERIFY needs a function returning void, so a fixture that cannot be written ends
            // the run here.
            qFatal("cannot write a fixture");
        }
        return path;
    }
    QString WritePicture(const QString& relative, int width, int height,
                         const QColor& color = Qt::red) {
        return WriteFile(relative, FakeGraphic::TextBytes(width, height, color));
    }

    // Places a picture file as a new item at a board point as a user does: the pointer there,
    // the board's menu opened and 新規 chosen in it, the file picked in the dialog. The menu
    // opens on a right click where the point is on the board, and otherwise on the menu
    // key, which opens it wherever the pointer is (the X11 platform sends the board the
    // event made here). The new item, or null.
    TImage* Place(const QString& file, const QPoint& point) {
        if (!QTest::qWaitForWindowExposed(form_.get())) {
            return nullptr;
        }
        TPanel* board = form_->Panel1;
        const int before = form_->ImageDataList()->Count();
        QCursor::setPos(board->mapToGlobal(point));
        QCoreApplication::processEvents();
        TMenuItem* entry = form_->MenuCreateNew;
        bool chosen = false;
        PopupWatcher::WhenPopup(
            [entry, &chosen](QMenu* menu) {
                chosen = entry->isVisible();
                PopupWatcher::Choose(menu, entry);
            },
            30000);
        DialogVisit visit;
        AnswerDialog(&visit, file);
        if (board->rect().contains(point)) {
            QTest::mouseClick(form_->windowHandle(), Qt::RightButton, {},
                              board->mapTo(form_.get(), point));
        } else {
            const QPoint pointer = QCursor::pos();
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, board->mapFromGlobal(pointer),
                                      pointer);
            QCoreApplication::sendEvent(board, &menuKey);
        }
        // The menu and the dialog are answered within a few polls of 10 ms, about 0.1 s
        // here; 30 s is a wide margin for a loaded machine.
        const TList<TImage>& list = *form_->ImageDataList();
        if (!QTest::qWaitFor([&] { return visit.seen && list.Count() > before; }, 30000) ||
            !chosen) {
            return nullptr;
        }
        return list[list.Count() - 1];
    }

    // Runs a command from the event loop, as a menu click does, so that its failure goes to
    // the failure report; waits for the report's box.
    void RunReported(std::function<void()> command, const QString& shown) {
        bool done = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                // Set before the command, because a failing command may not return here normally.
                done = true;
                command();
            },
            Qt::QueuedConnection);
        // The queued call runs only while events are processed, which this wait does.
        QTRY_VERIFY(done);
        QTRY_VERIFY(!shown.isEmpty());
    }

    // Optional, so that the registration starts in initTestCase and ends in cleanupTestCase rather
    // than with the test object.
    std::optional<TestFormatRegistration> format_;
    QString startDir_;
    std::unique_ptr<QTemporaryDir> root_;
    // Canonical and without a trailing slash, so names are appended with a slash in between.
    QString rootPath_;
    TForm1* self_ = nullptr;
    // Declared after root_, so if a test object dies without cleanup the form is still destroyed
    // before its directory.
    std::unique_ptr<TForm1> form_;
};

PICBOARD_TEST_MAIN(PlacementTest)
#include "test_placement.moc"
