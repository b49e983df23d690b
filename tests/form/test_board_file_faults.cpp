// Saving the board on a real full file system: a small memory file system holds the board
// file, with no inode left for a new file beside it, so the save must write in place.
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "form/TForm1.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include "support/FakeGraphic.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>

namespace {

// The file system: 512 KB and four inodes (its root, the start folder, the board file and
// one filler file).
constexpr qint64 kFileSystemSize = 512 * 1024;

QByteArray Board(int count, qsizetype pictureBytes) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        TImage item;
        item.SetAutoSize(true);
        auto graphic = std::make_unique<FakeGraphic>(QStringLiteral("TTestPicture"));
        graphic->ReadData(FakeGraphic::DataOfSize(4 + i, 3, pictureBytes));
        item.Picture().SetGraphic(std::move(graphic));
        item.move(i * 7, i * 3);
        TMemoryStream stream;
        ComponentStream::WriteComponent(stream, item);
        bytes += stream.Bytes();
    }
    return bytes;
}

} // namespace

class BoardFileFaultsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir mount_;
    bool mounted_ = false;
    QString startDir_;

    QString Path(const QString& name) const { return mount_.filePath(name); }

private slots:
    void initTestCase() {
        FakeGraphic::Register({.className = QStringLiteral("TTestPicture")});
        startDir_ = QDir::currentPath();
        const QByteArray options =
            "size=" + QByteArray::number(kFileSystemSize) + ",nr_inodes=4,mode=0777";
        mounted_ = ::mount("picboard-test", mount_.path().toLocal8Bit().constData(), "tmpfs", 0,
                           options.constData()) == 0;
        if (!mounted_) {
            QSKIP("no permission to mount a small file system here");
        }
        QVERIFY(QDir(mount_.path()).mkdir(QStringLiteral("work")));
    }

    void cleanupTestCase() {
        QDir::setCurrent(startDir_);
        if (mounted_) {
            ::umount(mount_.path().toLocal8Bit().constData());
        }
    }

    // A board that does not fit is refused before the board file is touched; once there is
    // room, the same save writes it in place, and nothing is left beside it.
    void fullDiskInPlace() {
        QVERIFY(QDir::setCurrent(Path(QStringLiteral("work"))));
        TForm1* form = nullptr;
        new TForm1(form);
        const std::unique_ptr<TForm1> owned(form);
        const QString boardFile = Path(QStringLiteral("ATest.dat"));
        const QByteArray big = Board(3, 100 * 1024);
        WriteFile(boardFile, big);
        form->Button2Click(nullptr);
        QCOMPARE(form->ImageDataList()->Count(), 3);

        const QByteArray former = Board(1, 1000);
        WriteFile(boardFile, former);
        const QString filler = Path(QStringLiteral("filler"));
        WriteFile(filler, QByteArray(kFileSystemSize - 200 * 1024, 'z'));
        QCOMPARE(FailureOf([&] { form->Button1Click(nullptr); }),
                 QStringLiteral("ストリームへの書き込みエラー"));
        QCOMPARE(ReadFile(boardFile), former);

        WriteFile(filler, QByteArray());
        QCOMPARE(FailureOf([&] { form->Button1Click(nullptr); }), QString());
        QCOMPARE(ReadFile(boardFile), big);
        QCOMPARE(QDir(mount_.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"ATest.dat", "filler"}));
    }
};

PICBOARD_TEST_MAIN(BoardFileFaultsTest)
#include "test_board_file_faults.moc"
