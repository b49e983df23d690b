// The window while a load waits for a record that another thread reads or checks: it
// handles messages, as it does between records (before the first record only when that one
// is long), so that a command, a paint, the context menu or a close may run in the wait;
// none of them re-enters the load. And the threads of the process during a load with a
// paint: the load's checks run on the one decoding pool.
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "form/TForm1.h"
#include "graphics/DecodeJob.h"
#include "graphics/TPictureFormatTable.h"
#include "persistence/RecordReadAhead.h"
#include "support/BoardFolder.h"
#include "support/BoardItems.h"
#include "support/FakeGraphic.h"
#include "support/PopupWatcher.h"
#include "support/RecordBytes.h"
#include "support/TestBoard.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace RecordBytes;

namespace {

// Every wait for another thread here is bounded by a minute: far beyond what any machine,
// however loaded, takes to hand a call to the GUI thread or to start a worker.
constexpr auto kMargin = std::chrono::seconds(60);

int ThreadsNow() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// A picture whose check hands a call to the GUI thread's event loop and waits until it has
// run there, so that the call runs while the load waits for this record. Checked on the
// GUI thread itself, it makes the call at once and notes that.
class HandOverGraphic : public FakeGraphic {
public:
    HandOverGraphic() : FakeGraphic(QStringLiteral("THandOver")) {}
    static const TGraphicClass& Class() {
        static const TGraphicClass graphicClass{QStringLiteral("THandOver"),
                                                [] { return std::make_unique<HandOverGraphic>(); }};
        return graphicClass;
    }
    std::unique_ptr<TGraphic> Clone() const override {
        return std::make_unique<HandOverGraphic>(*this);
    }
    void ReadData(QByteArray data) override {
        if (QThread::currentThread() == qApp->thread()) {
            onGuiThread = true;
            call();
        } else {
            std::unique_lock lock(mutex);
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    call();
                    const std::lock_guard done(mutex);
                    ran = true;
                    changed.notify_all();
                },
                Qt::QueuedConnection);
            changed.wait_for(lock, kMargin, [] { return ran; });
        }
        FakeGraphic::ReadData(std::move(data));
    }
    static void Arm(std::function<void()> during) {
        call = std::move(during);
        ran = onGuiThread = false;
    }

    static inline std::function<void()> call;
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool ran = false;
    static inline bool onGuiThread = false;
};

// A picture whose check waits until `wanted` checks run at once, noting the most threads
// the process had when they did.
class CrowdGraphic : public FakeGraphic {
public:
    CrowdGraphic() : FakeGraphic(QStringLiteral("TCrowd")) {}
    static const TGraphicClass& Class() {
        static const TGraphicClass graphicClass{QStringLiteral("TCrowd"),
                                                [] { return std::make_unique<CrowdGraphic>(); }};
        return graphicClass;
    }
    std::unique_ptr<TGraphic> Clone() const override {
        return std::make_unique<CrowdGraphic>(*this);
    }
    void ReadData(QByteArray data) override {
        {
            std::unique_lock lock(mutex);
            ++running;
            if (running >= wanted && !reached) {
                reached = true;
                mostThreads = std::max(mostThreads, ThreadsNow());
                // A paint during the load, while the checks run.
                QMetaObject::invokeMethod(
                    qApp, [] { paint(); }, Qt::QueuedConnection);
            }
            changed.notify_all();
            changed.wait_for(lock, kMargin, [] { return reached; });
            --running;
        }
        FakeGraphic::ReadData(std::move(data));
    }

    static inline std::function<void()> paint;
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline int wanted = 0;
    static inline int running = 0;
    static inline bool reached = false;
    static inline int mostThreads = 0;
};

QByteArray Record(int left, const QByteArray& className, qsizetype bytes,
                  const QByteArray& before = QByteArray()) {
    return Header() + before + Name("Left") + Int32(left) + Name("AutoSize") + True() +
           Name("Picture.Data") +
           Binary(PictureBlock(className, FakeGraphic::DataOfSize(4, 3, bytes))) + Ends();
}

// Far more bytes than a long record takes, all in values the item only keeps.
QByteArray LongValues() {
    QByteArray values;
    while (values.size() < 2 * RecordReadAhead::kLongRecordBytes) {
        values += Name("Tag") + Int8(values.size() % 100);
    }
    return values;
}

// Holds until `count` decodes run at once on the decoding pool, so that it has started a
// worker for each; every one gives up after the margin.
void FillDecodePool(int count) {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    std::vector<std::shared_ptr<DecodeJob>> jobs;
    for (int i = 0; i < count; ++i) {
        jobs.push_back(DecodeJob::Start(
            [&] {
                std::unique_lock lock(mutex);
                ++running;
                changed.notify_all();
                changed.wait_for(lock, kMargin, [&] { return running >= count; });
                return QImage();
            },
            DecodeJob::Priority::Paint));
    }
    for (const std::shared_ptr<DecodeJob>& job : jobs) {
        job->Wait();
    }
}

} // namespace

class BoardFileWaitTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<BoardFolder> folder_;
    std::unique_ptr<TestBoard> board_;

    TForm1& Form() { return board_->Form(); }

private slots:
    void initTestCase() {
        FakeGraphic::Register({.className = QStringLiteral("TTestPicture")});
        for (const TGraphicClass* graphicClass :
             {&HandOverGraphic::Class(), &CrowdGraphic::Class()}) {
            TPictureFormatTable::Instance().RegisterFileFormat(QString(), graphicClass->name,
                                                               graphicClass);
        }
    }

    void init() {
        folder_ = std::make_unique<BoardFolder>();
        QVERIFY(folder_->Entered());
        board_ = std::make_unique<TestBoard>();
        QVERIFY(board_->Exposed());
    }

    void cleanup() {
        PopupWatcher::CancelAll();
        board_.reset();
        folder_.reset();
    }

    void messagesDuringTheWait_data() {
        QTest::addColumn<QString>("during");
        QTest::addColumn<bool>("longFirst");
        QTest::newRow("load clicked again") << "load" << false;
        QTest::newRow("save clicked") << "save" << false;
        QTest::newRow("context menu") << "menu" << false;
        QTest::newRow("paint") << "paint" << false;
        QTest::newRow("window closed") << "close" << false;
        QTest::newRow("load clicked again before a long first record") << "load" << true;
        QTest::newRow("context menu before a long first record") << "menu" << true;
        QTest::newRow("window closed before a long first record") << "close" << true;
    }
    // The record waited for is the second, or a long first one. A load or save started in
    // the wait fails at its opening and the running load goes on; the context menu opens and
    // closes; a close ends the load with the records read before.
    void messagesDuringTheWait() {
        QFETCH(QString, during);
        QFETCH(bool, longFirst);
        const int waited = longFirst ? 0 : 1;
        QByteArray bytes;
        for (int i = 0; i < 3; ++i) {
            bytes += i == waited ? Record(i * 10, "THandOver", 100, longFirst ? LongValues() : "")
                                 : Record(i * 10, "TTestPicture", 100);
        }
        WriteFile(folder_->BoardFile(), bytes);
        int readBefore = -1;
        QString nested = QStringLiteral("<none>");
        bool menuShown = false;
        TForm1* form = &Form();
        HandOverGraphic::Arm([&] {
            readBefore = form->ImageDataList()->Count();
            if (during == QLatin1String("load")) {
                nested = FailureOf([form] { form->Button2Click(nullptr); });
            } else if (during == QLatin1String("save")) {
                nested = FailureOf([form] { form->Button1Click(nullptr); });
            } else if (during == QLatin1String("menu")) {
                PopupWatcher::WhenPopup([&menuShown](QMenu* menu) {
                    menuShown = true;
                    PopupWatcher::Dismiss(menu);
                });
                const QPoint at = board_->AtBoard(100, 100);
                board_->PointerTo(at);
                QTest::mouseClick(board_->Window(), Qt::RightButton, {}, at);
            } else if (during == QLatin1String("paint")) {
                form->repaint();
            } else {
                form->close();
            }
        });
        form->Button2Click(nullptr);
        QVERIFY(HandOverGraphic::ran);
        QVERIFY(!HandOverGraphic::onGuiThread);
        QCOMPARE(readBefore, waited);
        const QString busy =
            QStringLiteral("プロセスはファイルにアクセスできません。別のプロセスが使用中です。");
        if (during == QLatin1String("load")) {
            QCOMPARE(
                nested,
                QStringLiteral("ファイル %1 は開けません。 %2 ").arg(folder_->BoardFile(), busy));
        } else if (during == QLatin1String("save")) {
            QCOMPARE(nested, QStringLiteral("ファイル \"%1\" を作成できません。%2")
                                 .arg(folder_->BoardFile(), busy));
        } else if (during == QLatin1String("menu")) {
            QVERIFY(menuShown);
            QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        }
        if (during == QLatin1String("close")) {
            QCOMPARE(ListItems(Form()).size(), waited);
            QCOMPARE(ItemsOnBoard(Form()), QList<TImage*>());
        } else {
            QCOMPARE(ListItems(Form()).size(), 3);
            QCOMPARE(ItemsOnBoard(Form()), ListItems(Form()));
            QCOMPARE(ListItems(Form())[2]->pos(), QPoint(20, 0));
        }
        QCOMPARE(ReadFile(folder_->BoardFile()), bytes);
    }

    // The decoding pool has a worker for each core (as after the first paint of a board of
    // many pictures), and the load's checks, large enough to go to workers, wait until one
    // per core runs; then the window paints. The process never has more than cores + 5
    // threads: the GUI thread, the reader, the pool and a few of Qt's own.
    void threadsDuringLoadWithPaint() {
        const int cores = std::max(1, QThread::idealThreadCount());
        FillDecodePool(cores);
        QByteArray bytes;
        for (int i = 0; i < 6 * cores; ++i) {
            bytes += Record(i, "TCrowd", 2 * RecordReadAhead::kInlineCheckBytes);
        }
        WriteFile(folder_->BoardFile(), bytes);
        TForm1* form = &Form();
        int paintedWith = 0;
        CrowdGraphic::paint = [form, &paintedWith] {
            form->repaint();
            paintedWith = ThreadsNow();
        };
        {
            const std::lock_guard lock(CrowdGraphic::mutex);
            CrowdGraphic::wanted = cores;
            CrowdGraphic::reached = false;
            CrowdGraphic::mostThreads = 0;
        }
        form->Button2Click(nullptr);
        QCOMPARE(ListItems(Form()).size(), 6 * cores);
        QTRY_VERIFY(paintedWith > 0);
        const std::lock_guard lock(CrowdGraphic::mutex);
        QVERIFY(CrowdGraphic::reached);
        QVERIFY2(CrowdGraphic::mostThreads <= cores + 5,
                 qPrintable(QString::number(CrowdGraphic::mostThreads)));
        QVERIFY2(paintedWith <= cores + 5, qPrintable(QString::number(paintedWith)));
    }
};

PICBOARD_TEST_MAIN(BoardFileWaitTest)
#include "test_board_file_wait.moc"
