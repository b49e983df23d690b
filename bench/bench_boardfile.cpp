// Saving and loading a board of many large pictures, against plain file writes and reads
// of the same bytes in the same run. The ratios are reported as counters. The boards are
// one of stored-bytes pictures and one of real JPEG and PNG pictures; the latter also has
// its peak memory while loading measured in a fresh process. A board of PNG pictures alone
// is loaded against the same load done one record at a time on one thread, and a board of
// one record of ten million small values against a plain read, with the window's answers.
// PICBOARD_BENCH_PICTURES sets the real board's number of pictures (200 unless set).
#include "app/StartUp.h"
#include "base/TList.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TApplication.h"
#include "form/TForm1.h"
#include "graphics/TJPEGImage.h"
#include "graphics/TPictureFormatTable.h"
#include "graphics/TPngImage.h"
#include "persistence/ComponentStream.h"
#include "persistence/RecordReadAhead.h"
#include "streams/TFileStream.h"
#include "streams/TMemoryStream.h"
#include "streams/TStream.h"
#include "support/FakeGraphic.h"
#include "support/ProcessMemory.h"
#include "support/ReadRecord.h"
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <jpeglib.h>
#include <malloc.h>
#include <unistd.h>

namespace {

// A picture that stores its data bytes as they are, as JPEG and PNG pictures do.
const FakeGraphic::Options kStoredBytes = {.className = QStringLiteral("TBenchPicture"),
                                           .content = FakeGraphic::Content::kAnyBytes,
                                           .size = {640, 480}};

double SecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A board file of the given pictures, and the size of each record.
QByteArray BoardBytes(int pictures, qsizetype bytesEach, std::vector<qsizetype>& records) {
    TMemoryStream stream;
    for (int i = 0; i < pictures; ++i) {
        TImage item;
        item.SetTransparent(true);
        item.SetAutoSize(true);
        auto graphic = std::make_unique<FakeGraphic>(kStoredBytes);
        graphic->ReadData(QByteArray(bytesEach, char('a' + i % 26)));
        item.Picture().SetGraphic(std::move(graphic));
        item.move(i, i);
        const qint64 start = stream.Position();
        ComponentStream::WriteComponent(stream, item);
        records.push_back(qsizetype(stream.Position() - start));
    }
    return stream.Bytes();
}

// The baseline save: one plain write per record into a new file, flushed to disk as the
// save does (unless told not to), then renamed into place.
void PlainWrite(const QString& path, const QByteArray& bytes, const std::vector<qsizetype>& records,
                bool flush = true) {
    const QByteArray newPath = (path + QStringLiteral(".new")).toLocal8Bit();
    const int fd = ::open(newPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    qsizetype offset = 0;
    for (const qsizetype size : records) {
        benchmark::DoNotOptimize(::write(fd, bytes.constData() + offset, size_t(size)));
        offset += size;
    }
    if (flush) {
        ::fsync(fd);
    }
    ::close(fd);
    ::rename(newPath.constData(), path.toLocal8Bit().constData());
}

// The baseline load: the file's bytes read record by record into buffers of their own,
// plus a look at each picture's header.
qint64 PlainRead(const QString& path, const std::vector<qsizetype>& records) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    qint64 checksum = 0;
    std::vector<QByteArray> buffers;
    for (const qsizetype size : records) {
        QByteArray buffer(size, Qt::Uninitialized);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), size_t(size)));
        checksum += buffer.at(size / 2);
        buffers.push_back(std::move(buffer));
    }
    ::close(fd);
    return checksum;
}

class Board {
public:
    Board(int pictures, qsizetype bytesEach) {
        QDir(dir_.path()).mkdir(QStringLiteral("work"));
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.filePath(QStringLiteral("work")));
        new TForm1(form_);
        QDir::setCurrent(previous_);
        bytes_ = BoardBytes(pictures, bytesEach, records_);
        QFile file(form_->FilePath());
        file.open(QIODevice::WriteOnly);
        file.write(bytes_);
        file.close();
        form_->Button2Click(nullptr);
    }
    ~Board() { delete form_; }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    TForm1& Form() { return *form_; }
    const QByteArray& Bytes() const { return bytes_; }
    const std::vector<qsizetype>& Records() const { return records_; }
    QString BaselinePath() const { return dir_.filePath(QStringLiteral("plain.dat")); }

private:
    QTemporaryDir dir_;
    QString previous_;
    TForm1* form_ = nullptr;
    QByteArray bytes_;
    std::vector<qsizetype> records_;
};

void BM_SaveBoard(benchmark::State& state) {
    Board board(int(state.range(0)), qsizetype(state.range(1)));
    double saving = 0;
    double plain = 0;
    double unflushed = 0;
    for (auto _ : state) {
        saving += SecondsOf([&] { board.Form().Button1Click(nullptr); });
        plain +=
            SecondsOf([&] { PlainWrite(board.BaselinePath(), board.Bytes(), board.Records()); });
        unflushed += SecondsOf(
            [&] { PlainWrite(board.BaselinePath(), board.Bytes(), board.Records(), false); });
    }
    state.counters["save_vs_plain_write"] = saving / plain;
    // The price of the flush that keeps a crash during a save from losing the former board.
    state.counters["save_vs_unflushed_write"] = saving / unflushed;
    state.counters["MB"] = double(board.Bytes().size()) / 1e6;
}

void BM_LoadBoard(benchmark::State& state) {
    Board board(int(state.range(0)), qsizetype(state.range(1)));
    double loading = 0;
    double plain = 0;
    for (auto _ : state) {
        // Both sides start with the memory of the former round freed.
        board.Form().MenuDeleteAllClick(nullptr);
        loading += SecondsOf([&] { board.Form().Button2Click(nullptr); });
        board.Form().MenuDeleteAllClick(nullptr);
        plain += SecondsOf(
            [&] { benchmark::DoNotOptimize(PlainRead(board.Form().FilePath(), board.Records())); });
    }
    state.counters["load_vs_plain_read"] = loading / plain;
    state.counters["MB"] = double(board.Bytes().size()) / 1e6;
}

// A board of real pictures: JPEG and PNG, 2 to 12 megapixels, taken in turn from twelve
// pictures made once (each item holds a copy of one of them, sharing its bytes).

int RealPictureCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("PICBOARD_BENCH_PICTURES", &ok);
    return ok && count > 0 ? count : 200;
}

// A photo-like picture of about the given megapixels (4:3): colour gradients and stripes
// with noise, so that neither codec squeezes it to nothing; each seed gives another one.
QImage NoisyPicture(double megapixels, quint32 seed, int noise) {
    const int width = int(std::sqrt(megapixels * 1e6 * 4 / 3));
    const int height = int(megapixels * 1e6 / width);
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int n = int(state % unsigned(2 * noise + 1)) - noise;
            row[x] = qRgb(qBound(0, x * 255 / width + n, 255), qBound(0, y * 255 / height + n, 255),
                          qBound(0, int((x / 4 + y / 3 + seed * 40) % 256) + n, 255));
        }
    }
    return image;
}

QByteArray Encoded(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // For PNG the quality picks zlib's level: 80 is level 1, the fastest.
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// The twelve pictures, JPEG and PNG in turn, decoded as a load would read them.
const std::vector<std::unique_ptr<TGraphic>>& SourcePictures() {
    static const std::vector<std::unique_ptr<TGraphic>> pictures = [] {
        std::vector<std::unique_ptr<TGraphic>> made;
        quint32 seed = 1;
        for (const double megapixels : {2.0, 4.0, 6.0, 8.0, 10.0, 12.0}) {
            for (const bool png : {false, true}) {
                const QImage image = NoisyPicture(megapixels, seed++, png ? 1 : 4);
                const TGraphicClass& graphicClass = png ? TPngImage::Class() : TJPEGImage::Class();
                auto graphic = graphicClass.create();
                graphic->LoadFromBytes(Encoded(image, png ? "PNG" : "JPEG", png ? 80 : 85));
                made.push_back(std::move(graphic));
            }
        }
        return made;
    }();
    return pictures;
}

// The size a picture block's header tells, read as a viewer reading nothing more would:
// the PNG header chunk, or the JPEG decoder's header read.
QSize PictureHeaderSize(const char* data, qsizetype size) {
    const QByteArrayView start(data, std::min<qsizetype>(size, 512));
    const qsizetype png = start.indexOf(QByteArrayView("\x89PNG\r\n\x1a\n", 8));
    if (png >= 0 && size - png >= 24) {
        return {int(qFromBigEndian<quint32>(data + png + 16)),
                int(qFromBigEndian<quint32>(data + png + 20))};
    }
    const qsizetype jpeg = start.indexOf(QByteArrayView("\xFF\xD8\xFF", 3));
    if (jpeg < 0) {
        return {};
    }
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data + jpeg),
                 static_cast<unsigned long>(size - jpeg));
    jpeg_read_header(&info, TRUE);
    const QSize result(int(info.image_width), int(info.image_height));
    jpeg_destroy_decompress(&info);
    return result;
}

// The baseline load of real pictures: each record read into a buffer of its own, which
// is kept as the load keeps the picture bytes, and its picture's header read.
qint64 PlainReadWithHeaders(const QString& path, const std::vector<qsizetype>& records,
                            std::vector<QByteArray>& buffers) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    qint64 pixels = 0;
    for (const qsizetype size : records) {
        QByteArray buffer(size, Qt::Uninitialized);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), size_t(size)));
        const QSize header = PictureHeaderSize(buffer.constData(), size);
        pixels += qint64(header.width()) * header.height();
        buffers.push_back(std::move(buffer));
    }
    ::close(fd);
    return pixels;
}

// Which of the twelve pictures a board takes: all in turn, the JPEG or the PNG ones alone.
enum class Kinds { Mixed = 0, JpegOnly = 1, PngOnly = 2 };

size_t SourceOf(int item, Kinds kinds, size_t sources) {
    switch (kinds) {
    case Kinds::JpegOnly:
        return size_t(item) * 2 % sources;
    case Kinds::PngOnly:
        return (size_t(item) * 2 + 1) % sources;
    case Kinds::Mixed:
        break;
    }
    return size_t(item) % sources;
}

class RealBoard {
public:
    RealBoard(int pictures, Kinds kinds) {
        QDir(dir_.path()).mkdir(QStringLiteral("work"));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir_.filePath(QStringLiteral("work")));
        new TForm1(form_);
        QDir::setCurrent(previous);
        const auto& sources = SourcePictures();
        TMemoryStream stream;
        for (int i = 0; i < pictures; ++i) {
            auto* item = new TImage(nullptr);
            item->SetLeft(i * 3);
            item->SetTop(i * 2);
            item->SetParent(form_->Panel1);
            item->SetTransparent(true);
            item->SetAutoSize(true);
            form_->ImageDataList()->Add(item);
            const size_t source = SourceOf(i, kinds, sources.size());
            item->Picture().SetGraphic(sources[source]->Clone());
            const qint64 start = stream.Position();
            ComponentStream::WriteComponent(stream, *item);
            records_.push_back(qsizetype(stream.Position() - start));
        }
        bytes_ = stream.Bytes();
        QFile file(form_->FilePath());
        file.open(QIODevice::WriteOnly);
        file.write(bytes_);
    }
    ~RealBoard() { delete form_; }
    RealBoard(const RealBoard&) = delete;
    RealBoard& operator=(const RealBoard&) = delete;

    TForm1& Form() { return *form_; }
    const QByteArray& Bytes() const { return bytes_; }
    const std::vector<qsizetype>& Records() const { return records_; }
    QString Folder() const { return dir_.path(); }
    QString BaselinePath() const { return dir_.filePath(QStringLiteral("plain.dat")); }

private:
    QTemporaryDir dir_;
    TForm1* form_ = nullptr;
    QByteArray bytes_;
    std::vector<qsizetype> records_;
};

void BM_SaveRealBoard(benchmark::State& state) {
    RealBoard board(int(state.range(0)), Kinds::Mixed);
    // One untimed round first, so that neither side pays for the writing of the board.
    board.Form().Button1Click(nullptr);
    PlainWrite(board.BaselinePath(), board.Bytes(), board.Records());
    double saving = 0;
    double plain = 0;
    std::vector<double> ratios;
    bool saveFirst = true;
    for (auto _ : state) {
        // The order alternates, so that the state the disk cache is left in by one side
        // falls on both alike.
        const auto save = [&] { return SecondsOf([&] { board.Form().Button1Click(nullptr); }); };
        const auto write = [&] {
            return SecondsOf(
                [&] { PlainWrite(board.BaselinePath(), board.Bytes(), board.Records()); });
        };
        const double first = saveFirst ? save() : write();
        const double second = saveFirst ? write() : save();
        const double roundSaving = saveFirst ? first : second;
        const double roundPlain = saveFirst ? second : first;
        saving += roundSaving;
        plain += roundPlain;
        ratios.push_back(roundSaving / roundPlain);
        saveFirst = !saveFirst;
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["save_vs_plain_write"] = saving / plain;
    state.counters["save_vs_plain_write_median"] = ratios[ratios.size() / 2];
    state.counters["MB"] = double(board.Bytes().size()) / 1e6;
}

void BM_LoadRealBoard(benchmark::State& state) {
    RealBoard board(int(state.range(0)), Kinds(state.range(1)));
    double loading = 0;
    double plain = 0;
    std::vector<double> ratios;
    bool loadFirst = true;
    for (auto _ : state) {
        // Both sides start with the memory of the former round freed, and the order
        // alternates.
        const auto load = [&] {
            board.Form().MenuDeleteAllClick(nullptr);
            return SecondsOf([&] { board.Form().Button2Click(nullptr); });
        };
        const auto read = [&] {
            board.Form().MenuDeleteAllClick(nullptr);
            std::vector<QByteArray> buffers;
            return SecondsOf([&] {
                benchmark::DoNotOptimize(
                    PlainReadWithHeaders(board.Form().FilePath(), board.Records(), buffers));
            });
        };
        const double first = loadFirst ? load() : read();
        const double second = loadFirst ? read() : load();
        const double roundLoading = loadFirst ? first : second;
        const double roundPlain = loadFirst ? second : first;
        loading += roundLoading;
        plain += roundPlain;
        ratios.push_back(roundLoading / roundPlain);
        loadFirst = !loadFirst;
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["load_vs_plain_read"] = loading / plain;
    state.counters["load_vs_plain_read_median"] = ratios[ratios.size() / 2];
    state.counters["MB"] = double(board.Bytes().size()) / 1e6;
}

// The baseline of the PNG board: the same load done one record at a time on this thread,
// each record read and its picture checked before the next is read, as the loop did
// before it read ahead; the items then go on the board in order.
void LoadOneRecordAtATime(TForm1& form) {
    TFileStream stream(form.FilePath(), TFileStream::fmOpenRead);
    while (stream.Position() < stream.Size()) {
        auto item = std::make_unique<TImage>();
        ReadRecord(stream, *item);
        form.ImageDataList()->Add(item.release());
        Application->ProcessMessages();
    }
    for (int i = 0; i < form.ImageDataList()->Count(); ++i) {
        form.ImageDataList()->Items(i)->SetParent(form.Panel1);
    }
}

void BM_LoadVsOneThread(benchmark::State& state) {
    RealBoard board(int(state.range(0)), Kinds(state.range(1)));
    double loading = 0;
    double sequential = 0;
    bool loadFirst = true;
    for (auto _ : state) {
        const auto load = [&] {
            board.Form().MenuDeleteAllClick(nullptr);
            return SecondsOf([&] { board.Form().Button2Click(nullptr); });
        };
        const auto alone = [&] {
            board.Form().MenuDeleteAllClick(nullptr);
            return SecondsOf([&] { LoadOneRecordAtATime(board.Form()); });
        };
        const double first = loadFirst ? load() : alone();
        const double second = loadFirst ? alone() : load();
        loading += loadFirst ? first : second;
        sequential += loadFirst ? second : first;
        loadFirst = !loadFirst;
    }
    board.Form().MenuDeleteAllClick(nullptr);
    const int cores = QThread::idealThreadCount();
    state.counters["load_vs_one_thread"] = loading / sequential;
    // The target: 1 / (0.7 x cores), for up to 16 cores.
    state.counters["target"] = 1 / (0.7 * std::min(cores, 16));
    state.counters["cores"] = cores;
    state.counters["MB"] = double(board.Bytes().size()) / 1e6;
}

// Run in a fresh process: loads the board file of folder's board and prints the peak
// memory growth while loading and the decoded pixels the loaded pictures hold.
int ReportLoadPeak(const QString& folder) {
    QDir::setCurrent(folder + QStringLiteral("/work"));
    TForm1* form = nullptr;
    new TForm1(form);
    ProcessMemory::ResetPeak();
    const qint64 before = ProcessMemory::Resident();
    form->Button2Click(nullptr);
    const qint64 peak = ProcessMemory::Peak();
    qint64 decoded = 0;
    const TList<TImage>& items = *form->ImageDataList();
    for (int i = 0; i < items.Count(); ++i) {
        const TGraphic* graphic = items[i]->Picture().Graphic();
        const auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic);
        const auto* png = dynamic_cast<const TPngImage*>(graphic);
        if ((jpeg != nullptr && jpeg->Decoded()) || (png != nullptr && png->Decoded())) {
            decoded += qint64(graphic->Width()) * graphic->Height() * 4;
        }
    }
    std::printf("%lld %lld %d\n", static_cast<long long>(peak - before),
                static_cast<long long>(decoded), items.Count());
    delete form;
    return 0;
}

void BM_LoadRealBoardPeakMemory(benchmark::State& state) {
    RealBoard board(int(state.range(0)), Kinds::Mixed);
    QList<QByteArray> report;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--load-peak=") + board.Folder()});
        child.waitForFinished(-1);
        report = child.readAllStandardOutput().trimmed().split(' ');
    }
    if (report.size() != 3 || report[2].toInt() != int(state.range(0))) {
        state.SkipWithError("the loading process gave no report");
        return;
    }
    const double peak = report[0].toDouble();
    const double decoded = report[1].toDouble();
    const double file = double(board.Bytes().size());
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["file_MB"] = file / 1e6;
    state.counters["decoded_held_MB"] = decoded / 1e6;
    // The read-ahead's bound: its bytes, or four records per worker where those take more.
    const qsizetype largest = *std::max_element(board.Records().begin(), board.Records().end());
    const double readAhead = std::max(double(RecordReadAhead::kReadAheadBytes),
                                      4.0 * QThread::idealThreadCount() * double(largest));
    state.counters["read_ahead_bound_MB"] = readAhead / 1e6;
    // The bound: the file's size, the decoded pictures held, the read-ahead and 64 MB. The
    // records read ahead become the items' bytes, so the peak stays within the bound
    // without the read-ahead too.
    state.counters["peak_vs_bound"] = peak / (file + decoded + readAhead + 64.0 * 1024 * 1024);
    state.counters["peak_vs_bound_without_read_ahead"] =
        peak / (file + decoded + 64.0 * 1024 * 1024);
}

// A board file of one record of `properties` small values (six bytes each, a position
// set again and again), loaded through the window: the load against a plain read of the
// file, its peak memory against the file's size, and the longest time the window went
// without handling a message during the load (a timer due every 10 ms tells), against the
// load's time.
void BM_LoadLongRecord(benchmark::State& state) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("work"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.filePath(QStringLiteral("work")));
    TForm1* form = nullptr;
    new TForm1(form);
    QDir::setCurrent(previous);
    const std::unique_ptr<TForm1> owner(form);
    qint64 fileSize = 0;
    {
        QFile file(form->FilePath());
        file.open(QIODevice::WriteOnly);
        QByteArray record = QByteArray("TPF0\x06TImage\x00", 12);
        const QByteArray value("\x03Top\x02\x05", 6);
        for (qint64 i = 0; i < state.range(0); ++i) {
            record += value;
            if (record.size() >= (8 << 20)) {
                file.write(record);
                record.clear();
            }
        }
        file.write(record + QByteArray(2, '\0'));
        fileSize = file.size();
    }
    double loading = 0;
    double plain = 0;
    double longestGap = 0;
    double peak = 0;
    for (auto _ : state) {
        plain += SecondsOf([&] { PlainRead(form->FilePath(), {qsizetype(fileSize)}); });
        QTimer ticks;
        QElapsedTimer sinceTick;
        double gap = 0;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed() / 1e9);
            sinceTick.start();
        });
        ticks.start(10);
        // Memory freed by the benchmarks before goes back to the system, so that the peak
        // shows what this load takes.
        ::malloc_trim(0);
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::Resident();
        sinceTick.start();
        loading += SecondsOf([&] { form->Button2Click(nullptr); });
        gap = std::max(gap, sinceTick.nsecsElapsed() / 1e9);
        peak = std::max(peak, double(ProcessMemory::Peak() - before));
        longestGap = std::max(longestGap, gap);
        form->MenuDeleteAllClick(nullptr);
    }
    const double runs = double(state.iterations());
    state.counters["MB"] = double(fileSize) / 1e6;
    state.counters["load_s"] = loading / runs;
    state.counters["load_vs_plain_read"] = loading / plain;
    state.counters["peak_vs_file"] = peak / double(fileSize);
    state.counters["longest_gap_ms"] = longestGap * 1e3;
    state.counters["longest_gap_vs_load"] = longestGap / (loading / runs);
}

// 200 pictures of 1 MB each.
BENCHMARK(BM_SaveBoard)->Args({200, 1 << 20})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadBoard)->Args({200, 1 << 20})->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareProcess();
    TApplication app(argc, argv);
    const QString peakOption = QStringLiteral("--load-peak=");
    if (argc == 2 && QString::fromLocal8Bit(argv[1]).startsWith(peakOption)) {
        return ReportLoadPeak(QString::fromLocal8Bit(argv[1]).mid(peakOption.size()));
    }
    TPictureFormatTable::Instance().RegisterFileFormat(QString(), QStringLiteral("bench"),
                                                       &FakeGraphic::ClassOf(kStoredBytes));
    const int pictures = RealPictureCount();
    benchmark::RegisterBenchmark("BM_SaveRealBoard", BM_SaveRealBoard)
        ->Arg(pictures)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(7);
    // The second argument: the board's pictures, 2 for PNG alone, 1 for JPEG alone (whose
    // checks read headers only, so that its ratio shows what reading ahead costs).
    benchmark::RegisterBenchmark("BM_LoadVsOneThread", BM_LoadVsOneThread)
        ->Args({pictures, int(Kinds::PngOnly)})
        ->Args({pictures, int(Kinds::JpegOnly)})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    // The second argument: 1 for a board of JPEG pictures alone.
    benchmark::RegisterBenchmark("BM_LoadRealBoard", BM_LoadRealBoard)
        ->Args({pictures, 0})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_LoadRealBoard", BM_LoadRealBoard)
        ->Args({pictures, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(9);
    // 10^7 properties: 60 MB.
    benchmark::RegisterBenchmark("BM_LoadLongRecord", BM_LoadLongRecord)
        ->Arg(10000000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_LoadRealBoardPeakMemory", BM_LoadRealBoardPeakMemory)
        ->Arg(pictures)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
