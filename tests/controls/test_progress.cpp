// The progress note of long saves and loads: hidden for short work, counting the items of
// long work, gone when the work ends.
#include "boardview/PanelSurface.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/ProgressIndicator.h"
#include "controls/TButton.h"
#include "form/TForm1.h"
#include "graphics/TPictureFormatTable.h"
#include "streams/TStream.h"
#include "support/FakeGraphic.h"
#include "support/TestMain.h"
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {

// A picture whose data take a while to write and to read, as large pictures do.
const FakeGraphic::Options kSlow = {.className = QStringLiteral("TSlowImage"),
                                    .content = FakeGraphic::Content::kAnyBytes,
                                    .size = {8, 8},
                                    .delayMs = 12};

// Items quick to write, for a save of many records.
const FakeGraphic::Options kQuick = {.className = QStringLiteral("TQuickImage"),
                                     .content = FakeGraphic::Content::kAnyBytes,
                                     .size = {8, 8},
                                     .delayMs = 3};

// A picture over the whole board that takes long to draw, as a board of very many items
// does: far longer than the note's interval.
class SlowDrawing : public FakeGraphic {
public:
    static constexpr int kDrawMs = 60;
    SlowDrawing()
        : FakeGraphic(Options{.className = QStringLiteral("TSlowDrawing"),
                              .content = Content::kAnyBytes,
                              .size = {4000, 4000}}) {
        LoadFromBytes("DRAW");
    }
    void Draw(QPainter& painter, const QRect& rect) const override {
        QThread::msleep(kDrawMs);
        FakeGraphic::Draw(painter, rect);
    }
};

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Paints() const { return paints_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints_ += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }

private:
    int paints_ = 0;
};

// What the note showed while some work ran, sampled as the work pumps messages.
struct NoteSamples {
    // Holds one entry per timer tick that finds the note visible, so one text can repeat; empty
    // means no tick saw it.
    QStringList texts;
    // True if the label object still exists after the work, even when hidden.
    bool shownAtEnd = false;
};

// Work runs on this same thread, so the timer can fire only while the work itself handles
// messages; work that never does so yields no texts.
NoteSamples Watch(TForm1& form, const std::function<void()>& work) {
    NoteSamples samples;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* note = form.findChild<QLabel*>(QStringLiteral("progressIndicator"));
        if (note != nullptr && note->isVisible()) {
            samples.texts << note->text();
        }
    });
    timer.start(5);
    work();
    timer.stop();
    samples.shownAtEnd = form.findChild<QLabel*>(QStringLiteral("progressIndicator")) != nullptr;
    return samples;
}

} // namespace

class ProgressTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    // Declared after dir_, so the window is destroyed before the temporary folder.
    std::unique_ptr<TForm1, void (*)(TForm1*)> form_{nullptr, [](TForm1* f) { delete f; }};

    void PlaceItems(int count, const FakeGraphic::Options& options = kSlow) {
        for (int i = 0; i < count; ++i) {
            auto* item = new TImage();
            item->SetLeft(i);
            item->SetTransparent(true);
            item->SetAutoSize(true);
            auto graphic = std::make_unique<FakeGraphic>(options);
            graphic->LoadFromBytes("SLOW");
            item->Picture().SetGraphic(std::move(graphic));
            item->SetParent(form_->Panel1);
            form_->ImageDataList()->Add(item);
        }
    }

private slots:
    void initTestCase() {
        TPictureFormatTable::Instance().RegisterFileFormat(QStringLiteral("slow"), "slow",
                                                           &FakeGraphic::ClassOf(kSlow));
        QVERIFY(QDir(dir_.path()).mkpath("work"));
        // Entered before the window is created, so relative paths used from then on fall under the
        // temporary folder.
        QVERIFY(QDir::setCurrent(dir_.filePath("work")));
        TForm1* form = nullptr;
        // The constructor stores the new window in the reference it is given, which is why the
        // result of new is not used.
        new TForm1(form);
        form_.reset(form);
        form_->show();
        // A label counts as visible only while its window is shown, so Watch would find nothing in
        // a hidden window.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void shortSaveShowsNothing() {
        // Two pictures at 12 ms each take about 24 ms, too short for the note to appear.
        PlaceItems(2);
        const NoteSamples samples = Watch(*form_, [&] { form_->Button1->click(); });
        QVERIFY(samples.texts.isEmpty());
        QVERIFY(!samples.shownAtEnd);
    }

    void longSaveCountsItems() {
        PlaceItems(48); // 50 items in all, about 600 ms of writing
        const NoteSamples samples = Watch(*form_, [&] { form_->Button1->click(); });
        QVERIFY(!samples.texts.isEmpty());
        QVERIFY2(samples.texts.last().startsWith(QStringLiteral("保存中… ")),
                 qPrintable(samples.texts.last()));
        QVERIFY(samples.texts.last().endsWith(QStringLiteral(" / 50")));
        // Only after the delay: the first items were written without a note.
        const int firstShown = samples.texts.first().section(' ', 1, 1).toInt();
        // A text such as "保存中… 12 / 50" splits at its spaces, and field 1 is "12". Text that is
        // not a number becomes 0 and fails here as well.
        QVERIFY2(firstShown > 10, qPrintable(samples.texts.first()));
        QVERIFY(!samples.shownAtEnd);
        QCOMPARE(form_->ImageDataList()->Count(), 50);
    }

    void longLoadCountsItems() {
        const NoteSamples samples = Watch(*form_, [&] { form_->Button2->click(); });
        // The load replaces the 50 items already there; adding to them would give 100.
        QCOMPARE(form_->ImageDataList()->Count(), 50);
        QVERIFY(!samples.texts.isEmpty());
        const QString last = samples.texts.last();
        QVERIFY2(last.startsWith(QStringLiteral("読込中… ")) && last.endsWith(QStringLiteral("%)")),
                 qPrintable(last));
        QVERIFY(!samples.shownAtEnd);
    }

    // However long the board takes to repaint under the note, the note waits for several
    // times that before it repaints again: a save of many items repaints the board a few
    // times, not once for every item.
    void slowBoardRepaintsSeldom() {
        form_->MenuDeleteAllClick(nullptr);
        constexpr int kItems = 200; // at least 600 ms of writing, past the note's delay
        auto* front = new TImage();
        front->SetAutoSize(true);
        front->Picture().SetGraphic(std::make_unique<SlowDrawing>());
        front->SetParent(form_->Panel1);
        form_->ImageDataList()->Add(front);
        PlaceItems(kItems - 1, kQuick);
        QTest::qWait(SlowDrawing::kDrawMs * 3);
        auto* surface = form_->findChild<PanelSurface*>();
        QVERIFY(surface != nullptr);
        const PaintCounter counter(surface);
        const NoteSamples samples = Watch(*form_, [&] { form_->Button1->click(); });
        QVERIFY(!samples.texts.isEmpty());
        QVERIFY(counter.Paints() >= 1);
        QVERIFY2(counter.Paints() * 10 <= kItems, qPrintable(QString::number(counter.Paints())));
    }

    void cleanupTestCase() { form_.reset(); }
};

PICBOARD_TEST_MAIN(ProgressTest)
#include "test_progress.moc"
