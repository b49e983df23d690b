// Reading a board file's records ahead: the records come in stream order with their
// pictures checked on worker threads, a damaged record fails exactly as reading it
// straight into an item fails, the records read ahead stay within their bound, and
// destroying the read-ahead part-way stops its threads.
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "persistence/ComponentStream.h"
#include "persistence/ItemRecord.h"
#include "persistence/RecordReadAhead.h"
#include "streams/TMemoryStream.h"
#include "support/CodecWriters.h"
#include "support/FakeGraphic.h"
#include "support/PictureBytes.h"
#include "support/ReadRecord.h"
#include "support/RecordBytes.h"
#include "support/TestMain.h"
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <typeinfo>

using namespace RecordBytes;

namespace {

// A fake picture whose decoding waits, up to a minute, until `wanted` decodings run at
// once; it notes the most that ran together and the threads they ran on.
class GatedGraphic : public FakeGraphic {
public:
    GatedGraphic() : FakeGraphic(QStringLiteral("TGatedPicture")) {}
    static const TGraphicClass& Class() {
        static const TGraphicClass graphicClass{QStringLiteral("TGatedPicture"),
                                                [] { return std::make_unique<GatedGraphic>(); }};
        return graphicClass;
    }
    std::unique_ptr<TGraphic> Clone() const override {
        return std::make_unique<GatedGraphic>(*this);
    }
    void ReadData(QByteArray data) override {
        {
            std::unique_lock lock(mutex);
            threads.insert(std::this_thread::get_id());
            ++running;
            mostRunning = std::max(mostRunning, running);
            reached = reached || running >= wanted;
            changed.notify_all();
            // A wide margin for the others to come on a busy machine; the wait ends once
            // they have.
            changed.wait_for(lock, std::chrono::seconds(60), [] { return reached; });
            --running;
        }
        FakeGraphic::ReadData(std::move(data));
    }
    static void Reset(int wantedRunning) {
        const std::lock_guard lock(mutex);
        wanted = wantedRunning;
        running = mostRunning = 0;
        reached = false;
        threads.clear();
    }

    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline int wanted = 0;
    static inline int running = 0;
    static inline int mostRunning = 0;
    static inline bool reached = false;
    static inline std::set<std::thread::id> threads;
};

// A stream over fixed bytes that notes, for any thread to see, how far it has been read.
class WatchedStream : public TStream {
public:
    explicit WatchedStream(QByteArray bytes) : bytes_(std::move(bytes)) {}
    qint64 Read(void* buffer, qint64 count) override {
        const qint64 n = qBound<qint64>(0, bytes_.size() - position_, count);
        std::memcpy(buffer, bytes_.constData() + position_, size_t(n));
        position_ += n;
        readTo_ = std::max(readTo_.load(), position_);
        return n;
    }
    qint64 Write(const void*, qint64) override { return 0; }
    qint64 Position() const override { return position_; }
    void SetPosition(qint64 position) override { position_ = position; }
    qint64 Size() const override { return bytes_.size(); }
    qint64 ReadTo() const { return readTo_; }

private:
    QByteArray bytes_;
    qint64 position_ = 0;
    std::atomic<qint64> readTo_{0};
};

// A stream over fixed bytes whose reads past `gate` wait until it is opened (for at most a
// minute, far beyond the time any machine takes to go on).
class GatedStream : public WatchedStream {
public:
    GatedStream(QByteArray bytes, qint64 gate) : WatchedStream(std::move(bytes)), gate_(gate) {}
    qint64 Read(void* buffer, qint64 count) override {
        if (Position() + count > gate_) {
            std::unique_lock lock(mutex_);
            opened_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
        }
        return WatchedStream::Read(buffer, count);
    }
    void Open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    const qint64 gate_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// A stream whose size cannot be told: every record read from it fails outside the record.
class SizelessStream : public WatchedStream {
public:
    using WatchedStream::WatchedStream;
    qint64 Size() const override { throw EReadError(QStringLiteral("size unknown")); }
};

QByteArray PictureRecord(int index, const QByteArray& className, qsizetype bytes) {
    const QByteArray data = FakeGraphic::DataOfSize(3 + index % 50, 1 + index % 7, bytes);
    return Header() + Name("Left") + Int32(index * 7) + Name("Top") + Int32(-index) +
           Name("AutoSize") + True() + Name("Picture.Data") +
           Binary(PictureBlock(className, data)) + Name("Transparent") + True() + Ends();
}

QByteArray Board(int count, const QByteArray& className, qsizetype bytes) {
    QByteArray board;
    for (int i = 0; i < count; ++i) {
        board += PictureRecord(i, className, bytes);
    }
    return board;
}

// What reading records one at a time into items gives: the items' rectangles and
// pictures, then the failure's class and message (empty when none).
struct Outcome {
    QList<QRect> rects;
    QList<QByteArray> pictures;
    QList<qint64> ends;
    QString failureClass;
    QString failure;
};

void Note(Outcome& outcome, const TImage& item) {
    outcome.rects << item.geometry();
    const auto* fake = dynamic_cast<const FakeGraphic*>(item.Picture().Graphic());
    outcome.pictures << (fake != nullptr ? fake->Data() : QByteArray("<none>"));
}

void NoteFailure(Outcome& outcome, const Exception& failure) {
    outcome.failureClass = QString::fromLatin1(typeid(failure).name());
    outcome.failure = failure.Message();
}

Outcome ReadDirectly(const QByteArray& bytes) {
    Outcome outcome;
    TMemoryStream stream(bytes);
    try {
        while (stream.Position() < stream.Size()) {
            TImage item;
            ReadRecord(stream, item);
            Note(outcome, item);
            outcome.ends << stream.Position();
        }
    } catch (const Exception& failure) {
        NoteFailure(outcome, failure);
    }
    return outcome;
}

Outcome ReadAhead(const QByteArray& bytes, int workers) {
    Outcome outcome;
    WatchedStream stream(bytes);
    RecordReadAhead records(stream, workers);
    try {
        for (;;) {
            TImage item;
            ItemRecord record = records.Next();
            record.ApplyTo(item);
            Note(outcome, item);
            outcome.ends << record.End();
            if (record.End() >= record.StreamSize()) {
                break;
            }
        }
    } catch (const Exception& failure) {
        NoteFailure(outcome, failure);
    }
    return outcome;
}

void CompareOutcomes(const Outcome& ahead, const Outcome& direct) {
    QCOMPARE(ahead.failure, direct.failure);
    QCOMPARE(ahead.failureClass, direct.failureClass);
    QCOMPARE(ahead.rects, direct.rects);
    QCOMPARE(ahead.ends, direct.ends);
    QVERIFY(ahead.pictures == direct.pictures);
}

// Waits up to a minute (a wide margin for a busy machine; the wait ends once the reader gets
// there) for the stream to be read up to at least `position`.
bool ReadsUpTo(const WatchedStream& stream, qint64 position) {
    for (int i = 0; i < 6000 && stream.ReadTo() < position; ++i) {
        QThread::msleep(10);
    }
    return stream.ReadTo() >= position;
}

constexpr qsizetype kWorkerSized = 40000; // above the size the reader decodes itself

QImage Noise(int width, int height, quint32 seed) {
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, random.generate() | 0xFF000000u);
        }
    }
    return image;
}

// Picture files of every format the board holds, each large enough to be checked on a
// worker, by their extension.
QList<std::pair<QString, QByteArray>> RealPictures() {
    const QImage noise = Noise(200, 150, 7);
    QByteArray pixels;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const QRgb rgb = noise.pixel(x, y);
            pixels.append(char(qRed(rgb))).append(char(qGreen(rgb))).append(char(qBlue(rgb)));
        }
    }
    CodecWriters::GifContent gif;
    gif.screenWidth = 200;
    gif.screenHeight = 150;
    gif.frame = QRect(0, 0, 200, 150);
    for (int i = 0; i < 256; ++i) {
        gif.palette << qRgb(i, 255 - i, i / 2);
    }
    for (int i = 0; i < 200 * 150; ++i) {
        gif.indices << uchar(noise.pixel(i % 200, i / 200) & 0xFF);
    }
    return {
        {QStringLiteral("png"), fixtures::Png(noise)},
        {QStringLiteral("jpg"), CodecWriters::Jpeg(noise)},
        {QStringLiteral("bmp"), fixtures::Bmp24(noise)},
        {QStringLiteral("tif"),
         fixtures::TiffFile({.width = 100, .height = 100, .pixels = pixels})},
        {QStringLiteral("ico"),
         fixtures::Ico(
             {{.data = fixtures::Png(noise.copy(0, 0, 128, 128)), .width = 128, .height = 128}})},
        {QStringLiteral("gif"), CodecWriters::Gif(gif)},
    };
}

QByteArray RealRecord(const QString& extension, const QByteArray& file, int index) {
    TImage item;
    item.SetAutoSize(true);
    auto graphic = TPictureFormatTable::Instance().FindByExtension(extension)->create();
    graphic->LoadFromBytes(file);
    item.Picture().SetGraphic(std::move(graphic));
    item.SetLeft(index);
    TMemoryStream stream;
    ComponentStream::WriteComponent(stream, item);
    return stream.Bytes();
}

// The PNG with a byte of its image data changed and its checksum made right again.
QByteArray DamagedPng(QByteArray png) {
    const qsizetype chunk = CodecWriters::PngChunk(png, "IDAT");
    const quint32 length = qFromBigEndian<quint32>(png.constData() + chunk);
    png[chunk + 8 + length / 2] = char(png[chunk + 8 + length / 2] ^ 0x5A);
    CodecWriters::FixPngCrc(png, chunk);
    return png;
}

} // namespace

class RecordReadAheadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FakeGraphic::Register({.className = QStringLiteral("TTestPicture")});
        TPictureFormatTable::Instance().RegisterFileFormat(QString(), QStringLiteral("gated"),
                                                           &GatedGraphic::Class());
    }

    void sameAsReadingDirectly_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("workers");
        const QByteArray small = Board(30, "TTestPicture", 100);
        const QByteArray large = Board(30, "TTestPicture", kWorkerSized);
        QByteArray mixed;
        for (int i = 0; i < 30; ++i) {
            mixed += PictureRecord(i, i % 3 == 0 ? "TUnknown" : "TTestPicture",
                                   i % 2 == 0 ? 100 : kWorkerSized);
        }
        const auto withBadPicture = [](QByteArray board, int index) {
            QByteArray record = PictureRecord(index, "TTestPicture", kWorkerSized);
            const QByteArray good = record;
            record.replace(record.indexOf("TTestPicture") + 12, 3, "BAD");
            return board.replace(good, record);
        };
        const QByteArray unknownProperty = Header() + Name("Foo") + Int8(1) + Ends();
        QTest::newRow("small pictures, one worker") << small << 1;
        QTest::newRow("small pictures") << small << 4;
        QTest::newRow("large pictures, one worker") << large << 1;
        QTest::newRow("large pictures") << large << 4;
        QTest::newRow("mixed sizes and unknown classes") << mixed << 8;
        QTest::newRow("bad first picture") << withBadPicture(large, 0) << 4;
        QTest::newRow("bad middle picture") << withBadPicture(large, 17) << 4;
        QTest::newRow("bad last picture") << withBadPicture(large, 29) << 4;
        QTest::newRow("bad middle and later picture")
            << withBadPicture(withBadPicture(large, 21), 12) << 4;
        QTest::newRow("unknown property in the middle")
            << large.left(large.indexOf(PictureRecord(10, "TTestPicture", kWorkerSized))) +
                   unknownProperty + large
            << 4;
        QTest::newRow("bad picture, then a damaged property in the same record")
            << withBadPicture(large, 5).left(
                   large.indexOf(PictureRecord(6, "TTestPicture", kWorkerSized)) - 3) +
                   Name("Foo") + Int8(1) + Ends()
            << 4;
        QTest::newRow("two pictures in one record")
            << Header() + Name("Picture.Data") +
                   Binary(PictureBlock("TTestPicture", FakeGraphic::DataOfSize(9, 9, 60000))) +
                   Name("AutoSize") + True() + Name("Picture.Data") +
                   Binary(PictureBlock("TTestPicture", FakeGraphic::DataOfSize(5, 6, 60000))) +
                   Ends() + large
            << 4;
        QTest::newRow("ends inside the last record") << large.left(large.size() - 1000) << 4;
        QTest::newRow("two bytes after the last record") << large + "TP" << 4;
        QTest::newRow("four bytes after the last record") << large + "XPF0" << 4;
    }
    // Items, record ends and the failure (class and message) are those of reading the
    // records one at a time into items.
    void sameAsReadingDirectly() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, workers);
        const Outcome direct = ReadDirectly(bytes);
        CompareOutcomes(ReadAhead(bytes, workers), direct);
    }

    void realPictures_data() {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("whole") << false;
        QTest::newRow("a damaged PNG among them") << true;
    }
    // The picture classes' own checks run on the workers, every format at once, with the
    // same items and failure as reading one record at a time.
    void realPictures() {
        QFETCH(bool, damaged);
        const auto pictures = RealPictures();
        QByteArray board;
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < pictures.size(); ++i) {
                QByteArray file = pictures[i].second;
                QVERIFY(file.size() >= RecordReadAhead::kInlineCheckBytes);
                if (damaged && round == 2 && pictures[i].first == QLatin1String("png")) {
                    file = DamagedPng(file);
                }
                board += RealRecord(pictures[i].first, pictures[i].second, round * 10 + i)
                             .replace(pictures[i].second, file);
            }
        }
        const Outcome direct = ReadDirectly(board);
        QCOMPARE(direct.rects.size(), damaged ? 2 * pictures.size() : 4 * pictures.size());
        QCOMPARE(direct.failure.contains(QStringLiteral("Portable Network Graphics")), damaged);
        CompareOutcomes(ReadAhead(board, 4), direct);
    }

    // Large pictures are checked several at once, on the decoding pool's workers (at most
    // as many at once as asked for) and on the thread that takes the records (which checks
    // the one it wants if no worker has begun it).
    void checksRunTogetherOnWorkers() {
        GatedGraphic::Reset(3);
        const Outcome outcome = ReadAhead(Board(12, "TGatedPicture", kWorkerSized), 4);
        QCOMPARE(outcome.failure, QString());
        QCOMPARE(outcome.rects.size(), 12);
        const std::lock_guard lock(GatedGraphic::mutex);
        QVERIFY(GatedGraphic::mostRunning >= 3);
        QVERIFY(GatedGraphic::mostRunning <= 4 + 1);
        QVERIFY(GatedGraphic::threads.size() >= 3);
    }

    void staysWithinBound_data() {
        QTest::addColumn<qint64>("bytesAhead");
        QTest::addColumn<int>("recordsAhead");
        // One worker: at least four records ahead, more while they take less than the bound.
        QTest::newRow("four records at least") << qint64(1000) << 4;
        QTest::newRow("up to the bytes bound") << qint64(7 * kWorkerSized) << 7;
    }
    // The reader waits while the records not yet taken fill the bound, and goes on once
    // at most half of it is left.
    void staysWithinBound() {
        QFETCH(qint64, bytesAhead);
        QFETCH(int, recordsAhead);
        const int count = 60;
        const QByteArray bytes = Board(count, "TTestPicture", kWorkerSized);
        const qint64 record = bytes.size() / count;
        WatchedStream stream(bytes);
        RecordReadAhead records(stream, 1, bytesAhead);
        int taken = 0;
        for (int round = 0; round < 3; ++round) {
            const qint64 bound = (taken + recordsAhead) * record;
            QVERIFY(ReadsUpTo(stream, bound));
            // Time enough for a reader that does not wait to read further.
            QThread::msleep(50);
            // The component reader may look 512 bytes into the following record.
            QVERIFY2(stream.ReadTo() <= bound + 512, qPrintable(QString::number(stream.ReadTo())));
            for (int i = 0; i < recordsAhead / 2 + 1; ++i) {
                QCOMPARE(records.Next().End(), ++taken * record);
            }
        }
    }

    // While the record is being read, TryNext hands nothing over and the wake comes when
    // that may change; a record whose reading has gone past kLongRecordBytes is long before
    // it is read.
    void tryNextWhileReading() {
        QByteArray first = Header();
        while (first.size() < 2 * RecordReadAhead::kLongRecordBytes) {
            first += Name("Tag") + Int8(3);
        }
        first += Ends();
        const QByteArray bytes = first + Board(1, "TTestPicture", 100);
        GatedStream stream(bytes, first.size() - 1000);
        std::atomic<int> wakes = 0;
        RecordReadAhead records(stream, 1, RecordReadAhead::kReadAheadBytes, QRect(),
                                [&wakes] { ++wakes; });
        QVERIFY(!records.TryNext());
        while (!records.NextIsLong()) {
            records.WaitForChange();
            QVERIFY(!records.TryNext());
        }
        QVERIFY(wakes > 0);
        stream.Open();
        std::optional<ItemRecord> record = records.TryNext();
        while (!record) {
            records.WaitForChange();
            record = records.TryNext();
        }
        QCOMPARE(record->End(), first.size());
        QCOMPARE(records.Next().End(), bytes.size());
    }

    // Reading from a stream that fails outside any record: the failure comes out of Next,
    // on whichever thread the reading ran.
    void streamFailingOutsideRecords() {
        SizelessStream stream(Board(3, "TTestPicture", 100));
        RecordReadAhead records(stream, 2);
        QString failure;
        try {
            records.Next();
        } catch (const Exception& e) {
            failure = e.Message();
        }
        QCOMPARE(failure, QStringLiteral("size unknown"));
    }

    // Destroyed with checks queued and records unread: the threads stop, and the stream
    // (destroyed right after) is read no further.
    void destroyedPartWay() {
        GatedGraphic::Reset(1);
        const QByteArray bytes = Board(400, "TGatedPicture", kWorkerSized);
        auto stream = std::make_unique<WatchedStream>(bytes);
        {
            RecordReadAhead records(*stream, 2);
            TImage item;
            records.Next().ApplyTo(item);
            QCOMPARE(item.Picture().Width(), 3);
        }
        const qint64 readTo = stream->ReadTo();
        QVERIFY(readTo < bytes.size());
        QThread::msleep(20);
        QCOMPARE(stream->ReadTo(), readTo);
        stream.reset();
    }
};

PICBOARD_TEST_MAIN(RecordReadAheadTest)
#include "test_record_read_ahead.moc"
