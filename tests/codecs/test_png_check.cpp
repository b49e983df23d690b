// The PNG check (every row read as stored, without the transforms of a decode, most files
// without libpng at all) accepts and refuses exactly the files that a full decode through
// libpng accepts and refuses: every file of the fuzz corpus and of libpng's own test
// pictures, damaged copies of each, and pictures of every colour type, bit depth and
// interlacing, whole and damaged.
#include "codecs/PixelLimit.h"
#include "codecs/PngDecoder.h"
#include "codecs/PngRowCheck.h"
#include "support/CodecWriters.h"
#include "support/TestMain.h"
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>
#include <png.h>
#include <zlib.h>

namespace {

constexpr DecodeLimits kLimits{PixelLimit::kMaxPixels};

struct Format {
    const char* name;
    int colorType;
    int bitDepth;
};

constexpr Format kFormats[] = {
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16},
    {"rgb 8", PNG_COLOR_TYPE_RGB, 8},
    {"rgb 16", PNG_COLOR_TYPE_RGB, 16},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},
    {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"rgba 8", PNG_COLOR_TYPE_RGBA, 8},
    {"rgba 16", PNG_COLOR_TYPE_RGBA, 16},
};

int Channels(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGBA:
        return 4;
    default:
        return 1;
    }
}

// A picture of random samples; with `unusual`, palettes carry alpha (tRNS) and grey and RGB
// pictures a transparent colour.
QByteArray RandomPng(const Format& format, int width, int height, bool interlaced, bool unusual,
                     quint32 seed) {
    QRandomGenerator random(seed);
    CodecWriters::PngContent content;
    content.width = width;
    content.height = height;
    content.colorType = format.colorType;
    content.bitDepth = format.bitDepth;
    content.interlaced = interlaced;
    const int rowBytes = (width * Channels(format.colorType) * format.bitDepth + 7) / 8;
    for (int y = 0; y < height; ++y) {
        QByteArray row(rowBytes, '\0');
        for (char& byte : row) {
            byte = char(random.bounded(256));
        }
        content.rows << row;
    }
    if (format.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 1 << format.bitDepth; ++i) {
            content.palette << qRgba(i * 7, i * 3, 255 - i, unusual ? 128 : 255);
        }
    } else if (unusual && format.colorType == PNG_COLOR_TYPE_GRAY) {
        content.transparentColour = {1};
    } else if (unusual && format.colorType == PNG_COLOR_TYPE_RGB) {
        content.transparentColour = {1, 2, 3};
    }
    return CodecWriters::Png(content);
}

// The first IDAT's data changed (one byte flipped, or cut short by `cut` bytes), with its
// checksum made right again, so that only the compressed stream is damaged.
QByteArray DamagedImageData(QByteArray png, bool flip, int cut) {
    const qsizetype chunk = CodecWriters::PngChunk(png, "IDAT");
    const quint32 length = qFromBigEndian<quint32>(png.constData() + chunk);
    if (flip) {
        png[chunk + 8 + length / 2] = char(png[chunk + 8 + length / 2] ^ 0x5A);
    }
    const quint32 kept = length > quint32(cut) ? length - quint32(cut) : 0;
    png.remove(chunk + 8 + kept, qsizetype(length - kept));
    qToBigEndian(kept, png.data() + chunk);
    CodecWriters::FixPngCrc(png, chunk);
    return png;
}

// Whether the check agrees with the decode, for the bytes as they are and, where their
// chunks are whole, after ReadChunks (as a picture loads them).
void CompareCheckAndDecode(const QByteArray& bytes) {
    PngDecoder untrusted(bytes, kLimits);
    QCOMPARE(untrusted.Check(), !untrusted.Decode().isNull());
    PngDecoder walked(bytes, kLimits);
    try {
        walked.ReadChunks();
    } catch (const std::exception&) {
        return;
    }
    QCOMPARE(walked.Check(), !walked.Decode().isNull());
}

struct PngChunkData {
    QByteArray type;
    QByteArray data;
};

// The chunks of a PNG whose lengths hold; none when they do not.
QList<PngChunkData> ChunksOf(const QByteArray& png) {
    QList<PngChunkData> chunks;
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (length > quint32(png.size() - pos - 12)) {
            return {};
        }
        chunks.append({png.mid(pos + 4, 4), png.mid(pos + 8, length)});
        pos += 12 + qsizetype(length);
    }
    return chunks;
}

// A PNG of the chunks, each with its checksum right.
QByteArray PngOfChunks(const QList<PngChunkData>& chunks) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (const PngChunkData& chunk : chunks) {
        char length[4];
        qToBigEndian(quint32(chunk.data.size()), length);
        png.append(length, 4);
        const QByteArray body = chunk.type + chunk.data;
        png.append(body);
        char crc[4];
        qToBigEndian(
            quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
            crc);
        png.append(crc, 4);
    }
    return png;
}

// The image data cut into IDAT chunks of random sizes, so that the pieces libpng hands zlib
// fall differently, and its end changed.
// The end of the stream: cut by `cut` bytes, or its last `apart` bytes in an IDAT of their
// own, so that libpng reads them only after the last row.
enum class StreamEnd { AsItIs, DamagedTrailer, Cut, TrailerApart };

QList<PngChunkData> Rechunked(const QList<PngChunkData>& chunks, QRandomGenerator& random,
                              StreamEnd end) {
    QByteArray stream;
    qsizetype first = -1;
    QList<PngChunkData> rest;
    for (const PngChunkData& chunk : chunks) {
        if (chunk.type == "IDAT") {
            first = first < 0 ? rest.size() : first;
            stream += chunk.data;
        } else {
            rest.append(chunk);
        }
    }
    if (first < 0) {
        return chunks;
    }
    if (end != StreamEnd::AsItIs && end != StreamEnd::Cut && !stream.isEmpty()) {
        stream[stream.size() - 1 - random.bounded(int(std::min<qsizetype>(4, stream.size())))] ^=
            char(1 + random.bounded(255));
    }
    QByteArray apart;
    if (end == StreamEnd::Cut) {
        stream.chop(1 + random.bounded(6));
    } else if (end == StreamEnd::TrailerApart) {
        apart = stream.right(1 + random.bounded(8));
        stream.chop(apart.size());
    }
    QList<PngChunkData> idats;
    for (qsizetype pos = 0; pos < stream.size();) {
        const qsizetype size = random.bounded(3) == 0 ? random.bounded(9000) : 8192;
        idats.append({"IDAT", stream.mid(pos, size)});
        pos += size;
    }
    if (!apart.isEmpty()) {
        idats.append({"IDAT", apart});
    }
    for (qsizetype i = idats.size() - 1; i >= 0; --i) {
        rest.insert(first, idats[i]);
    }
    return rest;
}

// Damaged copies of a PNG, each with its checksums right so that the rows are reached.
QList<QByteArray> DamagedCopies(const QByteArray& png, quint32 seed) {
    const QList<PngChunkData> chunks = ChunksOf(png);
    QList<QByteArray> copies;
    if (chunks.isEmpty()) {
        return copies;
    }
    QRandomGenerator random(seed);
    const auto anyChunk = [&] { return random.bounded(int(chunks.size())); };
    for (int i = 0; i < 30; ++i) {
        QList<PngChunkData> damaged = chunks;
        const int kind = i % 10;
        const int at = anyChunk();
        PngChunkData& chunk = damaged[at];
        if (kind == 0 && !chunk.data.isEmpty()) { // a byte changed
            chunk.data[random.bounded(int(chunk.data.size()))] ^= char(1 + random.bounded(255));
        } else if (kind == 1 && !chunk.data.isEmpty()) { // cut short
            chunk.data.chop(1 + random.bounded(int(chunk.data.size())));
        } else if (kind == 2 && at != 0 && at + 1 != damaged.size()) { // left out
            damaged.removeAt(at);
        } else if (kind == 3) { // repeated
            damaged.insert(at + (at == 0 ? 1 : 0), chunk);
        } else if (kind == 4) { // a chunk of another type, of any case and letters or not
            QByteArray type(4, '\0');
            for (char& c : type) {
                c = random.bounded(4) == 0
                        ? char(random.bounded(256))
                        : char((random.bounded(2) ? 'a' : 'A') + random.bounded(26));
            }
            damaged.insert(std::max(1, at), {type, QByteArray(random.bounded(20), 'x')});
        } else if (kind == 5 && damaged[0].data.size() == 13) { // the header's fields
            damaged[0].data[8 + random.bounded(5)] =
                char(random.bounded(3) == 0 ? random.bounded(256) : random.bounded(17));
        } else if (kind == 6) {
            damaged = Rechunked(damaged, random, StreamEnd::AsItIs);
        } else if (kind == 7) {
            damaged = Rechunked(damaged, random, StreamEnd::DamagedTrailer);
        } else if (kind == 8) {
            damaged = Rechunked(damaged, random, StreamEnd::Cut);
        } else {
            damaged = Rechunked(damaged, random, StreamEnd::TrailerApart);
        }
        copies.append(PngOfChunks(damaged));
    }
    return copies;
}

QStringList FilesUnder(const QString& folder) {
    QStringList paths;
    QDirIterator files(folder, {QStringLiteral("*")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        paths << files.next();
    }
    paths.sort();
    return paths;
}

} // namespace

class PngCheckTest : public QObject {
    Q_OBJECT
private slots:
    void fuzzCorpus_data() {
        QTest::addColumn<QString>("path");
        const QString seeds = qEnvironmentVariable("PICBOARD_FUZZ_SEEDS");
        QVERIFY(!seeds.isEmpty());
        QDirIterator files(seeds, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QTest::newRow(qPrintable(path.mid(seeds.size() + 1))) << path;
            ++count;
        }
        QVERIFY(count > 0);
    }
    void fuzzCorpus() {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        CompareCheckAndDecode(file.readAll());
    }

    // libpng's own test pictures and damaged copies of them and of the fuzz corpus's PNGs:
    // the quicker check agrees with libpng on each, and it answers most whole files itself.
    void testPicturesAndDamagedCopies_data() {
        QTest::addColumn<QString>("path");
        const QString data = qEnvironmentVariable("PICBOARD_TEST_DATA");
        const QString seeds = qEnvironmentVariable("PICBOARD_FUZZ_SEEDS");
        QVERIFY(!data.isEmpty() && !seeds.isEmpty());
        QStringList paths = FilesUnder(data + QStringLiteral("/png-suite"));
        paths << FilesUnder(seeds + QStringLiteral("/fuzz_png"));
        int pictures = 0;
        for (const QString& path : paths) {
            if (path.endsWith(QLatin1String(".png"))) {
                QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
                ++pictures;
            }
        }
        QVERIFY(pictures > 150);
    }
    void testPicturesAndDamagedCopies() {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray png = file.readAll();
        CompareCheckAndDecode(png);
        quint32 seed = quint32(qHash(path));
        int copy = 0;
        for (const QByteArray& damaged : DamagedCopies(png, seed)) {
            CompareCheckAndDecode(damaged);
            if (QTest::currentTestFailed()) {
                qWarning("damaged copy %d differs", copy);
                return;
            }
            ++copy;
        }
    }
    // Every whole picture of libpng's base suite is answered without libpng.
    void quickCheckAnswersWholeFiles() {
        const QString data = qEnvironmentVariable("PICBOARD_TEST_DATA");
        int answered = 0;
        const QStringList paths = FilesUnder(data + QStringLiteral("/png-suite/pngsuite"));
        for (const QString& path : paths) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray png = file.readAll();
            if (!path.endsWith(QLatin1String(".png"))) {
                continue;
            }
            PngDecoder decoder(png, kLimits);
            decoder.ReadChunks();
            QVERIFY2(
                PngRowCheck::Accepts(reinterpret_cast<const uchar*>(png.constData()), png.size()),
                qPrintable(path));
            ++answered;
        }
        QVERIFY(answered >= 50);
    }

    // The zlib window that the stream's header names: every one up to 32 KiB is checked
    // without libpng, as zlib reads it under libpng; one over 32 KiB, which libpng refuses
    // before zlib sees it, is refused by both.
    void zlibWindows_data() {
        QTest::addColumn<int>("windowBits"); // 16: a header claiming 64 KiB
        QTest::addColumn<bool>("accepted");
        // zlib compresses with no window smaller than 512 bytes.
        for (int bits = 9; bits <= 15; ++bits) {
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(1 << bits))) << bits << true;
        }
        QTest::newRow("64 KiB") << 16 << false;
    }
    void zlibWindows() {
        QFETCH(int, windowBits);
        QFETCH(bool, accepted);
        // Grey rows that repeat every 2,100 bytes, so that the larger windows are used.
        constexpr int kWidth = 700;
        constexpr int kHeight = 120;
        QRandomGenerator random(static_cast<quint32>(windowBits));
        QByteArray pattern(3 * kWidth, '\0');
        for (char& byte : pattern) {
            byte = char(random.bounded(256));
        }
        QByteArray raw;
        for (int y = 0; y < kHeight; ++y) {
            raw += '\0' + pattern.mid((y % 3) * kWidth, kWidth);
        }
        z_stream zlib{};
        QVERIFY(deflateInit2(&zlib, 9, Z_DEFLATED, std::min(windowBits, 15), 8,
                             Z_DEFAULT_STRATEGY) == Z_OK);
        QByteArray stream(int(deflateBound(&zlib, uLong(raw.size()))), '\0');
        zlib.next_in = reinterpret_cast<Bytef*>(raw.data());
        zlib.avail_in = uInt(raw.size());
        zlib.next_out = reinterpret_cast<Bytef*>(stream.data());
        zlib.avail_out = uInt(stream.size());
        QCOMPARE(deflate(&zlib, Z_FINISH), Z_STREAM_END);
        stream.resize(qsizetype(zlib.total_out));
        deflateEnd(&zlib);
        QCOMPARE((uchar(stream[0]) >> 4) + 8, std::max(9, std::min(windowBits, 15)));
        if (windowBits > 15) {
            // The header's window field raised, its check bits made right again.
            const int cmf = (uchar(stream[0]) & 0x0F) | (windowBits - 8) << 4;
            const int flags = uchar(stream[1]) & 0xE0;
            stream[0] = char(cmf);
            stream[1] = char(flags + (31 - (cmf * 256 + flags) % 31) % 31);
        }
        QByteArray header(13, '\0');
        qToBigEndian(quint32(kWidth), header.data());
        qToBigEndian(quint32(kHeight), header.data() + 4);
        header[8] = 8; // grey, 8 bits, not interlaced
        const QByteArray png = PngOfChunks({{"IHDR", header}, {"IDAT", stream}, {"IEND", {}}});

        CompareCheckAndDecode(png);
        PngDecoder decoder(png, kLimits);
        decoder.ReadChunks();
        QCOMPARE(PngRowCheck::Accepts(reinterpret_cast<const uchar*>(png.constData()), png.size()),
                 accepted);
        QCOMPARE(decoder.Check(), accepted);
    }

    void everyFormat_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted"); // by construction: whole files are
        quint32 seed = 1;
        for (const Format& format : kFormats) {
            for (const bool interlaced : {false, true}) {
                for (const QSize size : {QSize(1, 1), QSize(7, 5), QSize(33, 17)}) {
                    for (const bool unusual : {false, true}) {
                        const QByteArray png = RandomPng(format, size.width(), size.height(),
                                                         interlaced, unusual, seed++);
                        const QString name = QStringLiteral("%1%2 %3x%4%5")
                                                 .arg(QString::fromLatin1(format.name),
                                                      interlaced ? " interlaced" : "")
                                                 .arg(size.width())
                                                 .arg(size.height())
                                                 .arg(unusual ? " unusual" : "");
                        QTest::newRow(qPrintable(name)) << png << true;
                        QTest::newRow(qPrintable(name + " flipped"))
                            << DamagedImageData(png, true, 0) << false;
                        QTest::newRow(qPrintable(name + " short"))
                            << DamagedImageData(png, false, 3) << false;
                    }
                }
            }
        }
    }
    void everyFormat() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        CompareCheckAndDecode(bytes);
        if (accepted) {
            QVERIFY(PngDecoder(bytes, kLimits).Check());
            QVERIFY(PngRowCheck::Accepts(reinterpret_cast<const uchar*>(bytes.constData()),
                                         bytes.size()));
        }
    }
};

PICBOARD_TEST_MAIN(PngCheckTest)
#include "test_png_check.moc"
