// One drag step of a picture item (the pointer handler moving it, and the repaint that
// follows) on a board that also holds 1,000 other items the dragged one never overlaps,
// against the same step on a board with no other item. Moving an item repaints only its
// old and new places, so the other items cost next to nothing. And a drag step over 50
// overlapping PNG and JPEG pictures, which draws each from the image decoded once. And a drag
// step of a scaled 12-megapixel photo among 1,000 other scaled photos, which draws from the
// scaled copies made once, against the same step alone; with the memory those copies hold.
#include "base/TList.h"
#include "boardview/ScaledPicture.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TApplication.h"
#include "form/TForm1.h"
#include "graphics/TGraphic.h"
#include "graphics/TJPEGImage.h"
#include "graphics/TPngImage.h"
#include "support/FakeGraphic.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bytes of a picture file of a colour gradient, in a format Qt writes.
QByteArray PictureBytes(int width, int height, const char* format, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 5 + seed) % 256, seed % 256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 120;

// The picture of a board item: alternately a PNG and a JPEG.
std::unique_ptr<TGraphic> Picture(int index) {
    std::unique_ptr<TGraphic> graphic;
    if (index % 2 == 0) {
        graphic = std::make_unique<TPngImage>();
    } else {
        graphic = std::make_unique<TJPEGImage>();
    }
    graphic->LoadFromBytes(
        PictureBytes(kPictureWidth, kPictureHeight, index % 2 == 0 ? "PNG" : "JPEG", index));
    return graphic;
}

bool Decoded(const TGraphic* graphic) {
    if (const auto* png = dynamic_cast<const TPngImage*>(graphic)) {
        return png->Decoded();
    }
    return static_cast<const TJPEGImage*>(graphic)->Decoded();
}

// A 12-megapixel photo, as a PNG or a JPEG; each copy decodes what it draws.
const TGraphic& Photo(bool jpeg) {
    static const std::unique_ptr<TGraphic> png = [] {
        auto picture = std::make_unique<TPngImage>();
        picture->LoadFromBytes(PictureBytes(4000, 3000, "PNG", 3));
        return picture;
    }();
    static const std::unique_ptr<TGraphic> photo = [] {
        auto picture = std::make_unique<TJPEGImage>();
        picture->LoadFromBytes(PictureBytes(4000, 3000, "JPEG", 3));
        return picture;
    }();
    return jpeg ? *photo : *png;
}

// A shown main window with `others` small items in rows along the board's top, `pictures`
// overlapping pictures under the place of the dragged item, and the dragged item, held by a
// left press, ready to be dragged sideways. With a photo, the others are that photo scaled
// to 100 x 75 in overlapping rows right of the dragged item, and the dragged item is the
// photo scaled to side x 3/4 side.
class DragBoard {
public:
    DragBoard(int others, int side, int pictures = 0, const TGraphic* photo = nullptr) {
        TForm1* self = nullptr;
        form_ = std::make_unique<TForm1>(self);
        form_->resize(800, 600);
        for (int i = 0; i < others; ++i) {
            if (photo != nullptr) {
                AddScaled(440 + (i % 20) * 13, 4 + (i / 20) * 10, QSize(100, 75), *photo);
            } else {
                AddItem(4 + (i % 100) * 7, 4 + (i / 100) * 7, SolidPicture(5, Qt::blue));
            }
        }
        for (int i = 0; i < pictures; ++i) {
            pictures_.append(AddItem(80 + i, 180 + i, Picture(i)));
        }
        if (photo != nullptr) {
            dragged_ = AddScaled(100, 200, QSize(side, side * 3 / 4), *photo);
        } else {
            dragged_ = AddItem(100, 200, SolidPicture(side, Qt::red));
        }
        form_->show();
        Settle();
        Send(QEvent::MouseButtonPress, QPoint(30, 30), Qt::LeftButton);
    }
    ~DragBoard() { Send(QEvent::MouseButtonRelease, QPoint(30, 30), Qt::NoButton); }

    // Moves the pointer 3 pixels right or back, and lets the board repaint.
    void Step() {
        forward_ = !forward_;
        Send(QEvent::MouseMove, QPoint(forward_ ? 33 : 27, 30), Qt::LeftButton);
        Settle();
    }

    // Whether every picture under the dragged item holds its decoded image.
    bool PicturesDecoded() const {
        for (const TImage* picture : pictures_) {
            if (!Decoded(picture->Picture().Graphic())) {
                return false;
            }
        }
        return !pictures_.isEmpty();
    }

    // The bytes the scaled copies of every item hold, and the bytes of the pixels drawn
    // from them (4 a pixel of each shown box).
    qint64 ScaledCopyBytes() const {
        qint64 bytes = 0;
        const TList<TImage>& list = *form_->ImageDataList();
        for (int i = 0; i < list.Count(); ++i) {
            bytes += list[i]->ScaledCopyBytes();
        }
        return bytes;
    }
    qint64 DrawnBytes() const {
        qint64 bytes = 0;
        const TList<TImage>& list = *form_->ImageDataList();
        for (int i = 0; i < list.Count(); ++i) {
            if (list[i]->ScaledCopyBytes() > 0) {
                bytes += qint64(list[i]->Width()) * list[i]->Height() * 4;
            }
        }
        return bytes;
    }

private:
    TImage* AddScaled(int left, int top, QSize box, const TGraphic& photo) {
        TImage* image = AddItem(left, top, photo.Clone());
        image->SetAutoSize(false);
        image->SetStretch(true);
        image->SetWidth(box.width());
        image->SetHeight(box.height());
        return image;
    }

    static std::unique_ptr<TGraphic> SolidPicture(int side, QColor color) {
        return std::make_unique<FakeGraphic>(
            FakeGraphic::Options{.className = QStringLiteral("TBitmap"),
                                 .content = FakeGraphic::Content::kAnyBytes,
                                 .size = {side, side},
                                 .colour = color});
    }

    TImage* AddItem(int left, int top, std::unique_ptr<TGraphic> graphic) {
        using namespace std::placeholders;
        auto* image = new TImage(nullptr);
        image->SetLeft(left);
        image->SetTop(top);
        image->SetParent(form_->Panel1);
        image->SetTransparent(true);
        image->SetAutoSize(true);
        TForm1* form = form_.get();
        image->OnMouseDown = std::bind(&TForm1::Panel1MouseDown, form, _1, _2, _3, _4, _5);
        image->OnMouseMove = std::bind(&TForm1::Panel1MouseMove, form, _1, _2, _3, _4);
        image->OnMouseUp = std::bind(&TForm1::Panel1MouseUp, form, _1, _2, _3, _4, _5);
        form->ImageDataList()->Add(image);
        image->Picture().SetGraphic(std::move(graphic));
        return image;
    }

    // A pointer event at a point of the dragged item's own, as the grab delivers it.
    void Send(QEvent::Type type, QPoint inItem, Qt::MouseButtons buttons) {
        const QPointF local = inItem;
        const QPointF global = dragged_->mapToGlobal(local);
        QMouseEvent event(type, local, dragged_->mapTo(form_.get(), local), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(dragged_, &event);
    }

    static void Settle() { QCoreApplication::processEvents(); }

    std::unique_ptr<TForm1> form_;
    QList<TImage*> pictures_;
    TImage* dragged_ = nullptr;
    bool forward_ = false;
};

void BM_DragStep(benchmark::State& state) {
    DragBoard board(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FakeGraphic::drawCount = 0;
    for (auto _ : state) {
        board.Step();
    }
    // Only the dragged picture is drawn again; the others lie outside what changed.
    const double drawnPerStep = double(FakeGraphic::drawCount) / double(state.iterations());
    state.counters["pictures_drawn_per_step"] = drawnPerStep;
    if (drawnPerStep > 1.0) {
        state.SkipWithError("a drag step repainted pictures it did not move");
    }
}
BENCHMARK(BM_DragStep)->Args({0, 60})->Args({1000, 60})->Args({0, 320})->Args({1000, 320});

// Both boards stepped in turn, so that both see the same machine load; fails above 1.2.
void BM_DragStepRatio(benchmark::State& state) {
    DragBoard alone(0, static_cast<int>(state.range(0)));
    DragBoard crowded(1000, static_cast<int>(state.range(0)));
    qint64 aloneNs = 0;
    qint64 crowdedNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            clock.start();
            alone.Step();
            aloneNs += clock.nsecsElapsed();
            clock.start();
            crowded.Step();
            crowdedNs += clock.nsecsElapsed();
        }
    }
    const double ratio = double(crowdedNs) / double(qMax<qint64>(1, aloneNs));
    state.counters["ratio"] = ratio;
    if (ratio > 1.2) {
        static std::string message;
        message = "a drag step among 1,000 items costs " + std::to_string(ratio) +
                  " times the step alone, more than 1.2";
        state.SkipWithError(message.c_str());
    }
}
BENCHMARK(BM_DragStepRatio)->Arg(60)->Arg(320)->Iterations(50);

// Decoding the 50 pictures once, against one drag step over all of them: a step that
// decoded them again would cost at least as much.
void BM_DragOverPictures(benchmark::State& state) {
    constexpr int kPictures = 50;
    std::vector<std::unique_ptr<TGraphic>> fresh;
    for (int i = 0; i < kPictures; ++i) {
        fresh.push_back(Picture(i));
    }
    QImage canvas(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    QElapsedTimer clock;
    clock.start();
    for (const auto& graphic : fresh) {
        QPainter painter(&canvas);
        graphic->Draw(painter, canvas.rect());
    }
    const qint64 decodeNs = clock.nsecsElapsed();
    DragBoard board(0, 60, kPictures);
    if (!board.PicturesDecoded()) {
        state.SkipWithError("the shown pictures hold no decoded image");
        return;
    }
    qint64 stepsNs = 0;
    for (auto _ : state) {
        clock.start();
        board.Step();
        stepsNs += clock.nsecsElapsed();
    }
    const double stepNs = double(stepsNs) / double(qMax<qint64>(1, state.iterations()));
    state.counters["step_per_decode"] = stepNs / double(qMax<qint64>(1, decodeNs));
    if (!board.PicturesDecoded() || stepNs >= double(decodeNs)) {
        state.SkipWithError("a drag step over the pictures decoded them again");
    }
}
BENCHMARK(BM_DragOverPictures);

qint64 Median(std::vector<qint64> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A scaled photo dragged among 1,000 scaled photos (PNGs drawn from reduced copies, or JPEGs
// decoded reduced), against the same drag alone, both boards stepped in turn; fails above 1.2, when
// a step makes any scaled copy anew, or when the copies of the 1,000 photos hold 64 MB or more.
void BM_DragAmongScaledPhotos(benchmark::State& state) {
    const TGraphic& photo = Photo(state.range(1) != 0);
    const int side = static_cast<int>(state.range(0));
    DragBoard alone(0, side, 0, &photo);
    DragBoard crowded(1000, side, 0, &photo);
    const qint64 copiesBefore = ScaledPicture::CopiesMade();
    // Medians of the single steps, so that a burst of other work on the machine during a
    // few steps does not decide the ratio.
    std::vector<qint64> aloneNs;
    std::vector<qint64> crowdedNs;
    QElapsedTimer clock;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            clock.start();
            alone.Step();
            aloneNs.push_back(clock.nsecsElapsed());
            clock.start();
            crowded.Step();
            crowdedNs.push_back(clock.nsecsElapsed());
        }
    }
    const double ratio = double(Median(crowdedNs)) / double(qMax<qint64>(1, Median(aloneNs)));
    const double megabyte = 1024.0 * 1024.0;
    const double copiesMb = double(crowded.ScaledCopyBytes()) / megabyte;
    state.counters["ratio"] = ratio;
    state.counters["scaled_copies_mb"] = copiesMb;
    state.counters["beyond_drawn_mb"] =
        double(crowded.ScaledCopyBytes() - crowded.DrawnBytes()) / megabyte;
    state.counters["copies_made_in_steps"] = double(ScaledPicture::CopiesMade() - copiesBefore);
    static std::string message;
    if (ratio > 1.2) {
        message = "a drag step among 1,000 scaled photos costs " + std::to_string(ratio) +
                  " times the step alone, more than 1.2";
        state.SkipWithError(message.c_str());
    } else if (ScaledPicture::CopiesMade() != copiesBefore) {
        state.SkipWithError("a drag step made scaled copies anew");
    } else if (copiesMb >= 64.0) {
        message = "the scaled copies of 1,000 photos hold " + std::to_string(copiesMb) + " MB";
        state.SkipWithError(message.c_str());
    }
}
BENCHMARK(BM_DragAmongScaledPhotos)
    ->Args({60, 0})
    ->Args({320, 0})
    ->Args({60, 1})
    ->Args({320, 1})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
