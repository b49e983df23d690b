// Saving and loading a board of many large pictures, against plain file writes and reads
// of the same bytes in the same run. The ratios are reported as counters.
#include "persistence/TComponentStream.h"
#include "platform/TApplication.h"
#include "platform/TImage.h"
#include "platform/TMemoryStream.h"
#include "platform/TPictureFormatTable.h"
#include "platform/TStream.h"
#include "shell/StartUp.h"
#include "shell/TForm1.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A picture that stores its data bytes as they are, as JPEG and PNG pictures do.
class StoredBytesGraphic : public TGraphic {
public:
    static const TGraphicClass& Class() {
        static const TGraphicClass graphicClass{
            QStringLiteral("TBenchPicture"), [] { return std::make_unique<StoredBytesGraphic>(); }};
        return graphicClass;
    }
    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override {
        return std::make_unique<StoredBytesGraphic>(*this);
    }
    void LoadFromBytes(const QByteArray& bytes) override { data_ = bytes; }
    int Width() const override { return 640; }
    int Height() const override { return 480; }
    bool Empty() const override { return data_.isEmpty(); }
    void Draw(QPainter&, const QRect&) const override {}
    qint64 DataSize() const override { return data_.size(); }
    void WriteData(TStream& stream) const override {
        stream.WriteBuffer(data_.constData(), data_.size());
    }
    void ReadData(QByteArray data) override { data_ = std::move(data); }

private:
    QByteArray data_;
};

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
        auto graphic = std::make_unique<StoredBytesGraphic>();
        graphic->ReadData(QByteArray(bytesEach, char('a' + i % 26)));
        item.Picture().SetGraphic(std::move(graphic));
        item.move(i, i);
        const qint64 start = stream.Position();
        TComponentStream::WriteComponent(stream, item);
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
        loading += SecondsOf([&] { board.Form().Button2Click(nullptr); });
        plain += SecondsOf(
            [&] { benchmark::DoNotOptimize(PlainRead(board.Form().FilePath(), board.Records())); });
    }
    state.counters["load_vs_plain_read"] = loading / plain;
    state.counters["MB"] = double(board.Bytes().size()) / 1e6;
}

// 200 pictures of 1 MB each.
BENCHMARK(BM_SaveBoard)->Args({200, 1 << 20})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadBoard)->Args({200, 1 << 20})->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareProcess();
    TApplication app(argc, argv);
    TPictureFormatTable::Instance().RegisterFileFormat(QString(), QStringLiteral("bench"),
                                                       &StoredBytesGraphic::Class());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
