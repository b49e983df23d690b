// The TIFF reader over a corpus of real-world files with reference decodings, when the
// corpus is there (PICBOARD_TIFF_CORPUS, or shared/corpora/tiff beside the clone): prints
// for each file whether it was accepted and matches its reference, and the totals;
// PICBOARD_TIFF_DUMP names a folder to save the decoded pictures in. Every file must be
// accepted and match its reference, but for those listed below with the reason, and those
// whose manifest note says the reference is not to be trusted.
#include "base/Exception.h"
#include "codecs/PixelLimit.h"
#include "codecs/TiffDecoder.h"
#include "support/TestMain.h"
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>
#include <QTextStream>

namespace {

// Premultiplied pixels within this many levels per channel count as the same.
constexpr int kTolerance = 8;

QString CorpusFolder() {
    const QByteArray given = qgetenv("PICBOARD_TIFF_CORPUS");
    if (!given.isEmpty()) {
        return QString::fromLocal8Bit(given);
    }
    // The test data folder is tests/data of the clone; the corpus sits beside the clone.
    return QString::fromLocal8Bit(qgetenv("PICBOARD_TEST_DATA")) +
           QStringLiteral("/../../../shared/corpora/tiff");
}

// Files that libtiff itself cannot read, which are refused.
const QHash<QString, QString> kRefusedByLibtiff = {
    {QStringLiteral("image-rs__images_tiff_testsuite_ycbcr_lzw_broken.tif"),
     QStringLiteral("YCbCr coefficients of zero")},
    {QStringLiteral("libtiff-test__images_testfax3_bug54_1dnoEOL.tif"),
     QStringLiteral("fax strip without line ends")},
};

// Files whose reference decoding is wrong, with what is wrong in it; checked by looking at
// the pictures and at siblings that differ from them only in the tag concerned.
const QHash<QString, QString> kWrongReferences = [] {
    const QString asUnsigned = QStringLiteral("signed samples read as unsigned");
    const QString clipped = QStringLiteral("samples clipped to 0..255 instead of their range");
    const QString notInverted = QStringLiteral("min-is-white not inverted at this depth");
    const QString misread24 = QStringLiteral("24-bit samples misread");
    QHash<QString, QString> wrong;
    for (const char* name : {"image-tiff__images_int8.tif", "image-tiff__images_int16_rgb.tif",
                             "image-tiff__images_minisblack-1c-i8b.tiff"}) {
        wrong.insert(QLatin1String(name), asUnsigned);
    }
    for (const char* name :
         {"pillow__16bit.s.tif", "image-tiff__images_seq_seq-1c-i32-99fddec2.tiff",
          "image-tiff__images_gradient-1c-32b-float.tiff",
          "image-tiff__images_predictor-3-gray-f32.tif",
          "image-tiff__images_seq_seq-1c-32f-390fe673.tiff", "pillow__10ct_32bit_128.tiff"}) {
        wrong.insert(QLatin1String(name), clipped);
    }
    for (const char* name : {"image-tiff__images_miniswhite-1c-3b.tiff",
                             "image-tiff__images_seq_seq-1c-5b-miniswhite-73098d17.tiff",
                             "image-tiff__images_seq_seq-1c-10b-miniswhite-6d739fa2.tiff",
                             "image-tiff__images_seq_seq-1c-12b-miniswhite-47c39b31.tiff",
                             "image-tiff__images_seq_seq-1c-14b-miniswhite-e883657f.tiff",
                             "image-tiff__images_seq_seq-1c-24b-miniswhite-072a9dc9.tiff"}) {
        wrong.insert(QLatin1String(name), notInverted);
    }
    for (const char* name : {"image-tiff__images_seq_seq-3c-24b-planar-6296c0c9.tiff",
                             "libtiffpic__depth_flower-rgb-contig-24.tif"}) {
        wrong.insert(QLatin1String(name), misread24);
    }
    return wrong;
}();

// The manifest's notes that mark a reference as not to be trusted.
bool UntrustedReference(const QString& note) {
    return note.contains(QStringLiteral("reference wrong")) ||
           note.contains(QStringLiteral("undetermined")) ||
           note.contains(QStringLiteral("no trustworthy reference"));
}

struct Entry {
    QString file;
    QString reference; // "-" when none is kept
    QString note;
};

QVector<Entry> Manifest(const QString& folder) {
    QFile manifest(folder + QStringLiteral("/MANIFEST.tsv"));
    QVector<Entry> entries;
    if (!manifest.open(QIODevice::ReadOnly)) {
        return entries;
    }
    QTextStream in(&manifest);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList columns = line.split(QLatin1Char('\t'));
        if (line.startsWith(QLatin1Char('#')) || columns.size() < 6) {
            continue;
        }
        entries.push_back({columns[0], columns[4], columns[5]});
    }
    return entries;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How many pixels differ by more than the tolerance, or -1 when the sizes differ.
qint64 DifferentPixels(const QImage& decoded, QImage reference) {
    if (decoded.size() != reference.size()) {
        return -1;
    }
    reference.convertTo(QImage::Format_ARGB32_Premultiplied);
    qint64 count = 0;
    for (int y = 0; y < decoded.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(decoded.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < decoded.width(); ++x) {
            const bool near = std::abs(qRed(a[x]) - qRed(b[x])) <= kTolerance &&
                              std::abs(qGreen(a[x]) - qGreen(b[x])) <= kTolerance &&
                              std::abs(qBlue(a[x]) - qBlue(b[x])) <= kTolerance &&
                              std::abs(qAlpha(a[x]) - qAlpha(b[x])) <= kTolerance;
            count += near ? 0 : 1;
        }
    }
    return count;
}

} // namespace

class TiffCorpusTest : public QObject {
    Q_OBJECT
private slots:
    void corpus() {
        const QString folder = CorpusFolder();
        const QVector<Entry> entries = Manifest(folder);
        if (entries.isEmpty()) {
            QSKIP("no TIFF corpus here");
        }
        int accepted = 0;
        int withReference = 0;
        int matching = 0;
        QStringList unexpected;
        QTextStream out(stdout);
        for (const Entry& entry : entries) {
            QString result;
            try {
                const QImage image = TiffDecoder::Decode(Bytes(folder + u'/' + entry.file),
                                                         DecodeLimits{PixelLimit::kMaxPixels});
                QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
                ++accepted;
                const QByteArray dump = qgetenv("PICBOARD_TIFF_DUMP"); // a folder for the decodings
                if (!dump.isEmpty()) {
                    image.save(QString::fromLocal8Bit(dump) + u'/' + entry.file + ".png");
                }
                const QImage reference(folder + QStringLiteral("/refs/") + entry.file +
                                       QStringLiteral(".png"));
                if (entry.reference == QStringLiteral("-") || reference.isNull()) {
                    result = QStringLiteral("accepted, no reference");
                } else {
                    ++withReference;
                    const qint64 different = DifferentPixels(image, reference);
                    matching += different == 0 ? 1 : 0;
                    result = different == 0  ? QStringLiteral("matches")
                             : different < 0 ? QStringLiteral("differs in size")
                                             : QStringLiteral("differs in %1 of %2 pixels")
                                                   .arg(different)
                                                   .arg(qint64(image.width()) * image.height());
                }
            } catch (const EInvalidGraphic& e) {
                QCOMPARE(e.Message(), QStringLiteral("画像が不正です"));
                result = QStringLiteral("refused");
                withReference += entry.reference == QStringLiteral("-") ? 0 : 1;
            }
            const bool expected =
                result == QStringLiteral("matches") ||
                (result == QStringLiteral("refused") && kRefusedByLibtiff.contains(entry.file)) ||
                (result.startsWith(QStringLiteral("accepted")) &&
                 (entry.reference == QStringLiteral("-") || UntrustedReference(entry.note))) ||
                (result.startsWith(QStringLiteral("differs")) &&
                 kWrongReferences.contains(entry.file));
            if (!expected) {
                unexpected << entry.file + QStringLiteral(": ") + result;
            }
            out << entry.file << '\t' << result << '\t'
                << kWrongReferences.value(entry.file, kRefusedByLibtiff.value(entry.file)) << '\t'
                << entry.note << '\n';
        }
        out << "accepted " << accepted << " of " << entries.size() << ", matching " << matching
            << " of " << withReference << " with a reference\n";
        out.flush();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    }
};

PICBOARD_TEST_MAIN(TiffCorpusTest)
#include "test_tiff_corpus.moc"
