// WebP, AVIF, HEIF and SVG pictures converted to PNG pictures: real files made by the
// formats' own encoders decode as the formats' own decoders decode them (within 2 levels,
// an SVG within 2 % of its pixels) and are kept as a PNG with alpha where they have it;
// damaged files fail with the format's library message; pictures over the limits are refused
// before they are decoded, and SVG documents whose drawing would be unbounded are refused
// or drawn smaller.
#include "base/Exception.h"
#include "graphics/ConvertedPicture.h"
#include "graphics/TPngImage.h"
#include "streams/TMemoryStream.h"
#include "support/TestMain.h"
#include "support/ToolFixtures.h"
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Format = ConvertedPicture::Format;

// An unreadable fixture ends the run. Returned as empty bytes it could pass for a damaged picture,
// which some tests expect to fail.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    return file.readAll();
}

// Takes what follows the last dot. The result is dereferenced unchecked, so the extension must be
// one that ByExtension knows.
Format FormatOf(const QString& file) {
    return *ConvertedPicture::ByExtension(file.section(QLatin1Char('.'), -1));
}

// The PNG the picture keeps, as the board file stores it.
QByteArray StoredPng(const TPngImage& picture) {
    // Taken through WriteData so that the tests judge the bytes that are kept, not pixels held in
    // memory.
    TMemoryStream stream;
    picture.WriteData(stream);
    return stream.Bytes();
}

// The message of the conversion's failure, or empty when it succeeded.
QString FailureOf(Format format, const QByteArray& bytes) {
    try {
        // The converted picture is dropped, since only the failure matters. Other kinds of
        // exception are not caught here and reach Qt Test as errors.
        ConvertedPicture::Convert(format, bytes);
    } catch (const EInvalidGraphic& failure) {
        return failure.Message();
    }
    return QString();
}

// Both namespaces are declared, so a body may use href or xlink:href. The two arguments are filled
// in by a single arg call, so percent signs in the body, as in "100%" or "%89PNG", are not taken
// for placeholders.
QByteArray Svg(const QString& body, const QString& rootAttributes = QString()) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" %1>%2</svg>")
        .arg(rootAttributes, body)
        .toUtf8();
}

// A WebP file of the extended form whose canvas is width x height, with no picture data.
QByteArray WebpCanvas(int width, int height) {
    QByteArray chunk("VP8X");
    // A flag byte announcing alpha, three reserved bytes, then width and height, each less one, in
    // three little-endian bytes. A width of 20000 is stored as 19999, hex 4E1F, in the bytes 1F 4E
    // 00.
    const char payload[10] = {0x10,
                              0,
                              0,
                              0,
                              char((width - 1) & 0xff),
                              char(((width - 1) >> 8) & 0xff),
                              char((width - 1) >> 16),
                              char((height - 1) & 0xff),
                              char(((height - 1) >> 8) & 0xff),
                              char((height - 1) >> 16)};
    // The payload's length of 10 as four little-endian bytes. The explicit count of 4 is needed
    // because a plain C string would end at the first zero.
    chunk += QByteArray("\x0a\0\0\0", 4) + QByteArray(payload, 10);
    QByteArray file = QByteArray("RIFF") + QByteArray(4, '\0') + "WEBP" + chunk;
    // RIFF counts what follows its first 8 bytes, so the size is filled in once the file is
    // complete: 30 bytes in all give 22.
    const auto size = quint32(file.size() - 8);
    for (int i = 0; i < 4; ++i) {
        file[4 + i] = char((size >> (8 * i)) & 0xff);
    }
    return file;
}

// Every 'ispe' box of the file (the pictures' widths and heights) set to width x height.
QByteArray WithSpatialExtent(QByteArray file, quint32 width, quint32 height) {
    // The search finds the box's type. Four bytes of version and flags follow it, so the width
    // starts 8 bytes from there and the height 12.
    qsizetype at = file.indexOf("ispe");
    if (at < 0) {
        // Without this stop the file would come back unchanged and the test would run on a picture
        // of ordinary size.
        qFatal("no ispe box");
    }
    // A file can hold several pictures, such as a separate one for alpha, so the search goes on
    // after the first box. Overwriting in place keeps the file's length and its internal offsets
    // valid.
    for (; at >= 0; at = file.indexOf("ispe", at + 1)) {
        for (int i = 0; i < 4; ++i) {
            // Most significant byte first: 20000 becomes 00 00 4E 20.
            file[at + 8 + i] = char(width >> (24 - 8 * i));
            file[at + 12 + i] = char(height >> (24 - 8 * i));
        }
    }
    return file;
}

} // namespace

// Fixtures come from the formats' own tools where a real file is needed and are written by hand
// where a header or a text is enough. A missing tool skips the rows that need it; the rest still
// run.
class ConvertedPictureTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test and data row, so a temporary directory that could not be made is
    // reported as such and not as a tool's failure.
    void init() { QVERIFY(dir_.isValid()); }

    void matchesTheFormatsOwnDecoder_data() {
        QTest::addColumn<QString>("kind");
        // The rows come from ToolFixtures, so a kind added there is tested here without further
        // change.
        for (const QString& kind : ToolFixtures::Kinds()) {
            QTest::newRow(qPrintable(kind)) << kind;
        }
    }
    void matchesTheFormatsOwnDecoder() {
        QFETCH(QString, kind);
        const QStringList missing = ToolFixtures::MissingTools(kind);
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("not installed (scripts/deps.sh installs them): " +
                             missing.join(QLatin1Char(' '))));
        }
        // The kind also names the file, with dashes for its spaces: "webp lossy" becomes
        // "webp-lossy".
        const ToolFixtures::Made made =
            ToolFixtures::Make(kind, dir_.path(), QString(kind).replace(' ', '-'));
        const std::unique_ptr<TPngImage> picture =
            ConvertedPicture::Convert(FormatOf(made.file), ReadFile(made.file));
        QCOMPARE(picture->ClassName(), QStringLiteral("TPngImage"));
        QCOMPARE(QSize(picture->Width(), picture->Height()), made.reference.size());
        // Reads back the bytes that would be saved, so a fault in writing the PNG is caught along
        // with one in decoding the source.
        const QImage stored = QImage::fromData(StoredPng(*picture), "PNG");
        QVERIFY(!stored.isNull());
        // Alpha must neither be lost nor be added to a picture that had none.
        QCOMPARE(stored.hasAlphaChannel(), made.alpha);
        if (made.vector) {
            // Two SVG renderers smooth edges differently, so a few pixels may differ by a lot. The
            // share of differing pixels is limited there, while for the other formats each pixel's
            // difference is.
            const double share = ToolFixtures::DifferingShare(stored, made.reference);
            QVERIFY2(share <= 0.02, qPrintable(QString::number(share)));
        } else {
            QCOMPARE_LE(ToolFixtures::MaxDifference(stored, made.reference), 2);
        }
    }

    // The format's library says what is wrong; the prefix names the format.
    void damagedFilesFail_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("keep");
        QTest::addColumn<QString>("message");
        // The parentheses are escaped because the messages are patterns. For WebP the reason must
        // be a status name in capitals; for the others any text will do, since its wording is the
        // library's.
        QTest::newRow("webp cut short")
            << "webp lossy" << 60 << "WebP 画像が不正です \\([A-Z_]+\\)";
        // The RIFF header takes 12 bytes and the first chunk's header 8, so the cut at 20 comes
        // just before the chunk's data.
        QTest::newRow("webp header only")
            << "webp lossless alpha" << 20 << "WebP 画像が不正です \\([A-Z_]+\\)";
        QTest::newRow("avif cut short") << "avif alpha" << 200 << "AVIF 画像が不正です \\(.+\\)";
        QTest::newRow("heic cut short") << "heic" << 200 << "HEIF 画像が不正です \\(.+\\)";
        QTest::newRow("svg cut short") << "svg" << 120 << "SVG 画像が不正です \\(.+\\)";
    }
    void damagedFilesFail() {
        QFETCH(QString, kind);
        QFETCH(int, keep);
        QFETCH(QString, message);
        const QStringList missing = ToolFixtures::MissingTools(kind);
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("not installed: " + missing.join(QLatin1Char(' '))));
        }
        const ToolFixtures::Made made =
            ToolFixtures::Make(kind, dir_.path(), QString(kind).replace(' ', '-'));
        QByteArray bytes = ReadFile(made.file);
        // Truncating a file that is already shorter would change nothing, and the undamaged
        // picture would convert.
        QVERIFY(bytes.size() > keep);
        // Only the copy in memory is cut; the file on disk stays whole for other tests that use
        // the same name.
        bytes.truncate(keep);
        const QString failure = FailureOf(FormatOf(made.file), bytes);
        // The anchored pattern has to match the entire message, so extra text before or after it
        // fails the test.
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(message))
                     .match(failure)
                     .hasMatch(),
                 qPrintable(failure));
    }

    void emptyAndForeignDataFail_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // No data and wrong data are told apart: an empty input could still be the start of a
        // file, whereas 64 letters cannot be a WebP header.
        QTest::newRow("webp empty")
            << int(Format::WebP) << QByteArray() << "WebP 画像が不正です (NOT_ENOUGH_DATA)";
        QTest::newRow("webp of text")
            << int(Format::WebP) << QByteArray(64, 'x') << "WebP 画像が不正です (BITSTREAM_ERROR)";
        // The message is given only up to the opening parenthesis, because the reason after it
        // comes from the library.
        QTest::newRow("avif of text")
            << int(Format::Avif) << QByteArray(64, 'x') << "AVIF 画像が不正です (";
        QTest::newRow("heif of text")
            << int(Format::Heif) << QByteArray(64, 'x') << "HEIF 画像が不正です (";
        QTest::newRow("svg of text")
            << int(Format::Svg) << QByteArray("not xml") << "SVG 画像が不正です (";
        // Well-formed XML gets past the parser, so it is the check of the root element that must
        // refuse it.
        QTest::newRow("svg of other xml") << int(Format::Svg) << QByteArray("<html/>")
                                          << "SVG 画像が不正です (the root element is not svg)";
    }
    void emptyAndForeignDataFail() {
        QFETCH(int, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // The format travels through the data table as an int and is turned back into the enum
        // here.
        const QString failure = FailureOf(Format(format), bytes);
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
    }

    // Sizes over the pixel limit are refused from the header, before any pixel is decoded
    // (the AV1 and HEVC data of these files are far too small for the sizes they claim).
    void overTheLimitRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // The sizes in the message show that the dimensions were read from the header. For AVIF
        // and HEIF only the prefix is fixed, as the reason may be the library's.
        QTest::newRow("webp") << "webp canvas"
                              << "WebP 画像が不正です (20000 × 20000";
        QTest::newRow("avif") << "avif alpha"
                              << "AVIF 画像が不正です (";
        QTest::newRow("heic") << "heic"
                              << "HEIF 画像が不正です (";
        QTest::newRow("svg") << "svg 20000"
                             << "SVG 画像が不正です (20000 × 20000";
    }
    void overTheLimitRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QByteArray bytes;
        Format format = Format::WebP;
        if (kind == QLatin1String("webp canvas")) {
            // This row and the SVG one are built in memory, so they run even where no encoder is
            // installed.
            bytes = WebpCanvas(20000, 20000);
        } else if (kind == QLatin1String("svg 20000")) {
            format = Format::Svg;
            // The rectangle is only 10 x 10: it is the size the document claims that must be
            // refused, whatever is drawn in it.
            bytes = Svg(QStringLiteral("<rect width=\"10\" height=\"10\"/>"),
                        QStringLiteral("width=\"20000\" height=\"20000\""));
        } else {
            const QStringList missing = ToolFixtures::MissingTools(kind);
            if (!missing.isEmpty()) {
                QSKIP(qPrintable("not installed: " + missing.join(QLatin1Char(' '))));
            }
            const ToolFixtures::Made made =
                ToolFixtures::Make(kind, dir_.path(), QStringLiteral("big"));
            format = FormatOf(made.file);
            // A genuine file with nothing but its stated size altered, so the failure can be put
            // down to the size.
            bytes = WithSpatialExtent(ReadFile(made.file), 20000, 20000);
        }
        const QString failure = FailureOf(format, bytes);
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
    }

    // The size an SVG gives, in CSS pixels; else its view box's proportions at 512 pixels on
    // the longer side; a render over the pixel bound is drawn smaller, and so is one whose
    // many elements would each cover too many pixels.
    void svgSizes_data() {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QSize>("size");
        const QString rect = QStringLiteral("<rect width=\"100%\" height=\"100%\" fill=\"red\"/>");
        QTest::newRow("pixels") << "width=\"30\" height=\"20\"" << rect << QSize(30, 20);
        // CSS has 96 pixels to the inch and 72 points to the inch, so 1in and 72pt both come to
        // 96.
        QTest::newRow("units") << "width=\"1in\" height=\"72pt\"" << rect << QSize(96, 96);
        // The longer side becomes 512 and the other follows: 200 x 100 is enlarged 2.56 times to
        // 512 x 256.
        QTest::newRow("view box") << "viewBox=\"0 0 200 100\"" << rect << QSize(512, 256);
        QTest::newRow("tall view box") << "viewBox=\"0,0,10,40\"" << rect << QSize(128, 512);
        // Percentages have nothing to refer to here, so they count as no size and the view box's
        // 50 to 100 gives 256 x 512.
        QTest::newRow("percentages")
            << "width=\"100%\" height=\"50%\" viewBox=\"0 0 50 100\"" << rect << QSize(256, 512);
        QTest::newRow("nothing") << "" << rect << QSize(512, 512);
        // 8192 x 4096 is 2^25 pixels. Dividing both sides by the square root of 2 and rounding
        // down gives 5792 x 2896, or 16773632 pixels, just under 2^24.
        QTest::newRow("over the render bound")
            << "width=\"8192\" height=\"4096\"" << rect << QSize(5792, 2896);
        QString many;
        // At 4000 x 4000 the picture is under 2^24 pixels, so here the number of elements decides
        // the size. A thousand rectangles, each covering 2071 x 2071, come to about 4.29 billion
        // pixels painted.
        for (int i = 0; i < 1000; ++i) {
            many += rect;
        }
        QTest::newRow("many elements")
            << "width=\"4000\" height=\"4000\"" << many << QSize(2071, 2071);
    }
    void svgSizes() {
        QFETCH(QString, attributes);
        QFETCH(QString, body);
        QFETCH(QSize, size);
        const std::unique_ptr<TPngImage> picture =
            ConvertedPicture::Convert(Format::Svg, Svg(body, attributes));
        QCOMPARE(QSize(picture->Width(), picture->Height()), size);
    }

    // Documents whose drawing has no bound are refused before Qt SVG reads them.
    void unboundedSvgRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QString fan = QStringLiteral("<rect id=\"l0\" width=\"1\" height=\"1\"/>");
        // Each level refers ten times to the one below it, so 80 use elements in the text stand
        // for 10^8 rectangles once expanded. A limit on file size or on written elements would not
        // notice.
        for (int level = 1; level <= 8; ++level) {
            fan += QStringLiteral("<g id=\"l%1\">").arg(level);
            for (int i = 0; i < 10; ++i) {
                fan += QStringLiteral("<use xlink:href=\"#l%1\"/>").arg(level - 1);
            }
            fan += QStringLiteral("</g>");
        }
        QTest::newRow("use fan-out") << Svg(fan) << "with references expanded";
        // The two halves of the cycle use different spellings of the reference, so a check that
        // follows only one of them would miss it.
        QTest::newRow("cyclic use")
            << Svg(QStringLiteral("<g id=\"a\"><use href=\"#b\"/></g>"
                                  "<g id=\"b\"><use xlink:href=\"#a\"/></g>"))
            << "a cyclic use reference";
        QTest::newRow("use of itself") << Svg(QStringLiteral("<g id=\"a\"><use href=\"#a\"/></g>"))
                                       << "a cyclic use reference";
        // The tags are balanced, so the XML is valid and the 300 levels alone cause the refusal.
        QTest::newRow("deep nesting") << Svg(QString(QStringLiteral("<g>")).repeated(300) +
                                             QString(QStringLiteral("</g>")).repeated(300))
                                      << "elements nested more than 256 deep";
        // Written out, the groups are only a few levels deep; the depth comes from following
        // references. The 199 links alone would stay under 256, but with two groups around each
        // they reach at least 398. One use per link keeps the number of elements small.
        QString chain = QStringLiteral("<rect id=\"c0\" width=\"1\" height=\"1\"/>");
        for (int i = 1; i < 200; ++i) {
            chain +=
                QStringLiteral("<g id=\"c%1\"><g><use href=\"#c%2\"/></g></g>").arg(i).arg(i - 1);
        }
        QTest::newRow("deep references") << Svg(chain) << "references nested more than 256 deep";
        // The refusal must not depend on whether the file exists or can be read: a document may
        // not reach outside itself.
        QTest::newRow("picture from a file")
            << Svg(QStringLiteral("<image width=\"5\" height=\"5\" xlink:href=\"/etc/hostname\"/>"))
            << "a picture names another file";
        // The fan-out document again, this time labelled as PNG. The data has to be examined,
        // since trusting the label would let the unbounded drawing in through the picture.
        const QString svgInside = QString::fromLatin1(Svg(fan).toBase64());
        QTest::newRow("svg picture inside")
            << Svg(QStringLiteral("<image width=\"5\" height=\"5\" "
                                  "xlink:href=\"data:image/png;base64,%1\"/>")
                       .arg(svgInside))
            << "a picture in the document is not PNG, JPEG or GIF";
        QTest::newRow("picture not in base64")
            << Svg(QStringLiteral("<image width=\"5\" height=\"5\" "
                                  "xlink:href=\"data:image/png,%89PNG\"/>"))
            << "a picture in the document is not in base64";
        // The bytes 1F 8B open a gzip stream. Compressed SVG is refused as it is, which agrees
        // with namesOfFormats, where "svgz" is no known extension.
        QTest::newRow("compressed") << QByteArray("\x1f\x8b\x08\x00", 4) << "";
    }
    void unboundedSvgRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString failure = FailureOf(Format::Svg, bytes);
        // The prefix is checked apart from the reason, so text may stand around the reason within
        // the parentheses.
        QVERIFY2(failure.startsWith(QStringLiteral("SVG 画像が不正です (")), qPrintable(failure));
        QVERIFY2(failure.contains(reason), qPrintable(failure));
    }

    // Case does not matter, and "heif" and "heic" lead to the same format. PNG has no entry by
    // extension or MIME type, as it is what the others are converted to.
    void namesOfFormats() {
        QCOMPARE(ConvertedPicture::ByExtension(QStringLiteral("WebP")), Format::WebP);
        QCOMPARE(ConvertedPicture::ByExtension(QStringLiteral("heif")), Format::Heif);
        QCOMPARE(ConvertedPicture::ByExtension(QStringLiteral("HEIC")), Format::Heif);
        QVERIFY(!ConvertedPicture::ByExtension(QStringLiteral("png")));
        QVERIFY(!ConvertedPicture::ByExtension(QStringLiteral("svgz")));
        QCOMPARE(ConvertedPicture::ByMimeType(QStringLiteral("image/svg+xml")), Format::Svg);
        QCOMPARE(ConvertedPicture::ByMimeType(QStringLiteral("image/avif")), Format::Avif);
        QVERIFY(!ConvertedPicture::ByMimeType(QStringLiteral("image/png")));
    }

private:
    // Shared by the tests and removed with its contents when the test object goes. Names are made
    // from the kind, so tests that need the same kind use the same file name.
    QTemporaryDir dir_;
};

PICBOARD_TEST_MAIN(ConvertedPictureTest)
#include "test_converted_picture.moc"
