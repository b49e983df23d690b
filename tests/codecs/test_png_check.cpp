// The PNG check (every row read as stored, without the transforms of a decode) accepts and
// refuses exactly the files that a full decode through libpng accepts and refuses: every
// file of the fuzz corpus, and pictures of every colour type, bit depth and interlacing,
// whole and damaged.
#include "codecs/PixelLimit.h"
#include "codecs/PngDecoder.h"
#include "support/CodecWriters.h"
#include "support/TestMain.h"
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>
#include <png.h>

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
        }
    }
};

PICBOARD_TEST_MAIN(PngCheckTest)
#include "test_png_check.moc"
