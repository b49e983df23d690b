// What one item costs on boards of 10^3 to 10^6 items: loading (also of real one-pixel GIF
// pictures), saving and deleting all of them, and one restacking command and one drag step among
// them, the drag step also as the window system delivers it (Qt then looks for the widget under
// the pointer), and one zoom step and one pan step of the board's view, with their repaints.
// Every size is measured in the same run, and each reports a `ratio` counter: its cost per
// item (per command for restacking, dragging and the view's steps) divided by that of the
// board of 10^3 items (of 10 for the view's steps on boards of up to 10^3), in processor time.
// Loading and saving one-pixel GIFs each stretched over the whole board (16384 x 16384
// pixels) are measured against the same work on a board of as many GIFs at their own size.
// PICBOARD_BENCH_MAX_ITEMS caps the largest board (10^6 unless set).
#include "app/StartUp.h"
#include "base/TList.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TApplication.h"
#include "form/TForm1.h"
#include "graphics/TGIFImage.h"
#include "graphics/TGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <ctime>
#include <map>
#include <memory>

namespace {

constexpr int kBaseItems = 1000;
// Restacking commands and drag steps timed together, enough to even out single ones.
constexpr int kCommands = 500;

// A one-pixel picture that keeps its few data bytes.
class PixelGraphic : public TGraphic {
public:
    static const TGraphicClass& Class() {
        static const TGraphicClass graphicClass{QStringLiteral("TBenchPixel"),
                                                [] { return std::make_unique<PixelGraphic>(); }};
        return graphicClass;
    }
    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override {
        return std::make_unique<PixelGraphic>(*this);
    }
    void LoadFromBytes(const QByteArray& bytes) override { data_ = bytes; }
    int Width() const override { return 1; }
    int Height() const override { return 1; }
    bool Empty() const override { return false; }
    void Draw(QPainter&, const QRect&) const override {}
    qint64 DataSize() const override { return data_.size(); }
    void WriteData(TStream& stream) const override {
        stream.WriteBuffer(data_.constData(), data_.size());
    }
    void ReadData(QByteArray data) override { data_ = std::move(data); }

private:
    QByteArray data_;
};

int MaxItems() {
    const int cap = qEnvironmentVariableIntValue("PICBOARD_BENCH_MAX_ITEMS");
    return cap > 0 ? cap : 1000000;
}

// The items of a board: the bench's own one-pixel picture, a real one-pixel GIF (its pixel
// transparent), or a GIF of one opaque pixel stretched over a square of 16384 pixels.
enum class Items { Own, Gif, StretchedGif };

// A board file of n one-pixel items in rows of 1,000, 3 pixels apart, the rows so far apart
// that only the first lies on the board, so that every board shows as many; the front-most
// item, the one dragged, lies among them. Stretched items all lie over the whole board.
QByteArray BoardBytes(int n, Items kind) {
    TMemoryStream stream;
    TImage item;
    item.SetTransparent(kind != Items::StretchedGif);
    item.SetAutoSize(kind != Items::StretchedGif);
    if (kind == Items::StretchedGif) {
        auto graphic = std::make_unique<TGIFImage>();
        graphic->LoadFromBytes(QByteArray::fromHex("47494638396101000100800000ffffff000000"
                                                   "2c00000000010001000002024401003b"));
        item.Picture().SetGraphic(std::move(graphic));
        item.SetStretch(true);
        item.SetWidth(16384);
        item.SetHeight(16384);
        for (int i = 0; i < n; ++i) {
            ComponentStream::WriteComponent(stream, item);
        }
        return stream.Bytes();
    }
    if (kind == Items::Gif) {
        auto graphic = std::make_unique<TGIFImage>();
        graphic->LoadFromBytes(QByteArray::fromHex("47494638396101000100800000ffffff00000021f9"
                                                   "0401000000002c00000000010001000002024401003b"));
        item.Picture().SetGraphic(std::move(graphic));
    } else {
        auto graphic = std::make_unique<PixelGraphic>();
        graphic->ReadData(QByteArray(8, 'p'));
        item.Picture().SetGraphic(std::move(graphic));
    }
    for (int i = 0; i < n; ++i) {
        const bool front = i == n - 1;
        item.SetLeft(front ? 30 : (i % 1000) * 3);
        item.SetTop(front ? 1 : (i / 1000) * 1000);
        ComponentStream::WriteComponent(stream, item);
    }
    return stream.Bytes();
}

// A shown main window whose board file holds n items.
class ManyBoard {
public:
    explicit ManyBoard(int n, Items kind = Items::Own) : n_(n) {
        QDir(dir_.path()).mkdir(QStringLiteral("work"));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir_.filePath(QStringLiteral("work")));
        form_ = std::make_unique<TForm1>(self_);
        QDir::setCurrent(previous);
        form_->resize(800, 600);
        form_->show();
        QFile file(form_->FilePath());
        file.open(QIODevice::WriteOnly);
        file.write(BoardBytes(n, kind));
    }
    ManyBoard(const ManyBoard&) = delete;
    ManyBoard& operator=(const ManyBoard&) = delete;

    int Count() const { return form_->ImageDataList()->Count(); }
    // Whether every window drag step moved the front item.
    bool Moved() const { return moved_; }
    TForm1& Form() { return *form_; }

    void Load() {
        form_->Button2Click(nullptr);
        Settle();
    }
    void Save() { form_->Button1Click(nullptr); }
    void DeleteAll() {
        form_->MenuDeleteAllClick(nullptr);
        Settle();
    }
    // Brings the back-most item to the front and sends it back again.
    void Restack() {
        TImage* item = form_->ImageDataList()->Items(0);
        form_->Panel1MouseMove(item, TShiftState(), 0, 0);
        form_->MenuMoveTopClick(nullptr);
        Settle();
        form_->MenuMoveLastClick(nullptr);
        Settle();
    }
    // Presses on the item in front and moves it three pixels one way and back.
    void DragStep() {
        TImage* item = form_->ImageDataList()->Items(n_ - 1);
        form_->Panel1MouseMove(item, TShiftState(), 0, 0);
        form_->Panel1MouseDown(item, TMouseButton::mbLeft, TShiftState(), 0, 0);
        form_->Panel1MouseMove(item, TShiftState(), 3, 0);
        Settle();
        form_->Panel1MouseMove(item, TShiftState(), -3, 0);
        Settle();
        form_->Panel1MouseUp(item, TMouseButton::mbLeft, TShiftState(), 0, 0);
    }

    // The same step as pointer events of the window system, at the front item's corner.
    void WindowDragStep() {
        QWindow* window = form_->windowHandle();
        const QPoint at = form_->Panel1->mapTo(form_.get(), QPoint(30, 1));
        QTest::mouseMove(window, at);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseMove(window, at + QPoint(3, 0));
        moved_ = moved_ && form_->ImageDataList()->Items(n_ - 1)->Left() == 33;
        QTest::mouseMove(window, at);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        Settle();
    }

    // Ctrl and the wheel a notch up and one down, or a middle drag three pixels one way and
    // back, in the middle of the board, each followed by its repaint.
    void ZoomStep() {
        for (const int delta : {120, -120}) {
            QWindow* window = form_->windowHandle();
            const QPointF at(form_->Panel1->mapTo(form_.get(), QPoint(400, 300)));
            QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window, &event);
            Settle();
        }
    }
    void PanStep(QPoint by = QPoint(3, 0)) {
        QWindow* window = form_->windowHandle();
        const QPoint at = form_->Panel1->mapTo(form_.get(), QPoint(400, 300));
        QTest::mousePress(window, Qt::MiddleButton, {}, at);
        QTest::mouseMove(window, at + by);
        Settle();
        if (by == QPoint(3, 0)) {
            QTest::mouseMove(window, at);
            Settle();
        }
        QTest::mouseRelease(window, Qt::MiddleButton, {}, at + by);
    }

private:
    static void Settle() { QCoreApplication::processEvents(); }

    QTemporaryDir dir_;
    TForm1* self_ = nullptr;
    std::unique_ptr<TForm1> form_;
    int n_;
    bool moved_ = true;
};

enum class Work {
    Load,
    LoadGif,
    Save,
    DeleteAll,
    Restack,
    DragStep,
    WindowDragStep,
    ZoomStep,
    PanStep,
    SaveGif,
    LoadStretched,
    SaveStretched
};

// What a piece of work is measured against: the board of baseItems, or for stretched
// pictures the same work on the board of as many one-pixel GIFs drawn at their own size.
int BaseItems(Work work, int n, int baseItems) {
    return work == Work::LoadStretched || work == Work::SaveStretched ? n : baseItems;
}
Work BaseWork(Work work) {
    switch (work) {
    case Work::LoadStretched:
        return Work::LoadGif;
    case Work::SaveStretched:
        return Work::SaveGif;
    default:
        return work;
    }
}

// Processor time in nanoseconds: the machine may be shared, and a busy neighbour stretches
// the wall clock much more than the work done.
class CpuClock {
public:
    void start() { start_ = Now(); }
    qint64 nsecsElapsed() const { return Now() - start_; }

private:
    static qint64 Now() {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    qint64 start_ = 0;
};

// Nanoseconds of one piece of work on a board of n items, per item where the work handles
// every item, the best of a few tries.
double CostOf(Work work, int n) {
    const bool stretched = work == Work::LoadStretched || work == Work::SaveStretched;
    const bool gif = work == Work::LoadGif || work == Work::SaveGif;
    ManyBoard board(n, stretched ? Items::StretchedGif : gif ? Items::Gif : Items::Own);
    if (work != Work::Load && work != Work::LoadGif && work != Work::LoadStretched) {
        board.Load();
    }
    const int tries = n >= 100000 ? 1 : 3;
    double best = 0;
    CpuClock clock;
    for (int t = 0; t < tries; ++t) {
        double ns = 0;
        switch (work) {
        case Work::Load:
        case Work::LoadGif:
        case Work::LoadStretched:
            clock.start();
            board.Load();
            ns = double(clock.nsecsElapsed()) / n;
            break;
        case Work::Save:
        case Work::SaveGif:
        case Work::SaveStretched:
            clock.start();
            board.Save();
            ns = double(clock.nsecsElapsed()) / n;
            break;
        case Work::DeleteAll:
            clock.start();
            board.DeleteAll();
            ns = double(clock.nsecsElapsed()) / n;
            board.Load();
            break;
        case Work::Restack:
            clock.start();
            for (int i = 0; i < kCommands; ++i) {
                board.Restack();
            }
            ns = double(clock.nsecsElapsed()) / kCommands;
            break;
        case Work::DragStep:
            clock.start();
            for (int i = 0; i < kCommands; ++i) {
                board.DragStep();
            }
            ns = double(clock.nsecsElapsed()) / kCommands;
            break;
        case Work::ZoomStep:
        case Work::PanStep:
            // In a view moved off the board's corner, where the items keep clear of the
            // bevel; the first steps make whatever the view's sizes need once.
            board.PanStep(QPoint(10, 20));
            work == Work::ZoomStep ? board.ZoomStep() : board.PanStep();
            clock.start();
            for (int i = 0; i < kCommands; ++i) {
                work == Work::ZoomStep ? board.ZoomStep() : board.PanStep();
            }
            ns = double(clock.nsecsElapsed()) / kCommands;
            break;
        case Work::WindowDragStep:
            clock.start();
            for (int i = 0; i < kCommands; ++i) {
                board.WindowDragStep();
            }
            ns = double(clock.nsecsElapsed()) / kCommands;
            if (!board.Moved()) {
                return -1;
            }
            break;
        }
        best = t == 0 ? ns : std::min(best, ns);
    }
    return best;
}

void Measure(benchmark::State& state, Work work, int baseItems = kBaseItems) {
    const int n = int(state.range(0));
    if (n > MaxItems()) {
        state.SkipWithError("larger than PICBOARD_BENCH_MAX_ITEMS");
        return;
    }
    double base = 0;
    double cost = 0;
    for (auto _ : state) {
        const int items = BaseItems(work, n, baseItems);
        base = CostOf(BaseWork(work), items);
        cost = n == items && BaseWork(work) == work ? base : CostOf(work, n);
    }
    if (base < 0 || cost < 0) {
        state.SkipWithError("the pointer events did not drag the item");
        return;
    }
    state.counters["ns_per_item"] = cost;
    state.counters["ratio"] = cost / base;
}

void BM_Load(benchmark::State& state) {
    Measure(state, Work::Load);
}
void BM_LoadGif(benchmark::State& state) {
    Measure(state, Work::LoadGif);
}
void BM_Save(benchmark::State& state) {
    Measure(state, Work::Save);
}
void BM_DeleteAll(benchmark::State& state) {
    Measure(state, Work::DeleteAll);
}
void BM_LoadStretchedGif(benchmark::State& state) {
    Measure(state, Work::LoadStretched);
}
void BM_SaveStretchedGif(benchmark::State& state) {
    Measure(state, Work::SaveStretched);
}
void BM_Restack(benchmark::State& state) {
    Measure(state, Work::Restack);
}
void BM_DragStep(benchmark::State& state) {
    Measure(state, Work::DragStep);
}
void BM_WindowDragStep(benchmark::State& state) {
    Measure(state, Work::WindowDragStep);
}
// A board of up to 10^3 items against one of 10, most of whose items are in view; a larger
// one, few of whose items are in view, against the board of 10^3.
constexpr int kFewItems = 10;
void BM_ZoomStep(benchmark::State& state) {
    Measure(state, Work::ZoomStep, state.range(0) <= kBaseItems ? kFewItems : kBaseItems);
}
void BM_PanStep(benchmark::State& state) {
    Measure(state, Work::PanStep, state.range(0) <= kBaseItems ? kFewItems : kBaseItems);
}

#define MANY_ITEMS(bm)                                                                             \
    BENCHMARK(bm)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(          \
        benchmark::kMillisecond)
MANY_ITEMS(BM_Load);
MANY_ITEMS(BM_LoadGif);
MANY_ITEMS(BM_Save);
MANY_ITEMS(BM_DeleteAll);
MANY_ITEMS(BM_LoadStretchedGif);
MANY_ITEMS(BM_SaveStretchedGif);
MANY_ITEMS(BM_Restack);
MANY_ITEMS(BM_DragStep);
MANY_ITEMS(BM_WindowDragStep);
#define VIEW_STEPS(bm)                                                                             \
    BENCHMARK(bm)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(                      \
        benchmark::kMillisecond)
VIEW_STEPS(BM_ZoomStep);
VIEW_STEPS(BM_PanStep);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareProcess();
    TApplication app(argc, argv);
    TPictureFormatTable::Instance().RegisterFileFormat(QString(), QStringLiteral("bench"),
                                                       &PixelGraphic::Class());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
