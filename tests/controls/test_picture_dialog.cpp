// The open-picture dialog: its filter entries and their matching, the kept choices, the
// preview pane and the dialog's Japanese texts.
#include "controls/PicturePreview.h"
#include "controls/TOpenPictureDialog.h"
#include "graphics/TPictureFormatTable.h"
#include "support/FakeGraphic.h"
#include "support/ModalWatcher.h"
#include "support/TestFormatRegistration.h"
#include "support/TestMain.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// The tests pick entries by their place here: 0 is all pictures, 1 PNG, 2 GIF, 3 and 4 the JPEG
// extensions, 6 and 7 the TIFF ones. FilterIndex counts from 1, so place 1 is FilterIndex 2. A
// format added in the middle shifts the numbers used below.
const QStringList kShownTexts = {
    QStringLiteral("すべて (*.png;*.gif;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf)"),
    QStringLiteral("Portable Network Graphics (*.png)"),
    QStringLiteral("GIF 画像 (*.gif)"),
    QStringLiteral("JPEG イメージファイル (*.jpg)"),
    QStringLiteral("JPEG イメージファイル (*.jpeg)"),
    QStringLiteral("ビットマップ (*.bmp)"),
    QStringLiteral("TIFF 画像 (*.tif)"),
    QStringLiteral("TIFF 画像 (*.tiff)"),
    QStringLiteral("アイコン (*.ico)"),
    QStringLiteral("エンハンスメタファイル (*.emf)"),
    QStringLiteral("メタファイル (*.wmf)"),
};

// Runs the dialog and, while it is open, calls look with the Qt dialog; then cancels it,
// or confirms with the typed path when there is one. The result of Execute.
bool RunDialog(TOpenPictureDialog& dialog, const std::function<void(QFileDialog*)>& look,
               const QString& typed = {}, bool confirm = false) {
    // Set before Execute, which does not return while the dialog is open; the lambda then runs
    // from inside it. It captures by reference, which holds because this function's variables live
    // until Execute is done.
    ModalWatcher::WhenModal([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        if (fileDialog == nullptr) {
            return;
        }
        look(fileDialog);
        if (!typed.isEmpty()) {
            // Typed after look has run, since picking a file in the list also writes to the name
            // box and would replace the text. The box is found by the object name Qt gives it in
            // its own dialog; a native one has no such child.
            fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
        }
        if (confirm) {
            // QFileDialog declares accept as protected while QDialog has it public, so the call
            // goes through the base class. It is virtual and still runs the file dialog's own
            // version.
            static_cast<QDialog*>(fileDialog)->accept();
        } else {
            fileDialog->reject();
        }
    });
    return dialog.Execute();
}

// The names the file list shows once the directory has been read.
QStringList ListedNames(QFileDialog* dialog, int expectedAtLeast) {
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    const auto read = [&] {
        names.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            names << view->model()->index(row, 0, root).data().toString();
        }
        names.sort();
        return names.size() >= expectedAtLeast;
    };
    // Too short a list fails the comparison that follows. Wide for a busy machine: the wait
    // ends once the list is there.
    static_cast<void>(QTest::qWaitFor(read, kTestWaitMs));
    // A little longer, so that a file listed by mistake has had time to show up.
    QTest::qWait(50);
    read();
    return names;
}

// Makes a listed file the current one, as a click on it does.
void HighlightInList(QFileDialog* dialog, const QString& name) {
    // Works on the rows present at the moment: a name not listed yet is passed over without a
    // word, so callers wait with ListedNames first.
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (index.data().toString() == name) {
            view->setCurrentIndex(index);
        }
    }
}

} // namespace

class PictureDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again for each data row, so no row sees the
    // files of another.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // With symbolic links resolved, paths built from this can be compared as text with those
        // the dialog returns, even where the temporary directory is reached through a link.
        dirPath_ = QDir(dir_->path()).canonicalPath();
    }
    // Destroying the QTemporaryDir also deletes the directory and what the test wrote there.
    void cleanup() { dir_.reset(); }

    // The type box shows the filter's own texts, semicolons and all.
    void shownTextsAreTheFilterTexts() {
        TOpenPictureDialog dialog(nullptr);
        dialog.SetFilter(TPictureFormatTable::Instance().GraphicFilter());
        QCOMPARE(dialog.FilterTexts(), kShownTexts);
        // The texts are checked twice, as the dialog keeps them and as Qt's type box shows them,
        // since Qt parses name filters on its own.
        auto* combo = dialog.Dialog()->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(combo != nullptr);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) {
            shown << combo->itemText(i);
        }
        QCOMPARE(shown, kShownTexts);
    }

    // Before any confirmed choice the first entry is selected.
    void firstEntrySelectedAtFirst() {
        TOpenPictureDialog dialog(nullptr);
        dialog.SetFilter(TPictureFormatTable::Instance().GraphicFilter());
        dialog.SetInitialDir(dirPath_);
        QString selected;
        const bool confirmed = RunDialog(dialog, [&](QFileDialog* shown) {
            selected = shown->selectedNameFilter();
            // Another entry is chosen and then cancelled, so a FilterIndex of 1 afterwards shows
            // that the choice was dropped.
            shown->selectNameFilter(kShownTexts.at(6));
        });
        QVERIFY(!confirmed);
        QCOMPARE(selected, kShownTexts.constFirst());
        QCOMPARE(dialog.FilterIndex(), 1);
    }

    // Each entry lists the files of its patterns, whatever the letter case of the extension.
    void entriesMatchWithoutLetterCase_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("all") << 0 << QStringList{"a.png",    "archive.old.PNG", "b.Gif",
                                                 "icon.ico", "photo.JPG",       "scan.TIFF"};
        QTest::newRow("png") << 1 << QStringList{"a.png", "archive.old.PNG"};
        QTest::newRow("jpg") << 3 << QStringList{"photo.JPG"};
        // photo.JPG belongs to the *.jpg entry alone: ignoring letter case must not make the two
        // JPEG extensions match each other's files.
        QTest::newRow("jpeg") << 4 << QStringList{};
        QTest::newRow("tiff") << 7 << QStringList{"scan.TIFF"};
    }
    void entriesMatchWithoutLetterCase() {
        QFETCH(int, entry);
        QFETCH(QStringList, listed);
        // Three of the names, notes.txt, README and photo.jpe, belong to no entry and must stay
        // out of all the lists. The files exist before the dialog opens, so its first reading of
        // the directory finds them.
        for (const char* name : {"a.png", "archive.old.PNG", "b.Gif", "icon.ico", "photo.JPG",
                                 "scan.TIFF", "notes.txt", "README", "photo.jpe"}) {
            WriteFile(QString::fromLatin1(name), "x");
        }
        TOpenPictureDialog dialog(nullptr);
        dialog.SetFilter(TPictureFormatTable::Instance().GraphicFilter());
        dialog.SetInitialDir(dirPath_);
        QStringList names;
        RunDialog(dialog, [&](QFileDialog* shown) {
            shown->selectNameFilter(kShownTexts.at(entry));
            // The expected count is just the least to wait for; a file too many still reaches the
            // comparison and fails it.
            names = ListedNames(shown, int(listed.size()));
        });
        QCOMPARE(names, listed);
    }

    void initialDirDropsOneTrailingSeparator_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("kept");
        QTest::newRow("trailing") << "/pics/"
                                  << "/pics";
        QTest::newRow("none") << "/pics"
                              << "/pics";
        // The root is nothing but a separator and has to be kept, or the path would become empty.
        QTest::newRow("root") << "/"
                              << "/";
        // One separator goes, not the whole run.
        QTest::newRow("two trailing") << "/pics//"
                                      << "/pics/";
        QTest::newRow("empty") << ""
                               << "";
    }
    void initialDirDropsOneTrailingSeparator() {
        QFETCH(QString, given);
        QFETCH(QString, kept);
        TOpenPictureDialog dialog(nullptr);
        dialog.SetInitialDir(given);
        QCOMPARE(dialog.InitialDir(), kept);
    }

    // Cancelling returns false even with a name typed, and keeps the last confirmed choice.
    void cancelKeepsLastConfirmedChoice() {
        const QString chosen = WriteFile(QStringLiteral("cat.png"), "x");
        TOpenPictureDialog dialog(nullptr);
        dialog.SetFilter(TPictureFormatTable::Instance().GraphicFilter());
        dialog.SetInitialDir(dirPath_);
        // A confirmed first round sets the state the second must leave alone: cat.png and the PNG
        // entry, place 1 in the list and so FilterIndex 2.
        QVERIFY(RunDialog(
            dialog, [](QFileDialog* shown) { shown->selectNameFilter(kShownTexts.at(1)); }, chosen,
            true));
        QCOMPARE(dialog.FileName(), chosen);
        QCOMPARE(dialog.FilterIndex(), 2);

        const QString typed = dirPath_ + QStringLiteral("/dog.gif");
        // Confirm is left at false, so the typed name and the GIF entry, which would be
        // FilterIndex 3, are both in place when the dialog is cancelled.
        QVERIFY(!RunDialog(
            dialog, [](QFileDialog* shown) { shown->selectNameFilter(kShownTexts.at(2)); }, typed));
        QCOMPARE(dialog.FileName(), chosen);
        QCOMPARE(dialog.FilterIndex(), 2);
    }

    // A name that does not exist is handed on; opening it fails where it is loaded.
    void missingFileIsHandedOn() {
        TOpenPictureDialog dialog(nullptr);
        dialog.SetFilter(TPictureFormatTable::Instance().GraphicFilter());
        dialog.SetInitialDir(dirPath_);
        const QString missing = dirPath_ + QStringLiteral("/missing.png");
        // Execute has to return true, so the dialog must close on a name with no file behind it.
        QVERIFY(RunDialog(
            dialog, [](QFileDialog*) {}, missing, true));
        QCOMPARE(dialog.FileName(), missing);
    }

    // The highlighted file is previewed in the pane beside the list, scaled down to fit.
    void highlightedFileIsPreviewed_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QSize>("drawn");
        QTest::addColumn<QString>("caption");
        const int area = PicturePreview::kAreaSize;
        QTest::newRow("small") << FakeGraphic::TextBytes(30, 20) << QSize(30, 20) << "30 x 20";
        QTest::newRow("wide") << FakeGraphic::TextBytes(area * 2, area / 2) << QSize(area, area / 4)
                              << QStringLiteral("%1 x %2").arg(area * 2).arg(area / 2);
        QTest::newRow("tall") << FakeGraphic::TextBytes(10, area * 10) << QSize(1, area)
                              << QStringLiteral("10 x %1").arg(area * 10);
        QTest::newRow("empty") << FakeGraphic::TextBytes(0, 0) << QSize(0, 0) << "0 x 0";
        QTest::newRow("unreadable")
            << QByteArray("TST") << QSize(0, 0) << FakeGraphic::kInvalidText;
    }
    void highlightedFileIsPreviewed() {
        QFETCH(QByteArray, content);
        QFETCH(QSize, drawn);
        QFETCH(QString, caption);
        const TestFormatRegistration format(QStringLiteral("tst"), QStringLiteral("テスト"),
                                            &FakeGraphic::ClassOf(FakeGraphic::TextPicture()));
        WriteFile(QStringLiteral("picture.tst"), content);
        TOpenPictureDialog dialog(nullptr);
        dialog.SetFilter(TPictureFormatTable::Instance().GraphicFilter());
        dialog.SetInitialDir(dirPath_);
        QSize shownSize;
        QString shownCaption;
        bool besideList = false;
        QWidget* modalAfter = nullptr;
        RunDialog(dialog, [&](QFileDialog* shown) {
            ListedNames(shown, 1);
            HighlightInList(shown, QStringLiteral("picture.tst"));
            PicturePreview* preview = dialog.Preview();
            static_cast<void>(
                QTest::qWaitFor([&] { return !preview->Caption().isEmpty(); }, kTestWaitMs));
            shownSize = preview->ShownPicture().size();
            shownCaption = preview->Caption();
            // The splitter holds the places and the file list, in either view mode.
            const auto* files = shown->findChild<QSplitter*>(QStringLiteral("splitter"));
            besideList = preview->isVisible() && files->isVisible() &&
                         preview->mapTo(shown, QPoint(0, 0)).x() >=
                             files->mapTo(shown, QPoint(files->width(), 0)).x();
            QTest::qWait(50);
            modalAfter = QApplication::activeModalWidget();
        });
        QCOMPARE(shownCaption, caption);
        QCOMPARE(shownSize, drawn);
        QVERIFY(besideList);
        // A failure stays in the pane: no box comes up over the dialog.
        QCOMPARE(modalAfter, static_cast<QWidget*>(dialog.Dialog()));
    }

    // Pictures of the program's own formats preview through their readers.
    void realPicturesPreview_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << "blue.png" << QByteArray("PNG");
        QTest::newRow("bitmap") << "blue.bmp" << QByteArray("BMP");
        QTest::newRow("upper-case extension") << "BLUE.PNG" << QByteArray("PNG");
    }
    void realPicturesPreview() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QImage source(40, 30, QImage::Format_RGB32);
        // Three different channel values, so that swapped red and blue would show. PNG and BMP
        // store them without loss, which allows an exact comparison.
        source.fill(QColor(0x20, 0x40, 0xe0));
        // The format is named outright, so the upper-case extension matters to the preview's
        // choice of reader alone.
        QVERIFY(source.save(dirPath_ + QLatin1Char('/') + name, format.constData()));
        PicturePreview preview;
        preview.ShowFile(dirPath_ + QLatin1Char('/') + name);
        // Read straight after ShowFile, with no event loop in between: on its own the pane has to
        // be finished when the call returns.
        QCOMPARE(preview.Caption(), QStringLiteral("40 x 30"));
        const QImage shown = preview.ShownPicture();
        QCOMPARE(shown.size(), QSize(40, 30));
        QCOMPARE(shown.pixelColor(20, 15), QColor(0x20, 0x40, 0xe0));
    }

    // A file of no known kind, or one that cannot be opened, says so in the pane.
    void unreadableFilesSayWhy_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("caption");
        QTest::newRow("unregistered extension")
            << "notes.txt" << QByteArray("x") << "拡張子 .txt の画像形式は処理できません";
        // The two letters of the bitmap signature and two more bytes, far too short for a header:
        // the extension finds a reader, which then fails on the content.
        QTest::newRow("damaged bitmap")
            << "broken.bmp" << QByteArray("BMxx") << "ビットマップイメージが不正です";
    }
    void unreadableFilesSayWhy() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, caption);
        PicturePreview preview;
        preview.ShowFile(WriteFile(name, content));
        QCOMPARE(preview.Caption(), caption);
        // The pane must hold no picture beside the error text.
        QVERIFY(preview.ShownPicture().isNull());
    }

    // Reopened, the dialog previews the file it offers.
    void offeredFileIsPreviewed() {
        const TestFormatRegistration format(QStringLiteral("tst"), QStringLiteral("テスト"),
                                            &FakeGraphic::ClassOf(FakeGraphic::TextPicture()));
        const QString file = WriteFile(QStringLiteral("picture.tst"), FakeGraphic::TextBytes(7, 9));
        TOpenPictureDialog dialog(nullptr);
        dialog.SetFilter(TPictureFormatTable::Instance().GraphicFilter());
        dialog.SetInitialDir(dirPath_);
        // The first round confirms the file, so that the second opens with it on offer.
        QVERIFY(RunDialog(
            dialog, [](QFileDialog*) {}, file, true));
        QString caption;
        // The caption is read with no waiting and nothing highlighted, so the preview must be
        // there by the time the dialog is up.
        RunDialog(dialog, [&](QFileDialog*) { caption = dialog.Preview()->Caption(); });
        QCOMPARE(caption, QStringLiteral("7 x 9"));
    }

    // The dialog speaks Japanese: its labels and buttons come from Qt's Japanese texts.
    void dialogTextsAreJapanese() {
        TOpenPictureDialog dialog(nullptr);
        QFileDialog* shown = dialog.Dialog();
        // Looks a label up by Qt's object name and reads it without opening the dialog. A name Qt
        // does not use would give a null pointer here, so a crash in this test points to a renamed
        // child.
        const auto label = [shown](const char* name) {
            return shown->findChild<QLabel*>(QString::fromLatin1(name))->text();
        };
        QCOMPARE(label("lookInLabel"), QStringLiteral("アドレス:"));
        QCOMPARE(label("fileNameLabel"), QStringLiteral("ファイル名(&N):"));
        QCOMPARE(label("fileTypeLabel"), QStringLiteral("ファイルの種類:"));
        auto* buttons = shown->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("開く(&O)"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    }

    // The file list's type column speaks Japanese too.
    void folderTypeIsJapanese() {
        // The only entry in a fresh directory, so it is row 0 of the listing.
        QVERIFY(QDir(dirPath_).mkdir(QStringLiteral("sub")));
        TOpenPictureDialog dialog(nullptr);
        dialog.SetFilter(TPictureFormatTable::Instance().GraphicFilter());
        dialog.SetInitialDir(dirPath_);
        QString type;
        RunDialog(dialog, [&](QFileDialog* shown) {
            // Until the directory has been read, row 0 does not exist and its text would be empty.
            ListedNames(shown, 1);
            const auto* view = shown->findChild<QListView*>(QStringLiteral("listView"));
            const QModelIndex root = view->rootIndex();
            // The columns of the detailed view: name, size, type, date.
            type = view->model()->index(0, 2, root).data().toString();
        });
        QCOMPARE(type, QStringLiteral("フォルダ"));
    }

private:
    // Returns the full path, ready to be typed into the dialog or shown in the pane. The file is
    // closed when the function returns, so readers find the whole content.
    QString WriteFile(const QString& name, const QByteArray& content) {
        const QString path = dirPath_ + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            // QVERIFY cannot be used in a function that returns a value, as it returns without
            // one; qFatal ends the whole program instead.
            qFatal("cannot write a fixture");
        }
        return path;
    }

    // Held by pointer, so that init can make a new directory for each run and cleanup can remove
    // it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString dirPath_;
};

PICBOARD_TEST_MAIN(PictureDialogTest)
#include "test_picture_dialog.moc"
