// Loading and first drawing a 12-megapixel JPEG and PNG through the picture classes,
// against the same decode done directly with libjpeg-turbo and libpng in the same run;
// the JPEG header-only load against its full decode; repeated draws against the first;
// the first paint of a board showing 20 such JPEGs against 20 decodes shared by the cores;
// the first paint of one of which only a corner is on the board against its full decode;
// the peak memory of drawing ten 16384 x 16384 JPEGs one after another against the pixel
// budget; the first paint of a board of 25 such JPEGs stretched to 200 x 150 against the
// same 25 decoded at 1/8 by libjpeg-turbo on every core, with its peak memory, and the same
// of a view zoomed out to show 25 such JPEGs at their own size; what the plan of bands and
// order gains on such boards. Each benchmark reports its "ratio" counter.
#include "boardview/BoardView.h"
#include "boardview/PanelSurfaceDecoder.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "codecs/HugePageImage.h"
#include "codecs/JpegDecoder.h"
#include "codecs/PixelLimit.h"
#include "controls/TApplication.h"
#include "graphics/PixelCache.h"
#include "graphics/TJPEGImage.h"
#include "graphics/TPngImage.h"
#include "support/CodecWriters.h"
#include "support/ProcessMemory.h"
#include "support/TaggedPictures.h"
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int PictureWidth = 4000;
constexpr int PictureHeight = 3000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Gradients with a little noise: compresses like a photograph rather than a flat area.
std::vector<unsigned char> RgbPixels() {
    std::vector<unsigned char> rgb(size_t(PictureWidth) * PictureHeight * 3);
    unsigned noise = 12345;
    size_t i = 0;
    for (int y = 0; y < PictureHeight; ++y) {
        for (int x = 0; x < PictureWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int((noise >> 16) & 15);
            rgb[i++] = static_cast<unsigned char>((x * 255 / PictureWidth + n) & 0xFF);
            rgb[i++] = static_cast<unsigned char>((y * 255 / PictureHeight + n) & 0xFF);
            rgb[i++] = static_cast<unsigned char>((((x / 40) ^ (y / 40)) * 16 + n) & 0xFF);
        }
    }
    return rgb;
}

[[noreturn]] void ThrowJpeg(j_common_ptr) {
    throw std::runtime_error("jpeg failed");
}

QByteArray EncodeJpeg(const std::vector<unsigned char>& rgb) {
    const size_t stride = size_t(PictureWidth) * 3;
    return CodecWriters::RgbJpegByRows(PictureWidth, PictureHeight, 90, [&](int y, uchar* row) {
        std::memcpy(row, rgb.data() + size_t(y) * stride, stride);
    });
}

void AppendPng(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<char*>(data), qsizetype(length));
}

void FlushNothing(png_structp) {}

QByteArray EncodePng(const std::vector<unsigned char>& rgb) {
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(PictureHeight);
    for (int y = 0; y < PictureHeight; ++y) {
        rows[size_t(y)] = const_cast<png_bytep>(rgb.data()) + size_t(y) * PictureWidth * 3;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png failed");
    }
    png_set_write_fn(png, &out, AppendPng, FlushNothing);
    png_set_IHDR(png, info, PictureWidth, PictureHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

const QByteArray& JpegFile() {
    static const QByteArray bytes = EncodeJpeg(RgbPixels());
    return bytes;
}

const QByteArray& PngFile() {
    static const QByteArray bytes = EncodePng(RgbPixels());
    return bytes;
}

// libjpeg-turbo decoding straight into the 32-bit rows at pixels.
void DecodeJpegInto(const QByteArray& bytes, unsigned char* pixels) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = ThrowJpeg;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const unsigned count = std::min(16u, cinfo.output_height - cinfo.output_scanline);
        for (unsigned i = 0; i < count; ++i) {
            rows[i] = pixels + (cinfo.output_scanline + i) * stride;
        }
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels);
}

// The baseline: libjpeg-turbo decoding into a fresh buffer of ordinary memory, not
// zero-filled, like a QImage's pixels.
void DecodeJpegDirectly(const QByteArray& bytes) {
    const auto pixels =
        std::make_unique_for_overwrite<unsigned char[]>(size_t(PictureWidth) * PictureHeight * 4);
    DecodeJpegInto(bytes, pixels.get());
}

// The same into a fresh buffer allocated as the program allocates large pictures.
void DecodeJpegIntoHugePages(const QByteArray& bytes) {
    QImage image = HugePageImage::Allocate(PictureWidth, PictureHeight, QImage::Format_RGB32);
    DecodeJpegInto(bytes, image.bits());
}

struct PngSource {
    const QByteArray* bytes;
    size_t position;
};

void ReadPng(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > size_t(source->bytes->size()) - source->position) {
        png_error(png, "short");
    }
    std::memcpy(out, source->bytes->constData() + source->position, length);
    source->position += length;
}

// The baseline: libpng decoding into 32-bit BGRX rows with libpng's own checks.
void DecodePngDirectly(const QByteArray& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{&bytes, 0};
    std::unique_ptr<unsigned char[]> pixels;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("png failed");
    }
    png_set_read_fn(png, &source, ReadPng);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    pixels = std::make_unique_for_overwrite<unsigned char[]>(stride * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = pixels.get() + y * stride;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.get());
}

// A window-sized canvas: drawing a whole picture onto it costs what a board item's first
// paint costs.
QImage& Canvas() {
    static QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);
    return canvas;
}

template <typename Picture> void LoadAndDraw(const QByteArray& bytes) {
    Picture picture;
    picture.LoadFromBytes(bytes);
    QPainter painter(&Canvas());
    picture.Draw(painter, QRect(0, 0, picture.Width(), picture.Height()));
}

// Times the picture class and the direct decode alternately, so both see the same machine
// state, and reports the class's time over the baseline's.
template <typename Picture>
void CompareWithDirectDecode(benchmark::State& state, const QByteArray& bytes,
                             void (*direct)(const QByteArray&)) {
    double classSeconds = 0;
    double directSeconds = 0;
    bool classFirst = false;
    for (auto _ : state) {
        classFirst = !classFirst;
        for (int turn = 0; turn < 2; ++turn) {
            const bool runClass = (turn == 0) == classFirst;
            const auto start = Clock::now();
            if (runClass) {
                LoadAndDraw<Picture>(bytes);
            } else {
                direct(bytes);
            }
            (runClass ? classSeconds : directSeconds) += Seconds(start, Clock::now());
        }
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = classSeconds / directSeconds;
    state.counters["class_ms"] = 1000 * classSeconds / n;
    state.counters["direct_ms"] = 1000 * directSeconds / n;
}

void BM_JpegLoadAndFirstDrawVsLibjpeg(benchmark::State& state) {
    CompareWithDirectDecode<TJPEGImage>(state, JpegFile(), DecodeJpegDirectly);
}

void BM_PngLoadAndFirstDrawVsLibpng(benchmark::State& state) {
    CompareWithDirectDecode<TPngImage>(state, PngFile(), DecodePngDirectly);
}

// Loading reads the header only: its cost against a full decode of the same file.
void BM_JpegHeaderLoadVsFullDecode(benchmark::State& state) {
    const QByteArray& bytes = JpegFile();
    constexpr int Loads = 50;
    double loadSeconds = 0;
    double decodeSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < Loads; ++i) {
            TJPEGImage picture;
            picture.LoadFromBytes(bytes);
            benchmark::DoNotOptimize(picture.Width());
        }
        loadSeconds += Seconds(start, Clock::now()) / Loads;
        start = Clock::now();
        DecodeJpegDirectly(bytes);
        decodeSeconds += Seconds(start, Clock::now());
    }
    state.counters["ratio"] = loadSeconds / decodeSeconds;
    state.counters["load_us"] = 1e6 * loadSeconds / double(state.iterations());
}

// A drawn picture keeps its decoded image: a later draw costs a copy onto the canvas,
// not another decode.
template <typename Picture>
void RepeatedDrawVsFirst(benchmark::State& state, const QByteArray& bytes) {
    Picture picture;
    auto start = Clock::now();
    picture.LoadFromBytes(bytes);
    QPainter painter(&Canvas());
    const QRect rect(0, 0, picture.Width(), picture.Height());
    picture.Draw(painter, rect);
    const double firstSeconds = Seconds(start, Clock::now());
    double repeatSeconds = 0;
    for (auto _ : state) {
        start = Clock::now();
        picture.Draw(painter, rect);
        repeatSeconds += Seconds(start, Clock::now());
    }
    state.counters["ratio"] = repeatSeconds / double(state.iterations()) / firstSeconds;
}

void BM_JpegRepeatedDrawVsFirst(benchmark::State& state) {
    RepeatedDrawVsFirst<TJPEGImage>(state, JpegFile());
}

void BM_PngRepeatedDrawVsFirst(benchmark::State& state) {
    RepeatedDrawVsFirst<TPngImage>(state, PngFile());
}

// The 12 MP JPEG tagged with the Adobe RGB profile (colord-data's copy) against the same
// file untagged: what the conversion to sRGB adds to the load and first draw. The pair
// is timed alternately, as above.
void BM_AdobeRgbJpegFirstDrawVsUntagged(benchmark::State& state) {
    QFile profile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
    if (!profile.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no Adobe RGB profile (colord-data)");
        return;
    }
    const QByteArray tagged = TaggedPictures::JpegWithIcc(JpegFile(), profile.readAll());
    double taggedSeconds = 0;
    double untaggedSeconds = 0;
    bool taggedFirst = false;
    for (auto _ : state) {
        taggedFirst = !taggedFirst;
        for (int turn = 0; turn < 2; ++turn) {
            const bool runTagged = (turn == 0) == taggedFirst;
            const auto start = Clock::now();
            LoadAndDraw<TJPEGImage>(runTagged ? tagged : JpegFile());
            (runTagged ? taggedSeconds : untaggedSeconds) += Seconds(start, Clock::now());
        }
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = taggedSeconds / untaggedSeconds;
    state.counters["tagged_ms"] = 1000 * taggedSeconds / n;
    state.counters["untagged_ms"] = 1000 * untaggedSeconds / n;
}

// A board of the given size; its items are made by the caller, as a loaded board's are.
struct Board {
    explicit Board(QSize size, QSize canvasSize = QSize()) {
        panel.resize(size);
        canvas = QImage(canvasSize.isValid() ? canvasSize : size, QImage::Format_RGB32);
    }
    TImage* Add(const QByteArray& jpeg, const QRect& place, bool stretch) {
        auto* item = new TImage(&panel);
        auto picture = std::make_unique<TJPEGImage>();
        // As a board file gives it: the header read, nothing decoded.
        QByteArray data(4, '\0');
        qToLittleEndian(qint32(jpeg.size()), data.data());
        picture->ReadData(data + jpeg);
        item->Picture().SetGraphic(std::move(picture));
        item->SetStretch(stretch);
        item->SetLeft(place.left());
        item->SetTop(place.top());
        item->SetWidth(place.width());
        item->SetHeight(place.height());
        return item;
    }
    void Paint() {
        QPainter painter(&canvas);
        panel.PaintBoard(painter, panel.rect());
    }
    TPanel panel;
    QImage canvas;
};

// Waits for the decodes that a paint left running in the background.
void WaitForBackground(const TPanel& panel) {
    for (QObject* child : panel.children()) {
        if (auto* item = qobject_cast<TImage*>(child)) {
            if (auto* jpeg = dynamic_cast<const TJPEGImage*>(item->Picture().Graphic())) {
                jpeg->WaitForDecode();
            }
        }
    }
}

// The first paint of a board area that shows 20 large JPEGs whole, at their own size in a
// grid, against one direct decode into ordinary memory times 20 shared by the cores. (Drawn scaled,
// each would also make its smooth scaled copy once, on the GUI thread.)
void BM_FirstPaintOfTwentyJpegsVsSharedDecodes(benchmark::State& state) {
    const QByteArray& jpeg = JpegFile();
    constexpr int Pictures = 20;
    const int cores = std::max(1, QThread::idealThreadCount());
    double paintSeconds = 0;
    double decodeSeconds = 0;
    double hugePageSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        DecodeJpegDirectly(jpeg);
        decodeSeconds += Seconds(start, Clock::now());
        start = Clock::now();
        DecodeJpegIntoHugePages(jpeg);
        hugePageSeconds += Seconds(start, Clock::now());
        Board board(QSize(5 * PictureWidth, 4 * PictureHeight), QSize(1280, 800));
        for (int i = 0; i < Pictures; ++i) {
            board.Add(
                jpeg,
                QRect((i % 5) * PictureWidth, (i / 5) * PictureHeight, PictureWidth, PictureHeight),
                false);
        }
        start = Clock::now();
        board.Paint();
        paintSeconds += Seconds(start, Clock::now());
    }
    const double n = double(state.iterations());
    const double shared = decodeSeconds / n * Pictures / cores;
    state.counters["ratio"] = paintSeconds / n / shared;
    // Against decodes into memory allocated as the program's own: what the sharing out
    // among the cores alone gives.
    state.counters["ratio_same_memory"] = paintSeconds / (hugePageSeconds * Pictures / cores);
    state.counters["paint_ms"] = 1000 * paintSeconds / n;
    state.counters["shared_decode_ms"] = 1000 * shared;
    state.counters["cores"] = cores;
}

// The first paint of a board of 224 x 182 showing the top-left corner of one 12 MP JPEG,
// against a direct full decode of it. The rest of the picture decodes in the background,
// which each round waits for outside the timing.
void BM_CornerFirstPaintVsFullDecode(benchmark::State& state) {
    const QByteArray& jpeg = JpegFile();
    double paintSeconds = 0;
    double decodeSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        DecodeJpegDirectly(jpeg);
        decodeSeconds += Seconds(start, Clock::now());
        Board board(QSize(224, 182));
        start = Clock::now();
        board.Add(jpeg, QRect(0, 0, PictureWidth, PictureHeight), false);
        board.Paint();
        paintSeconds += Seconds(start, Clock::now());
        WaitForBackground(board.panel);
    }
    state.counters["ratio"] = paintSeconds / decodeSeconds;
    state.counters["paint_ms"] = 1000 * paintSeconds / double(state.iterations());
}

// libjpeg-turbo decoding at 1/8 into a fresh buffer of ordinary memory.
void DecodeJpegEighthDirectly(const QByteArray& bytes) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = ThrowJpeg;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    const auto pixels =
        std::make_unique_for_overwrite<unsigned char[]>(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const unsigned count = std::min(16u, cinfo.output_height - cinfo.output_scanline);
        for (unsigned i = 0; i < count; ++i) {
            rows[i] = pixels.get() + (cinfo.output_scanline + i) * stride;
        }
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.get());
}

// count such decodes shared by one thread per core.
void DecodeEighthsOnEveryCore(const QByteArray& bytes, int count, int cores) {
    std::atomic<int> next = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < std::min(cores, count); ++i) {
        threads.emplace_back([&] {
            while (next.fetch_add(1) < count) {
                DecodeJpegEighthDirectly(bytes);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

constexpr int kEighthPictures = 25;

// The first paint of a 1000 x 750 board of kEighthPictures 12 MP JPEGs that place puts on
// it (returning the view it is painted through), as a loaded board holds them,
// against the same pictures decoded at 1/8 by libjpeg-turbo directly, one thread per core
// (target <= 1.3); and the growth of the peak memory from before the board was made through
// its paint, against the pictures' bytes + 64 MB (memory_ratio <= 1).
void MeasureFirstPaintVsEighthDecodes(benchmark::State& state,
                                      const std::function<BoardView(Board&)>& place) {
    const QByteArray& jpeg = JpegFile();
    constexpr qint64 Slack = qint64(64) << 20;
    const int cores = std::max(1, QThread::idealThreadCount());
    double paintSeconds = 0;
    double decodeSeconds = 0;
    double zoom = 1;
    qint64 growth = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        DecodeEighthsOnEveryCore(jpeg, kEighthPictures, cores);
        decodeSeconds += Seconds(start, Clock::now());
        const qint64 before = ProcessMemory::Resident();
        ProcessMemory::ResetPeak();
        {
            Board board(QSize(1000, 750));
            const BoardView view = place(board);
            zoom = view.Zoom();
            start = Clock::now();
            board.panel.SetView(view);
            board.Paint();
            paintSeconds += Seconds(start, Clock::now());
            growth = std::max(growth, ProcessMemory::Peak() - before);
        }
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = paintSeconds / decodeSeconds;
    state.counters["paint_ms"] = 1000 * paintSeconds / n;
    state.counters["eighth_decodes_ms"] = 1000 * decodeSeconds / n;
    state.counters["peak_growth_mb"] = double(growth) / (1 << 20);
    state.counters["memory_ratio"] = double(growth) / double(kEighthPictures * jpeg.size() + Slack);
    state.counters["one_over_zoom"] = 1 / zoom;
    state.counters["cores"] = cores;
}

// Each picture stretched to 200 x 150, filling the board.
void BM_FirstPaintOfStretchedJpegsVsEighthDecodes(benchmark::State& state) {
    MeasureFirstPaintVsEighthDecodes(state, [](Board& board) {
        for (int i = 0; i < kEighthPictures; ++i) {
            board.Add(JpegFile(), QRect((i % 5) * 200, (i / 5) * 150, 200, 150), true);
        }
        return BoardView();
    });
}

// Each picture at its own size in a grid, through the view that fits them all (a zoom of
// about 1/22).
void BM_FirstPaintOfZoomedOutJpegsVsEighthDecodes(benchmark::State& state) {
    MeasureFirstPaintVsEighthDecodes(state, [](Board& board) {
        constexpr int Gap = 300;
        for (int i = 0; i < kEighthPictures; ++i) {
            board.Add(JpegFile(),
                      QRect((i % 5) * (PictureWidth + Gap), (i / 5) * (PictureHeight + Gap),
                            PictureWidth, PictureHeight),
                      false);
        }
        return BoardView::Fitting(board.panel.ItemBounds(), board.panel.size(), 16);
    });
}

// The first paint of a board with the plan of bands and order, and with the decodes started
// whole in drawing order, in turn: the ratio is the time without the plan over the time with
// it, less 1 (the plan is kept where it gains at least 0.10). The board: 20 whole 12 MP
// JPEGs at their own size (pixels in huge pages), or (argument 1) 25 stretched to 200 x 150,
// decoded reduced, which the plan only orders.
void BM_BandPlanGain(benchmark::State& state) {
    const QByteArray& jpeg = JpegFile();
    const bool stretched = state.range(0) != 0;
    const int pictures = stretched ? 25 : 20;
    double planSeconds = 0;
    double wholeSeconds = 0;
    bool planFirst = false;
    for (auto _ : state) {
        planFirst = !planFirst;
        for (int turn = 0; turn < 2; ++turn) {
            const bool plan = (turn == 0) == planFirst;
            PanelSurfaceDecoder::SetBandPlan(plan);
            const QSize item = stretched ? QSize(200, 150) : QSize(PictureWidth, PictureHeight);
            Board board(QSize(5 * item.width(), 5 * item.height()), QSize(1280, 800));
            for (int i = 0; i < pictures; ++i) {
                board.Add(jpeg,
                          QRect(QPoint((i % 5) * item.width(), (i / 5) * item.height()), item),
                          stretched);
            }
            const auto start = Clock::now();
            board.Paint();
            (plan ? planSeconds : wholeSeconds) += Seconds(start, Clock::now());
        }
    }
    PanelSurfaceDecoder::SetBandPlan(true);
    const double n = double(state.iterations());
    state.counters["ratio"] = wholeSeconds / planSeconds - 1;
    state.counters["plan_ms"] = 1000 * planSeconds / n;
    state.counters["whole_ms"] = 1000 * wholeSeconds / n;
}

// A 16384 x 16384 JPEG of few bytes: a smooth gradient.
QByteArray LargestJpeg() {
    constexpr int Side = 16384;
    return CodecWriters::RgbJpegByRows(Side, Side, 50, [](int y, uchar* row) {
        for (int x = 0; x < Side; ++x) {
            row[size_t(x) * 3] = static_cast<unsigned char>(x >> 6);
            row[size_t(x) * 3 + 1] = static_cast<unsigned char>(y >> 6);
            row[size_t(x) * 3 + 2] = 128;
        }
    });
}

// Ten 16384 x 16384 JPEGs (1 GiB of pixels each) on one board, each drawn in turn stretched
// to the argument's side: the growth of the peak memory over the pixel budget (ratio <= 1
// holds the bound of the budget plus 64 MB; the pictures' bytes are counted as the file's).
// At 9000 each is decoded whole; at 256 each is decoded at 1/8.
void BM_TenLargestJpegsPeakMemoryVsBudget(benchmark::State& state) {
    const QByteArray jpeg = LargestJpeg();
    const qint64 budget = PixelCache::Instance().Budget();
    constexpr qint64 Slack = qint64(64) << 20;
    double ratio = 0;
    qint64 growth = 0;
    for (auto _ : state) {
        Board board(QSize(256, 256));
        std::vector<TImage*> items;
        for (int i = 0; i < 10; ++i) {
            const int side = static_cast<int>(state.range(0));
            TImage* item = board.Add(jpeg, QRect(0, 0, side, side), true);
            item->SetVisible(false);
            items.push_back(item);
        }
        const qint64 before = ProcessMemory::Resident();
        ProcessMemory::ResetPeak();
        for (TImage* item : items) {
            item->SetVisible(true);
            board.Paint();
            item->SetVisible(false);
        }
        growth = ProcessMemory::Peak() - before;
        ratio = double(growth) / double(budget + Slack + 10 * jpeg.size());
    }
    state.counters["ratio"] = ratio;
    state.counters["peak_growth_mb"] = double(growth) / (1 << 20);
    state.counters["budget_mb"] = double(budget) / (1 << 20);
}

// A JPEG header of 16384 x 16384 and scan data for a few blocks: what a board file of
// pictures checked by their header alone may hold. It decodes grey past its data.
QByteArray LargestJpegHeader() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(200, 60, 30));
    QByteArray jpeg = CodecWriters::Jpeg(image, 90);
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    qToBigEndian(quint16(16384), jpeg.data() + sof + 5);
    qToBigEndian(quint16(16384), jpeg.data() + sof + 7);
    return jpeg;
}

// 1000 such headers one pixel apart, on a board of 1280 x 800 that shows the corners of
// them all: the growth of the peak memory through the first paint, the decodes it leaves
// in the background and a second paint, against the pixel budget + the pictures' bytes +
// 64 MB (ratio <= 1 holds the bound).
void BM_ThousandLargestJpegHeadersPeakMemoryVsBudget(benchmark::State& state) {
    const QByteArray jpeg = LargestJpegHeader();
    constexpr int Pictures = 1000;
    const qint64 budget = PixelCache::Instance().Budget();
    constexpr qint64 Slack = qint64(64) << 20;
    double ratio = 0;
    qint64 growth = 0;
    for (auto _ : state) {
        const qint64 before = ProcessMemory::Resident();
        ProcessMemory::ResetPeak();
        {
            Board board(QSize(1280, 800));
            for (int i = 0; i < Pictures; ++i) {
                board.Add(jpeg, QRect(i, i, 16384, 16384), false);
            }
            board.Paint();
            WaitForBackground(board.panel);
            board.Paint();
            WaitForBackground(board.panel);
        }
        growth = ProcessMemory::Peak() - before;
        ratio = double(growth) / double(budget + Slack + Pictures * jpeg.size());
    }
    state.counters["ratio"] = ratio;
    state.counters["peak_growth_mb"] = double(growth) / (1 << 20);
    state.counters["budget_mb"] = double(budget) / (1 << 20);
}

// A progressive 8192 x 8192 greyscale JPEG of 600 empty scans (6 KB), against a genuine
// progressive picture of that size (libjpeg's usual six scans over a photograph-like
// gradient with noise): the scans past the bound of passes are refused before they are
// made, so the crafted file costs no more than the genuine one (ratio <= 1).
void BM_ScanBombDecodeVsGenuineProgressive(benchmark::State& state) {
    constexpr int Side = 8192;
    const QByteArray bomb = CodecWriters::ProgressiveJpegOfEmptyScans(Side, Side, 1, 600);
    QImage photo(Side, Side, QImage::Format_Grayscale8);
    unsigned noise = 12345;
    for (int y = 0; y < Side; ++y) {
        uchar* row = photo.scanLine(y);
        for (int x = 0; x < Side; ++x) {
            noise = noise * 1103515245u + 12345u;
            row[x] = uchar((x + y) * 255 / (2 * Side) + int((noise >> 16) & 31));
        }
    }
    const QByteArray genuine = CodecWriters::Jpeg(photo, 90, true);
    photo = QImage();
    const auto bombHeader = JpegDecoder::ReadHeader(bomb, {PixelLimit::kMaxPixels});
    const auto genuineHeader = JpegDecoder::ReadHeader(genuine, {PixelLimit::kMaxPixels});
    double bombSeconds = 0;
    double genuineSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(JpegDecoder::Decode(bomb, bombHeader));
        bombSeconds += Seconds(start, Clock::now());
        start = Clock::now();
        benchmark::DoNotOptimize(JpegDecoder::Decode(genuine, genuineHeader));
        genuineSeconds += Seconds(start, Clock::now());
    }
    state.counters["ratio"] = bombSeconds / genuineSeconds;
    state.counters["bomb_ms"] = 1000 * bombSeconds / double(state.iterations());
    state.counters["genuine_ms"] = 1000 * genuineSeconds / double(state.iterations());
}

} // namespace

BENCHMARK(BM_JpegLoadAndFirstDrawVsLibjpeg)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PngLoadAndFirstDrawVsLibpng)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_JpegHeaderLoadVsFullDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdobeRgbJpegFirstDrawVsUntagged)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_JpegRepeatedDrawVsFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngRepeatedDrawVsFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstPaintOfTwentyJpegsVsSharedDecodes)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FirstPaintOfStretchedJpegsVsEighthDecodes)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_FirstPaintOfZoomedOutJpegsVsEighthDecodes)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_BandPlanGain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_CornerFirstPaintVsFullDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TenLargestJpegsPeakMemoryVsBudget)
    ->Arg(9000)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ThousandLargestJpegHeadersPeakMemoryVsBudget)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ScanBombDecodeVsGenuineProgressive)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
