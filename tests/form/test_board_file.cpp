// Saving the board to the board file and loading it back, through the main window.
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "form/TForm1.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include "support/BoardFolder.h"
#include "support/BoardItems.h"
#include "support/FakeGraphic.h"
#include "support/FifoWatchdog.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reason text expected in both the create and the open error when the board file is already
// held, be it by another process or by a command of this window still running.
const QString kBusy =
    QStringLiteral("プロセスはファイルにアクセスできません。別のプロセスが使用中です。");

// One expected item. The item has no size of its own here: with AutoSize on it follows the picture
// data, so {100, 50} with DataOfSize(20, 10, 400) must load as a 20 x 10 item at (100, 50).
struct ItemShape {
    QPoint pos;
    QByteArray data;
};

// Builds the bytes expected for one item by writing a real TImage through ComponentStream, so the
// tests hold no hand-made copy of the format.
QByteArray Record(const ItemShape& shape) {
    TImage item;
    // Both flags are switched on so that the record carries them and the round trip can check them
    // after a load.
    item.SetTransparent(true);
    item.SetAutoSize(true);
    auto graphic = std::make_unique<FakeGraphic>(QStringLiteral("TTestPicture"));
    // The data goes in before the graphic is handed over, because the move leaves this pointer
    // empty.
    graphic->ReadData(shape.data);
    item.Picture().SetGraphic(std::move(graphic));
    item.move(shape.pos);
    TMemoryStream stream;
    ComponentStream::WriteComponent(stream, item);
    return stream.Bytes();
}

// A board file is its records end to end, with no header, count or separator; an empty list
// therefore gives an empty file.
QByteArray Board(const QList<ItemShape>& shapes) {
    QByteArray bytes;
    for (const ItemShape& shape : shapes) {
        bytes += Record(shape);
    }
    return bytes;
}

// The positions cover a negative corner, a plain one and 40000, which is past the 32767 a signed
// 16-bit coordinate could hold.
const QList<ItemShape> kThree = {
    {{-30, -40}, FakeGraphic::DataOfSize(7, 8)},
    {{100, 50}, FakeGraphic::DataOfSize(20, 10, 400)},
    {{40000, -300}, FakeGraphic::DataOfSize(1, 1, 5)},
};

// Both values go to one arg() call, which fills the places in a single pass, so a path that itself
// holds a percent sign and a digit is left alone.
QString CreateError(const QString& path, const QString& reason) {
    return QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(path, reason);
}

// The spaces around the reason, including the one at the end, belong to the message: the tests
// compare it exactly.
QString OpenError(const QString& path, const QString& reason) {
    return QStringLiteral("ファイル %1 は開けません。 %2 ").arg(path, reason);
}

} // namespace

// Each test row runs with its own folder and window, made in init() and dropped in cleanup(), so
// no board file or item carries over to the next.
class BoardFileTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BoardFolder> folder_;
    // Set by the TForm1 constructor, which takes this pointer by reference; cleanup() deletes the
    // window.
    TForm1* form_ = nullptr;
    QString boardFile_;

    // Hidden names are listed so that a leftover temporary file starting with a dot is seen, and
    // System entries so that a FIFO standing in for the board file is listed too.
    QStringList FilesBesideBoard() const {
        return QDir(folder_->Path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Replaces the board file and runs the load command. An exception is not caught here, so tests
    // that expect a failure write the file themselves and call the command through FailureOf.
    void Load(const QByteArray& bytes) {
        WriteFile(boardFile_, bytes);
        form_->Button2Click(nullptr);
    }

private slots:
    void initTestCase() { FakeGraphic::Register({.className = QStringLiteral("TTestPicture")}); }

    void init() {
        folder_ = std::make_unique<BoardFolder>();
        QVERIFY(folder_->Entered());
        // The result of new is not lost: the constructor stores the window in form_, which the
        // lines below already use.
        new TForm1(form_);
        boardFile_ = folder_->BoardFile();
        // The tests write to boardFile_ directly, so it must be the very path the window reads and
        // saves.
        QCOMPARE(form_->FilePath(), boardFile_);
    }

    // The window goes before the folder, so it never outlives the directory its board file lies
    // in.
    void cleanup() {
        delete form_;
        form_ = nullptr;
        folder_.reset();
    }

    void saveThenLoadKeepsItemsOrderAndPictures() {
        const QByteArray file = Board(kThree);
        Load(file);
        const QList<TImage*> items = ListItems(*form_);
        QCOMPARE(items.size(), 3);
        // Compares the same objects in the same order: the stacking on the board must follow the
        // order of the list.
        QCOMPARE(ItemsOnBoard(*form_), items);
        // The sizes are the first two arguments of DataOfSize in kThree, which shows that the
        // pictures set them.
        const QList<QRect> rects = {{-30, -40, 7, 8}, {100, 50, 20, 10}, {40000, -300, 1, 1}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(items[i]->geometry(), rects[i]);
            QVERIFY(items[i]->Transparent() && items[i]->AutoSize());
            auto* graphic = dynamic_cast<FakeGraphic*>(items[i]->Picture().Graphic());
            QVERIFY(graphic != nullptr);
            QCOMPARE(graphic->Data(), kThree[i].data);
            QVERIFY(items[i]->OnMouseDown && items[i]->OnMouseMove && items[i]->OnMouseUp);
        }
        // The handlers reach the window's own, as for a new item.
        items[1]->OnMouseDown(items[1], TMouseButton::mbLeft, TShiftState(), 1, 1);
        QCOMPARE(form_->ImageItemUnderMouse(), items[1]);

        // With the file gone, the bytes compared next can come only from this save, not from what
        // Load wrote.
        QFile::remove(boardFile_);
        form_->Button1Click(nullptr);
        // Compared as spaced hex so that a mismatch prints readable bytes.
        QCOMPARE(ReadFile(boardFile_).toHex(' '), file.toHex(' '));
        QCOMPARE(FilesBesideBoard(), (QStringList{"ATest.dat", "work"}));
        form_->Button2Click(nullptr);
        // Loading over a filled board replaces it: the count is 3 again, not 6.
        QCOMPARE(form_->ImageDataList()->Count(), 3);
        QCOMPARE(ListItems(*form_)[2]->geometry(), rects[2]);
    }

    // The two directions differ: saving an empty board empties the file, but loading an empty file
    // does not clear the board.
    void emptyBoardAndEmptyFile() {
        WriteFile(boardFile_, "old content");
        form_->Button1Click(nullptr);
        QCOMPARE(ReadFile(boardFile_), QByteArray());

        Load(Board(kThree.mid(0, 2)));
        const QList<TImage*> before = ListItems(*form_);
        Load(QByteArray());
        // Pointers are compared, so items destroyed and rebuilt with equal values would not pass.
        QCOMPARE(ListItems(*form_), before);
        QCOMPARE(ItemsOnBoard(*form_), before);
        QVERIFY(!form_->DragFlag());
    }

    // Neither case is an error: the load returns without an exception, which would fail the test
    // here, and the same item objects remain.
    void missingFileOrDirectoryLoadsNothing() {
        Load(Board(kThree.mid(0, 1)));
        const QList<TImage*> before = ListItems(*form_);
        QFile::remove(boardFile_);
        form_->Button2Click(nullptr);
        QCOMPARE(ListItems(*form_), before);
        QVERIFY(QDir(folder_->Path()).mkdir(QStringLiteral("ATest.dat")));
        form_->Button2Click(nullptr);
        QCOMPARE(ListItems(*form_), before);
    }

    // The number is the index of the damaged record and so also the count of records before it,
    // which the test expects to find in the list.
    void damagedRecord_data() {
        QTest::addColumn<int>("damaged");
        QTest::addColumn<QString>("message");
        QTest::newRow("first") << 0 << "ストリーム形式が無効です";
        QTest::newRow("third") << 2
                               << "TImage.Foo の読み取り中のエラー : プロパティ Foo は存在しません";
    }
    // The records before the damaged one stay in the list, off the board; a save writes them.
    void damagedRecord() {
        QFETCH(int, damaged);
        QFETCH(QString, message);
        // Puts one good item on the board first, so that the checks below also show the former
        // board is gone after a failed load.
        Load(Board(kThree.mid(0, 1)));
        QList<QByteArray> records;
        for (const ItemShape& shape : kThree) {
            records << Record(shape);
        }
        if (damaged == 0) {
            // Overwrites the opening four bytes, so the record is refused as a stream and the
            // message names no property.
            records[0].replace(0, 4, "XPF0");
        } else {
            // Adds an unknown property just before the two bytes that end the record. The literal
            // is split because "\x03Foo" would be read as the escape \x03F followed by "oo".
            records[2].insert(records[2].size() - 2, QByteArray("\x03"
                                                                "Foo"
                                                                "\x02\x01"));
        }
        WriteFile(boardFile_, records.join());
        QCOMPARE(FailureOf([this] { form_->Button2Click(nullptr); }), message);
        QCOMPARE(form_->ImageDataList()->Count(), damaged);
        QVERIFY(ItemsOnBoard(*form_).isEmpty());
        for (TImage* item : ListItems(*form_)) {
            // The items read before the failure have neither a parent nor mouse handlers, so they
            // are in the list but not in use on the board.
            QVERIFY(item->parentWidget() == nullptr);
            QVERIFY(!item->OnMouseDown);
        }
        form_->Button1Click(nullptr);
        // With damaged at 0 the expected file is empty; with 2 it is the first two records byte
        // for byte.
        QCOMPARE(ReadFile(boardFile_), records.mid(0, damaged).join());
    }

    void damagedRecordInLargeBoard_data() {
        QTest::addColumn<int>("damaged");
        QTest::addColumn<bool>("badPicture");
        QTest::addColumn<QString>("message");
        const QString picture = QStringLiteral(
            "TImage.Picture.Data の読み取り中のエラー : fake picture cannot be decoded");
        const QString property =
            QStringLiteral("TImage.Foo の読み取り中のエラー : プロパティ Foo は存在しません");
        // The first, a middle and the last index show that the outcome depends on the place of the
        // damage, not on how far other threads have got.
        QTest::newRow("first picture") << 0 << true << picture;
        QTest::newRow("middle picture") << 23 << true << picture;
        QTest::newRow("last picture") << 39 << true << picture;
        QTest::newRow("middle property") << 23 << false << property;
    }
    // Records read ahead and pictures checked on other threads change nothing: the
    // damaged record's message, the records before it in the list, none on the board.
    void damagedRecordInLargeBoard() {
        QFETCH(int, damaged);
        QFETCH(bool, badPicture);
        QFETCH(QString, message);
        QList<QByteArray> records;
        for (int i = 0; i < 40; ++i) {
            // Position and width depend on i, so a record out of order shows: record 23 lies at
            // (23, 46) and is 28 x 3.
            records << Record({{i, 2 * i}, FakeGraphic::DataOfSize(5 + i, 3, 50000)});
        }
        if (badPicture) {
            // Skips the 12 letters of the class name to reach the bytes after it. Three bytes
            // replace three, so the record keeps its length and the later ones still start where
            // they did.
            const qsizetype data = records[damaged].indexOf("TTestPicture") + 12;
            records[damaged].replace(data, 3, "BAD");
        } else {
            records[damaged].insert(records[damaged].size() - 2, QByteArray("\x03"
                                                                            "Foo"
                                                                            "\x02\x01"));
        }
        WriteFile(boardFile_, records.join());
        QCOMPARE(FailureOf([this] { form_->Button2Click(nullptr); }), message);
        const QList<TImage*> items = ListItems(*form_);
        // Records after the damaged one may have been read ahead, but none of them may reach the
        // list.
        QCOMPARE(items.size(), damaged);
        for (int i = 0; i < damaged; ++i) {
            QCOMPARE(items[i]->geometry(), QRect(i, 2 * i, 5 + i, 3));
        }
        QVERIFY(ItemsOnBoard(*form_).isEmpty());
        form_->Button1Click(nullptr);
        QCOMPARE(ReadFile(boardFile_), records.mid(0, damaged).join());
    }

    void saveRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file") << "read-only"
                                        << "アクセスが拒否されました。";
        QTest::newRow("no access") << "no access"
                                   << "アクセスが拒否されました。";
        QTest::newRow("directory") << "directory"
                                   << "アクセスが拒否されました。";
        QTest::newRow("FIFO") << "FIFO"
                              << "アクセスが拒否されました。";
    }
    // Nothing is written and nothing is left beside the board file.
    void saveRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Load(Board(kThree));
        // The file holds one record while the board has three, so even a partial save would change
        // it.
        const QByteArray old = Record(kThree[0]);
        // Stays null for the kinds without a FIFO; declared out here so that the watchdog lasts
        // until the checks after the save.
        std::unique_ptr<FifoWatchdog> fifo;
        // A directory or a FIFO has no stored content to read back, so the comparison with the old
        // bytes is left out for these.
        const bool special = kind == QLatin1String("directory") || kind == QLatin1String("FIFO");
        if (kind == QLatin1String("directory")) {
            QFile::remove(boardFile_);
            QVERIFY(QDir(folder_->Path()).mkdir(QStringLiteral("ATest.dat")));
        } else if (kind == QLatin1String("FIFO")) {
            QFile::remove(boardFile_);
            fifo = std::make_unique<FifoWatchdog>(boardFile_);
            QVERIFY(fifo->Made());
        } else {
            WriteFile(boardFile_, old);
            QVERIFY(::chmod(boardFile_.toLocal8Bit().constData(),
                            kind == QLatin1String("read-only") ? 0444 : 0) == 0);
        }
        QCOMPARE(FailureOf([this] { form_->Button1Click(nullptr); }),
                 CreateError(boardFile_, reason));
        QVERIFY2(fifo == nullptr || !fifo->Fired(), "the save waited for a reader of the FIFO");
        if (!special) {
            QCOMPARE(ReadFile(boardFile_), old);
        }
        QCOMPARE(FilesBesideBoard(), (QStringList{"ATest.dat", "work"}));
        QCOMPARE(form_->ImageDataList()->Count(), 3);
    }

    // A FIFO as the board file is refused at its opening, at once, with no writer of it ever
    // coming; the board stays as it was.
    void loadFromFifoRefused() {
        Load(Board(kThree));
        QFile::remove(boardFile_);
        FifoWatchdog fifo(boardFile_);
        QVERIFY(fifo.Made());
        QCOMPARE(FailureOf([this] { form_->Button2Click(nullptr); }),
                 OpenError(boardFile_, QStringLiteral("アクセスが拒否されました。")));
        // The right message could also come after a long wait, so the watchdog is asked
        // separately.
        QVERIFY2(!fifo.Fired(), "the load waited for a writer of the FIFO");
        QCOMPARE(form_->ImageDataList()->Count(), 3);
        QCOMPARE(ItemsOnBoard(*form_), ListItems(*form_));
    }

    // Through a symbolic link the target is replaced and keeps its permissions.
    void saveThroughLinkKeepsPermissions() {
        Load(Board(kThree));
        QVERIFY(QDir(folder_->Path()).mkdir(QStringLiteral("real")));
        const QString target = folder_->FilePath(QStringLiteral("real/board.dat"));
        WriteFile(target, "old");
        // 0640 differs from the 0644 a new file gets under the usual umask of 022, so a
        // replacement that loses the mode is noticed.
        QVERIFY(::chmod(target.toLocal8Bit().constData(), 0640) == 0);
        QFile::remove(boardFile_);
        // A relative link target is resolved from the folder of the link, not from the current
        // directory.
        QVERIFY(::symlink("real/board.dat", boardFile_.toLocal8Bit().constData()) == 0);
        form_->Button1Click(nullptr);
        // A new file renamed over the link instead of its target would turn the link into a plain
        // file and fail here.
        QVERIFY(QFileInfo(boardFile_).isSymLink());
        QCOMPARE(ReadFile(target), Board(kThree));
        struct stat st {};
        QVERIFY(::stat(target.toLocal8Bit().constData(), &st) == 0);
        // The mask drops the file type bits that st_mode also carries.
        QCOMPARE(st.st_mode & 07777, 0640u);
        QCOMPARE(QDir(folder_->FilePath("real"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"board.dat"});
    }

    // Where no new file may be made beside the board file, the save writes it in place.
    void saveInPlaceWhenNoNewFileAllowed() {
        Load(Board(kThree));
        WriteFile(boardFile_, "old");
        const QString folder = folder_->Path();
        // An immutable folder takes no new, renamed or removed entries, while the files already in
        // it can still be written. Setting the flag needs privileges and a file system that knows
        // it, hence the skip.
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) != 0) {
            QSKIP("this file system cannot make a folder immutable");
        }
        // The result is kept and checked after the flag is cleared: a failed check returns at once
        // and would leave a folder that cannot be deleted.
        const QString failure = FailureOf([this] { form_->Button1Click(nullptr); });
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
        QCOMPARE(failure, QString());
        QCOMPARE(ReadFile(boardFile_), Board(kThree));
        QCOMPARE(FilesBesideBoard(), (QStringList{"ATest.dat", "work"}));
    }

    // Another process holding the board file keeps both commands out.
    void secondProcessHoldsFile() {
        Load(Board(kThree.mid(0, 2)));
        QProcess holder;
        // The flock command takes the exclusive lock before it runs the echo, so the first output
        // proves that the lock is held.
        holder.start(QStringLiteral("flock"),
                     {QStringLiteral("-x"), boardFile_, QStringLiteral("-c"),
                      QStringLiteral("echo locked; sleep 600")});
        // Wide margins for a busy machine: the holder is killed once the checks are done.
        QVERIFY(holder.waitForReadyRead(60000));
        QCOMPARE(FailureOf([this] { form_->Button1Click(nullptr); }),
                 CreateError(boardFile_, kBusy));
        QCOMPARE(FailureOf([this] { form_->Button2Click(nullptr); }), OpenError(boardFile_, kBusy));
        QCOMPARE(ReadFile(boardFile_), Board(kThree.mid(0, 2)));
        QCOMPARE(form_->ImageDataList()->Count(), 2);
        holder.kill();
        holder.waitForFinished();
    }

    // While this program saves or loads, another process cannot take the file.
    void fileHeldAgainstOtherProcesses() {
        Load(Board(kThree));
        // Neither 0 nor 1, so a timer that did not run during the command cannot pass for a
        // result.
        int heldDuringLoad = -1;
        // The zero timer is not run here but when the load handles messages, so the other process
        // asks for the lock in the middle of the command.
        QTimer::singleShot(0, [&] {
            heldDuringLoad =
                QProcess::execute(QStringLiteral("flock"),
                                  {QStringLiteral("-n"), boardFile_, QStringLiteral("true")});
        });
        form_->Button2Click(nullptr);
        // With -n, flock does not wait and exits with 1 when the lock is taken.
        QCOMPARE(heldDuringLoad, 1);
        int heldDuringSave = -1;
        QTimer::singleShot(0, [&] {
            heldDuringSave =
                QProcess::execute(QStringLiteral("flock"),
                                  {QStringLiteral("-n"), boardFile_, QStringLiteral("true")});
        });
        form_->Button1Click(nullptr);
        QCOMPARE(heldDuringSave, 1);
        // Exit code 0 shows that the lock was let go once the save ended.
        QCOMPARE(QProcess::execute(QStringLiteral("flock"),
                                   {QStringLiteral("-n"), boardFile_, QStringLiteral("true")}),
                 0);
    }

    void nestedCommand_data() {
        QTest::addColumn<bool>("outerSave");
        QTest::addColumn<bool>("innerSave");
        QTest::newRow("load during load") << false << false;
        QTest::newRow("save during load") << false << true;
        QTest::newRow("load during save") << true << false;
        QTest::newRow("save during save") << true << true;
    }
    // A command run from the messages handled in between fails at its opening; the running
    // one finishes normally.
    void nestedCommand() {
        QFETCH(bool, outerSave);
        QFETCH(bool, innerSave);
        Load(Board(kThree));
        QString nested = QStringLiteral("<not run>");
        QTimer::singleShot(0, [&] {
            // The exception is turned into text inside the callback, so it does not travel through
            // the event loop into the running command.
            nested = FailureOf(
                [&] { innerSave ? form_->Button1Click(nullptr) : form_->Button2Click(nullptr); });
        });
        outerSave ? form_->Button1Click(nullptr) : form_->Button2Click(nullptr);
        // The message follows the inner command, whichever one is running around it: a nested save
        // fails to create, a nested load fails to open.
        QCOMPARE(nested, innerSave ? CreateError(boardFile_, kBusy) : OpenError(boardFile_, kBusy));
        QCOMPARE(form_->ImageDataList()->Count(), 3);
        QCOMPARE(ItemsOnBoard(*form_), ListItems(*form_));
        QCOMPARE(ReadFile(boardFile_), Board(kThree));
    }

    // A JPEG picture is stored as the bytes of its file, and a load and a save keep them.
    void jpegBytesUnchanged() {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPEG", 80));
        const QString photo = folder_->FilePath(QStringLiteral("photo.jpg"));
        WriteFile(photo, jpeg);
        TImage item;
        item.SetAutoSize(true);
        item.Picture().LoadFromFile(photo);
        // The picture must live from its own copy of the bytes, since its file is gone before the
        // record is written.
        QFile::remove(photo);
        TMemoryStream stream;
        ComponentStream::WriteComponent(stream, item);
        // The expected layout is a length byte of 10, the class name, the size of the JPEG as four
        // little-endian bytes, then the file's bytes as they are.
        QByteArray count(4, '\0');
        qToLittleEndian(qint32(jpeg.size()), count.data());
        QVERIFY(stream.Bytes().contains("\x0ATJPEGImage" + count + jpeg));
        Load(stream.Bytes());
        QCOMPARE(form_->ImageDataList()->Items(0)->size(), QSize(64, 48));
        QFile::remove(boardFile_);
        form_->Button1Click(nullptr);
        // Decoding the picture and encoding it again would give other bytes, so equality shows
        // that the stored ones were passed through.
        QCOMPARE(ReadFile(boardFile_), stream.Bytes());
    }

    // Delete-all between saved items: the next index is past the end, and the save fails
    // without touching the former file.
    void deleteAllDuringSave() {
        Load(Board(kThree));
        // Fires when the save handles messages, by which time the list it is walking has become
        // empty.
        QTimer::singleShot(0, [this] { form_->MenuDeleteAllClick(nullptr); });
        QCOMPARE(FailureOf([this] { form_->Button1Click(nullptr); }),
                 QStringLiteral("引数が範囲外です"));
        QCOMPARE(ReadFile(boardFile_), Board(kThree));
        QCOMPARE(form_->ImageDataList()->Count(), 0);
        QCOMPARE(FilesBesideBoard(), (QStringList{"ATest.dat", "work"}));
    }

    void deleteAllDuringLoad_data() {
        QTest::addColumn<qsizetype>("pictureBytes");
        QTest::newRow("small pictures") << qsizetype(0);
        QTest::newRow("pictures checked on other threads") << qsizetype(100000);
    }
    // Delete-all between loaded records destroys the items read so far; the load goes on.
    void deleteAllDuringLoad() {
        QFETCH(qsizetype, pictureBytes);
        QList<ItemShape> shapes = kThree;
        for (ItemShape& shape : shapes) {
            // Pads shorter data with 'y' up to pictureBytes. For the row with 0 the difference is
            // negative, and qMax turns it into 0, so the data stays as it is.
            shape.data.append(qMax<qsizetype>(0, pictureBytes - shape.data.size()), 'y');
        }
        Load(Board(shapes.mid(0, 1)));
        // Set after the first Load, so that it fires during the second one.
        QTimer::singleShot(0, [this] { form_->MenuDeleteAllClick(nullptr); });
        Load(Board(shapes));
        const QList<TImage*> items = ListItems(*form_);
        // The delete-all falls after the first record, so of three records the last two remain and
        // kThree[1] becomes item 0.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->pos(), kThree[1].pos);
        QCOMPARE(items[1]->pos(), kThree[2].pos);
        QCOMPARE(ItemsOnBoard(*form_), items);
    }

    // A write that fails part-way (the file size limit here) leaves the former file.
    void writeFailureKeepsFormerFile() {
        // Three pictures of 40000 bytes make about 120000, twice the limit set below, so the write
        // starts well and fails on the way.
        const QList<ItemShape> big = {{{0, 0}, FakeGraphic::DataOfSize(4, 4, 40000)},
                                      {{5, 5}, FakeGraphic::DataOfSize(4, 4, 40000)},
                                      {{9, 9}, FakeGraphic::DataOfSize(4, 4, 40000)}};
        Load(Board(big));
        const QByteArray former = Board(kThree);
        // The former file is written before the limit applies and differs from the board in
        // memory, so a touched file shows.
        WriteFile(boardFile_, former);
        // By default this signal ends the process; ignored, it lets the write past the limit
        // return an error instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        rlimit limited = saved;
        // Lowers the soft limit only. The hard one stays, so the old value can be set again
        // without privileges.
        limited.rlim_cur = 60000;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
        // The limit covers the whole process, so it is lifted before any check can return or
        // print.
        const QString failure = FailureOf([this] { form_->Button1Click(nullptr); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QCOMPARE(failure, QStringLiteral("ストリームへの書き込みエラー"));
        QCOMPARE(ReadFile(boardFile_), former);
        QCOMPARE(FilesBesideBoard(), (QStringList{"ATest.dat", "work"}));
        QCOMPARE(form_->ImageDataList()->Count(), 3);
    }
};

// The class has Q_OBJECT in a source file, so the moc output is included below it, where the class
// is already defined.
PICBOARD_TEST_MAIN(BoardFileTest)
#include "test_board_file.moc"
