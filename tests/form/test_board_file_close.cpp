// Closing the main window while a save or a load handles messages in between: a save
// finishes, a load is abandoned after the record in hand, and then the message loop ends.
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TApplication.h"
#include "form/TForm1.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include "support/FakeGraphic.h"
#include "support/TestMain.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QByteArray Board(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        TImage item;
        item.SetAutoSize(true);
        auto graphic = std::make_unique<FakeGraphic>(QStringLiteral("TTestPicture"));
        graphic->ReadData(FakeGraphic::DataOfSize(3 + i, 4, 1000 + i));
        item.Picture().SetGraphic(std::move(graphic));
        item.move(i * 10, -i);
        TMemoryStream stream;
        ComponentStream::WriteComponent(stream, item);
        bytes += stream.Bytes();
    }
    return bytes;
}

// Runs the message loop with the command started from it, and the window closed from the
// first messages the command handles.
QString RunAndCloseDuring(const std::function<void()>& command) {
    QString failure = QStringLiteral("<not run>");
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [] { Form1->close(); });
        try {
            command();
            // The close was handled while the command ran.
            failure = Form1->isVisible() ? QStringLiteral("<not closed during>") : QString();
        } catch (const Exception& e) {
            failure = e.Message();
        }
    });
    Application->Run();
    return failure;
}

} // namespace

class BoardFileCloseTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString startDir_;
    QString boardFile_;

private slots:
    void initTestCase() {
        FakeGraphic::Register({.className = QStringLiteral("TTestPicture")});
        startDir_ = QDir::currentPath();
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("work")));
        QVERIFY(QDir::setCurrent(dir_.filePath(QStringLiteral("work"))));
        Application->CreateForm(Form1);
        boardFile_ = dir_.filePath(QStringLiteral("ATest.dat"));
        QFile file(boardFile_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Board(20));
        file.close();
        Form1->Button2Click(nullptr);
        QCOMPARE(Form1->ImageDataList()->Count(), 20);
    }

    void cleanupTestCase() {
        delete Form1;
        Form1 = nullptr;
        QDir::setCurrent(startDir_);
    }

    void saveCompletesBeforeTheLoopEnds() {
        QFile::remove(boardFile_);
        QCOMPARE(RunAndCloseDuring([] { Form1->Button1Click(nullptr); }), QString());
        QFile file(boardFile_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), Board(20));
    }

    // The file is only read, so nothing is lost: the load ends after the record in hand,
    // here the first, whose messages held the close, and the loop ends at once.
    void loadAbandonedAfterTheCurrentRecord() {
        QCOMPARE(RunAndCloseDuring([] { Form1->Button2Click(nullptr); }), QString());
        QCOMPARE(Form1->ImageDataList()->Count(), 1);
        QCOMPARE(Form1->ImageDataList()->Items(0)->parentWidget(), nullptr);
        // Without a close, the same load reads the whole board.
        Form1->Button2Click(nullptr);
        QCOMPARE(Form1->ImageDataList()->Count(), 20);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(Form1->ImageDataList()->Items(i)->parentWidget(), Form1->Panel1);
        }
    }
};

PICBOARD_TEST_MAIN(BoardFileCloseTest)
#include "test_board_file_close.moc"
