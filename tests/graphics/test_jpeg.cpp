// The JPEG picture: header-only loading with the decoder's error numbers, decoding on the
// first draw, decoding a region alone and a painted part first, damaged scans, CMYK
// colours, the pixel limit and the board-file data.
#include "base/Exception.h"
#include "graphics/DecodeJob.h"
#include "graphics/TJPEGImage.h"
#include "streams/TMemoryStream.h"
#include "support/CodecWriters.h"
#include "support/RenderGraphic.h"
#include "support/TaggedPictures.h"
#include "support/TestMain.h"
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <jpeglib.h>
// jerror.h after jpeglib.h
#include <jerror.h>

namespace {

// Four 32 x 32 squares: red, green / blue, white.
QImage Quadrants() {
    // The borders at 32 fall on multiples of 8 and 16, so each coded block holds one colour and
    // the squares stay clean away from their edges.
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool right = x >= 32, bottom = y >= 32;
            image.setPixel(x, y,
                           bottom ? (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255))
                                  : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
        }
    }
    return image;
}

// A greyscale picture, its top half of one level and its bottom half of another.
QImage GreyHalves(int top, int bottom) {
    QImage image(32, 32, QImage::Format_Grayscale8);
    for (int y = 0; y < 32; ++y) {
        // One byte per pixel, so 32 bytes fill a row. Rows 0 to 15 get the top level and rows 16
        // to 31 the bottom one.
        std::fill_n(image.scanLine(y), 32, uchar(y < 16 ? top : bottom));
    }
    return image;
}

// Returns the place of the 0xFF byte before the marker's first appearance. Callers do arithmetic
// on the result, so the marker has to be present.
qsizetype MarkerOffset(const QByteArray& jpeg, char marker) {
    return jpeg.indexOf(QByteArray("\xFF") + marker);
}

// The JPEG with its frame header claiming another size.
QByteArray WithSize(QByteArray jpeg, int width, int height) {
    // 0xC0 marks a baseline frame, so the JPEG passed in has to be a baseline one.
    const qsizetype sof = MarkerOffset(jpeg, '\xC0');
    // After the marker come two bytes of length and one of precision, which puts the height at 5
    // and the width at 7, both big-endian. The scan is left as it was and still codes the old
    // size.
    qToBigEndian(quint16(height), jpeg.data() + sof + 5);
    qToBigEndian(quint16(width), jpeg.data() + sof + 7);
    return jpeg;
}

// A picture whose colours change across it, so that any misplaced pixel shows.
QImage Pattern(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb(x * 255 / width, y * 255 / height, ((x / 7) ^ (y / 5)) * 23 % 256));
        }
    }
    return image.convertToFormat(format);
}

// The picture drawn at its own size onto a canvas clipped to clip.
QImage RenderClipped(const TGraphic& picture, const QRect& clip) {
    QImage canvas(picture.Width(), picture.Height(), QImage::Format_RGB32);
    // Whatever the clip keeps out stays black, which smallPaintedPartDecodesFirst uses to see that
    // nothing was painted outside.
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setClipRect(clip);
    // The target is the full picture in each case; the painter's clip alone tells the picture how
    // little of it is being painted.
    picture.Draw(painter, QRect(0, 0, picture.Width(), picture.Height()));
    return canvas;
}

// The message a refused header carries: the number is libjpeg's own error code, so the tests name
// the codes from jerror.h.
QString ErrorText(int number) {
    return QStringLiteral("JPEG エラー #%1").arg(number);
}

} // namespace

class JpegTest : public QObject {
    Q_OBJECT
private slots:
    void loadReadsHeaderOnly_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("grayscale");
        QTest::addColumn<bool>("progressive");
        const QImage colour = Quadrants();
        QTest::newRow("baseline colour") << CodecWriters::Jpeg(colour) << false << false;
        QTest::newRow("progressive colour")
            << CodecWriters::Jpeg(colour, 90, true) << false << true;
        QTest::newRow("greyscale") << CodecWriters::Jpeg(GreyHalves(10, 20)) << true << false;
    }
    void loadReadsHeaderOnly() {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, grayscale);
        QFETCH(bool, progressive);
        TJPEGImage picture;
        picture.LoadFromBytes(jpeg);
        // The greyscale row uses the 32 x 32 helper picture and the colour rows the 64 x 64 one.
        QCOMPARE(picture.Width(), grayscale ? 32 : 64);
        QCOMPARE(picture.Height(), grayscale ? 32 : 64);
        QVERIFY(!picture.Empty());
        QCOMPARE(picture.Grayscale(), grayscale);
        QCOMPARE(picture.ProgressiveEncoding(), progressive);
        // Size, greyscale and progressive flags have all been asked for by now, and none of them
        // may have set off a decode. The draw on the next line does.
        QVERIFY(!picture.Decoded());
        RenderGraphic(picture);
        QVERIFY(picture.Decoded());
    }

    void headerErrors_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("number");
        const QByteArray jpeg = CodecWriters::Jpeg(Quadrants());
        QTest::newRow("empty") << QByteArray() << int(JERR_INPUT_EMPTY);
        // The explicit length of 16 keeps the zero bytes: 8 of signature, 4 of chunk length and 4
        // of chunk name.
        QTest::newRow("png data") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                  << int(JERR_NO_SOI);
        QTest::newRow("text") << QByteArray("hello, world") << int(JERR_NO_SOI);
        QTest::newRow("zero width") << WithSize(jpeg, 0, 64) << int(JERR_EMPTY_IMAGE);
        // 20000 x 20000 is 400,000,000 pixels, against a limit of 16384 x 16384 = 268,435,456.
        QTest::newRow("over the pixel limit")
            << WithSize(jpeg, 20000, 20000) << int(JERR_IMAGE_TOO_BIG);
        // One row more than headerAtThePixelLimitLoads accepts, so the two tests together fix the
        // limit to the exact row.
        QTest::newRow("one row over the pixel limit")
            << WithSize(jpeg, 16384, 16385) << int(JERR_IMAGE_TOO_BIG);
        // Everything before the scan marker is kept, so the frame header is read properly and the
        // missing scan is what gets reported.
        QTest::newRow("cut before the scan")
            << jpeg.left(MarkerOffset(jpeg, '\xDA')) << int(JERR_SOF_NO_SOS);
        // Six bytes keep the marker, the length, the precision and half of the height, so the
        // segment is shorter than its length field says.
        QTest::newRow("cut inside the frame header")
            << jpeg.left(MarkerOffset(jpeg, '\xC0') + 6) << int(JERR_BAD_LENGTH);
    }
    void headerErrors() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, number);
        TJPEGImage picture;
        try {
            picture.LoadFromBytes(bytes);
            QFAIL("the header was accepted");
        } catch (const EInvalidGraphic& e) {
            QCOMPARE(e.Message(), ErrorText(number));
        }
        // The picture was new, so a refused header has to leave it empty and not half filled in
        // with a size.
        QVERIFY(picture.Empty());
    }

    void headerAtThePixelLimitLoads() {
        TJPEGImage picture;
        // Loading reads the header alone, so a claimed size of 268 million pixels costs nothing
        // here, although the scan codes 64 x 64. The test does not draw the picture.
        picture.LoadFromBytes(WithSize(CodecWriters::Jpeg(Quadrants()), 16384, 16384));
        QCOMPARE(qint64(picture.Width()) * picture.Height(), TGraphic::kMaxPixels);
    }

    void tooManyProgressiveScansDrawGrey() {
        // The last scan repeated hundreds of times: each repeat costs a pass over the
        // whole picture, so the decoder gives up and the picture draws grey.
        QByteArray jpeg = CodecWriters::Jpeg(Quadrants(), 90, true);
        const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
        // Runs from the last scan marker up to the two-byte end marker, which is left out so that
        // the copies can go in front of it.
        const QByteArray scan = jpeg.mid(lastScan, jpeg.size() - 2 - lastScan);
        jpeg.insert(jpeg.size() - 2, scan.repeated(600));
        TJPEGImage picture;
        picture.LoadFromBytes(jpeg);
        const QImage drawn = RenderGraphic(picture);
        // This pixel is red in the source, so grey shows that the decode was given up and not
        // merely cut off near the end.
        QVERIFY(NearColour(drawn.pixel(4, 4), qRgb(128, 128, 128), 2));

        QByteArray fewScans = CodecWriters::Jpeg(Quadrants(), 90, true);
        // Five repeats stay below the point of giving up and the picture keeps its red: a repeated
        // scan as such is no reason to refuse.
        fewScans.insert(fewScans.size() - 2, scan.repeated(5));
        // The same object is loaded again, so the grey result of the first file must not survive
        // the new load.
        picture.LoadFromBytes(fewScans);
        QVERIFY(NearColour(RenderGraphic(picture).pixel(4, 4), qRgb(255, 0, 0), 8));
    }

    // A decode of several scans holds every block's 64 16-bit coefficients, which the
    // header reports for the pixel budget to take their room; one of one scan holds none.
    void coefficientBytesOfSeveralScans_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<qint64>("bytes");
        const QImage pattern = Pattern(100, 60);
        QTest::newRow("baseline") << CodecWriters::Jpeg(pattern) << qint64(0);
        // 4:2:0 in MCUs of 16 x 16: Y of 14 x 8 blocks, each chroma of 7 x 4.
        QTest::newRow("progressive 4:2:0")
            << CodecWriters::SubsampledJpeg(pattern, 2, 2, true) << qint64((112 + 2 * 28) * 128);
        QTest::newRow("progressive 4:4:4")
            << CodecWriters::SubsampledJpeg(pattern, 1, 1, true) << qint64(3 * 13 * 8 * 128);
        QTest::newRow("progressive grey")
            << CodecWriters::Jpeg(Pattern(100, 60, QImage::Format_Grayscale8), 90, true)
            << qint64(13 * 8 * 128);
        QTest::newRow("empty scans, 16384 x 16384")
            << CodecWriters::ProgressiveJpegOfEmptyScans(16384, 16384, 1, 2) << (qint64(1) << 29);
    }
    void coefficientBytesOfSeveralScans() {
        QFETCH(QByteArray, jpeg);
        QFETCH(qint64, bytes);
        QCOMPARE(JpegDecoder::ReadHeader(jpeg, {TGraphic::kMaxPixels}).coefficientBytes, bytes);
    }

    // Each scan is a pass over the blocks of its components: a decode makes at most 16
    // passes over each block (a million over small pictures), and a file that asks for more
    // decodes grey. The first scan covers every component's blocks, each of the others one
    // component's.
    void scanPassesBoundTheWork_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("grey, 16 passes a block") << 4096 << 1 << 16 << true;
        QTest::newRow("grey, 17 passes a block") << 4096 << 1 << 17 << false;
        QTest::newRow("colour, 16 passes a block") << 4096 << 3 << 46 << true;
        QTest::newRow("colour, one scan more") << 4096 << 3 << 47 << false;
        QTest::newRow("small, 500 scans") << 256 << 1 << 500 << true;
        QTest::newRow("small, 501 scans") << 256 << 1 << 501 << false;
    }
    void scanPassesBoundTheWork() {
        QFETCH(int, side);
        QFETCH(int, components);
        QFETCH(int, scans);
        QFETCH(bool, decoded);
        const QByteArray jpeg =
            CodecWriters::ProgressiveJpegOfEmptyScans(side, side, components, scans);
        const JpegDecoder::Header header = JpegDecoder::ReadHeader(jpeg, {TGraphic::kMaxPixels});
        QVERIFY(header.progressive);
        // The top-left blocks' level where the scans are read, the grey of a refusal where not.
        const QImage top = JpegDecoder::DecodeRegion(jpeg, header, QRect(0, 0, 8, 8));
        QVERIFY(
            NearColour(top.pixel(0, 0), decoded ? qRgb(191, 191, 191) : qRgb(128, 128, 128), 2));
    }

    void failedLoadKeepsThePicture() {
        TJPEGImage picture;
        picture.LoadFromBytes(CodecWriters::Jpeg(Quadrants()));
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, picture.LoadFromBytes("not a jpeg"));
        QCOMPARE(picture.Width(), 64);
        // Nothing was drawn before the failed load, so this is the first decode. It works because
        // the refused load left the earlier JPEG bytes in place as well as the size.
        QVERIFY(NearColour(RenderGraphic(picture).pixel(10, 10), qRgb(255, 0, 0), 8));
    }

    void drawsTheColours_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QRgb>("topLeft");
        QTest::addColumn<QRgb>("bottomRight");
        const QImage colour = Quadrants();
        QTest::newRow("baseline") << CodecWriters::Jpeg(colour) << qRgb(255, 0, 0)
                                  << qRgb(255, 255, 255);
        QTest::newRow("progressive")
            << CodecWriters::Jpeg(colour, 95, true) << qRgb(255, 0, 0) << qRgb(255, 255, 255);
        QTest::newRow("greyscale")
            << CodecWriters::Jpeg(GreyHalves(60, 200)) << qRgb(60, 60, 60) << qRgb(200, 200, 200);
        // Red as inks: no cyan, full magenta and yellow, no black.
        QTest::newRow("cmyk") << CodecWriters::CmykJpeg(16, 16, {0, 255, 255, 0}, false)
                              << qRgb(255, 0, 0) << qRgb(255, 0, 0);
        // Adobe files store the inks inverted: 255, 0, 0, 255 means no cyan, full magenta and
        // yellow, and no black, so this is the same red as the row above.
        QTest::newRow("adobe inverted cmyk")
            << CodecWriters::CmykJpeg(16, 16, {255, 0, 0, 255}, true) << qRgb(255, 0, 0)
            << qRgb(255, 0, 0);
        // With inverted inks each colour is ink times black over 255: red and green are 0 and blue
        // is 255 * 127 / 255 = 127.
        QTest::newRow("adobe inverted cmyk, dark blue")
            << CodecWriters::CmykJpeg(16, 16, {0, 0, 255, 127}, true) << qRgb(0, 0, 127)
            << qRgb(0, 0, 127);
    }
    void drawsTheColours() {
        QFETCH(QByteArray, jpeg);
        QFETCH(QRgb, topLeft);
        QFETCH(QRgb, bottomRight);
        TJPEGImage picture;
        picture.LoadFromBytes(jpeg);
        const QImage drawn = RenderGraphic(picture);
        QVERIFY(NearColour(drawn.pixel(4, 4), topLeft, 8));
        // Four pixels in from the far corner, which for the greyscale picture lies in the bottom
        // half. The tolerance of 8 levels allows for lossy coding.
        QVERIFY(NearColour(drawn.pixel(drawn.width() - 4, drawn.height() - 4), bottomRight, 8));
    }

    void repeatedDrawsKeepOneDecodedImage() {
        TJPEGImage picture;
        picture.LoadFromBytes(CodecWriters::Jpeg(Quadrants()));
        const QImage first = RenderGraphic(picture);
        const QImage second = RenderGraphic(picture, QSize(32, 32));
        // The draw at 32 x 32 in between must not replace or rescale the decoded image, so the
        // third draw has to equal the first pixel for pixel.
        QCOMPARE(RenderGraphic(picture), first);
        QVERIFY(NearColour(second.pixel(2, 2), qRgb(255, 0, 0), 8));
    }

    void damagedScanLoadsAndDraws_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("greyAtTheEnd");
        const QByteArray jpeg = CodecWriters::Jpeg(Quadrants(), 95);
        // The scan marker and its header take 14 bytes with three components, so 20 lands inside
        // the coded data and leaves the header whole.
        const qsizetype scan = MarkerOffset(jpeg, '\xDA') + 20;
        // Keeps a third of the coded data. The top-left square is decoded by then and the
        // bottom-right one is never reached, so it has to come out grey.
        QTest::newRow("cut in the scan") << jpeg.left(scan + (jpeg.size() - scan) / 3) << true;
        QByteArray garbage = jpeg;
        // Damage starts halfway through the coded data and stops 40 bytes before the end. What it
        // decodes to is not predictable, so for this row only the top-left pixel is checked.
        for (qsizetype i = scan + (jpeg.size() - scan) / 2; i < garbage.size() - 40; ++i) {
            garbage[i] = char(i * 37);
        }
        QTest::newRow("garbage in the scan") << garbage << false;
        // Drops the two-byte end marker and keeps all the coded data.
        QTest::newRow("no end marker") << jpeg.left(jpeg.size() - 2) << false;
    }
    void damagedScanLoadsAndDraws() {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, greyAtTheEnd);
        TJPEGImage picture;
        picture.LoadFromBytes(jpeg);
        const QImage drawn = RenderGraphic(picture);
        QVERIFY(NearColour(drawn.pixel(4, 4), qRgb(255, 0, 0), 8));
        if (greyAtTheEnd) {
            QVERIFY(NearColour(drawn.pixel(60, 60), qRgb(128, 128, 128), 8));
        }
    }

    // A region decodes to exactly the pixels of the whole decode there, wherever it lies.
    void regionHasTheWholeDecodesPixels_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QRect>("region");
        const QByteArray colour = CodecWriters::Jpeg(Pattern(300, 200), 90);
        QTest::newRow("top-left corner") << colour << QRect(0, 0, 40, 30);
        QTest::newRow("middle, unaligned") << colour << QRect(101, 67, 50, 41);
        QTest::newRow("bottom-right corner") << colour << QRect(250, 170, 50, 30);
        // Cut to the picture this is 20 x 30 pixels at (280, 0): columns 300 and up and the ten
        // rows above the top fall away.
        QTest::newRow("past the edges") << colour << QRect(280, -10, 90, 40);
        QTest::newRow("whole rows") << colour << QRect(0, 99, 300, 3);
        QTest::newRow("progressive")
            << CodecWriters::Jpeg(Pattern(300, 200), 90, true) << QRect(133, 120, 60, 70);
        QTest::newRow("greyscale")
            << CodecWriters::Jpeg(Pattern(300, 200, QImage::Format_Grayscale8))
            << QRect(77, 33, 20, 100);
        QTest::newRow("cmyk") << CodecWriters::CmykJpeg(64, 48, {0, 200, 255, 30}, true)
                              << QRect(20, 20, 10, 10);
    }
    void regionHasTheWholeDecodesPixels() {
        QFETCH(QByteArray, jpeg);
        QFETCH(QRect, region);
        const JpegDecoder::Header header = JpegDecoder::ReadHeader(jpeg, {TGraphic::kMaxPixels});
        const QImage whole = JpegDecoder::Decode(jpeg, header);
        const QImage part = JpegDecoder::DecodeRegion(jpeg, header, region);
        const QRect expected = region & whole.rect();
        // The part's offset says where it lies in the picture. It may be larger than the region
        // asked for, so the comparison below uses the area it really covers.
        const QRect got(part.offset(), part.size());
        QVERIFY(got.contains(expected));
        // The surplus around the region must still lie inside the picture, since copy would fill
        // anything beyond it with blank pixels.
        QVERIFY(whole.rect().contains(got));
        QCOMPARE(part.format(), whole.format());
        const QImage same = whole.copy(got);
        QCOMPARE(part, same);
    }

    // A picture decoded in horizontal bands, each on its own, has exactly the pixels of the
    // whole decode: band edges anywhere, every chroma subsampling, odd sizes, greyscale.
    void bandsHaveTheWholeDecodesPixels_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("bands");
        // Sizes that do and do not fill whole blocks. The smallest, 17 x 9 in 7 bands, gives bands
        // of one or two rows, thinner than any block.
        for (const QSize size : {QSize(300, 200), QSize(301, 203), QSize(97, 61), QSize(17, 9)}) {
            const QImage pattern = Pattern(size.width(), size.height());
            const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            // h and v are the sampling factors passed to the writer: 2 and 2 halve the chroma in
            // both directions, 1 and 1 leave it at full size.
            for (const auto& [h, v, label] :
                 {std::tuple{2, 2, "4:2:0"}, std::tuple{2, 1, "4:2:2"}, std::tuple{1, 1, "4:4:4"},
                  std::tuple{1, 2, "4:4:0"}}) {
                for (const int bands : {2, 3, 7}) {
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1 %2 in %3").arg(name, QLatin1String(label)).arg(bands)))
                        << CodecWriters::SubsampledJpeg(pattern, h, v) << bands;
                }
            }
            QTest::newRow(qPrintable(name + QStringLiteral(" greyscale in 3")))
                << CodecWriters::Jpeg(
                       Pattern(size.width(), size.height(), QImage::Format_Grayscale8))
                << 3;
        }
    }
    void bandsHaveTheWholeDecodesPixels() {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, bands);
        const JpegDecoder::Header header = JpegDecoder::ReadHeader(jpeg, {TGraphic::kMaxPixels});
        const QImage whole = JpegDecoder::Decode(jpeg, header);
        QImage banded(whole.size(), whole.format());
        // Gives the rows a known content first, so that a row no band writes shows up as a
        // difference.
        banded.fill(0x5A);
        for (int band = 0; band < bands; ++band) {
            // Edges that fall anywhere, not only on block rows.
            const int top = header.height * band / bands;
            // The same expression as the next band's top, so the bands meet with no gap or
            // overlap: 203 rows in 3 bands split at 67 and 135.
            const int bottom = header.height * (band + 1) / bands;
            if (bottom > top) {
                // Each band is written straight into its place in the shared image, and
                // bytesPerLine carries the image's own row stride. A false result would mean that
                // the band cannot match the whole decode.
                QVERIFY(JpegDecoder::DecodeRowsInto(jpeg, header, top, bottom - top,
                                                    banded.scanLine(top), banded.bytesPerLine()));
            }
        }
        QCOMPARE(banded, whole);
    }
    // One decoder read in pieces gives each piece the whole decode's rows, skipping those
    // between; rows above those already read are refused, and every read after a refusal.
    void rowReaderReadsPiecesDownwards() {
        const QByteArray jpeg = CodecWriters::SubsampledJpeg(Pattern(120, 83), 2, 2);
        const JpegDecoder::Header header = JpegDecoder::ReadHeader(jpeg, {TGraphic::kMaxPixels});
        const QImage whole = JpegDecoder::Decode(jpeg, header);
        QImage rows(whole.size(), whole.format());
        JpegDecoder::RowReader reader(jpeg, header);
        QVERIFY(reader.Read(0, 17, rows.scanLine(0), rows.bytesPerLine()));
        // Rows 17 to 29 are skipped, and 30 + 53 = 83 reaches the last row.
        QVERIFY(reader.Read(30, 53, rows.scanLine(30), rows.bytesPerLine()));
        // The two pieces are compared separately because the rows between them were never written.
        QCOMPARE(rows.copy(0, 0, 120, 17), whole.copy(0, 0, 120, 17));
        QCOMPARE(rows.copy(0, 30, 120, 53), whole.copy(0, 30, 120, 53));
        JpegDecoder::RowReader again(jpeg, header);
        QVERIFY(again.Read(40, 8, rows.scanLine(40), rows.bytesPerLine()));
        // Rows 0 to 47 are already behind this reader, whether read or skipped, so row 20 cannot
        // be reached again.
        QVERIFY(!again.Read(20, 8, rows.scanLine(20), rows.bytesPerLine()));
        // Row 60 lies below the rows read and would be in order for a reader without a refusal
        // behind it.
        QVERIFY(!again.Read(60, 8, rows.scanLine(60), rows.bytesPerLine()));
    }
    // What a band cannot decode as the whole decode would is refused, for a whole decode.
    void bandsRefusedWhereTheyWouldDiffer_data() {
        QTest::addColumn<QByteArray>("jpeg");
        const QImage pattern = Pattern(120, 80);
        QTest::newRow("progressive") << CodecWriters::SubsampledJpeg(pattern, 2, 2, true);
        QTest::newRow("cmyk") << CodecWriters::CmykJpeg(64, 48, {0, 200, 255, 30}, true);
        QByteArray cut = CodecWriters::Jpeg(pattern);
        // Takes off the last third of the file, so the header is intact and the coded data ends
        // before the bottom half is complete.
        cut.chop(cut.size() / 3);
        QTest::newRow("cut short") << cut;
    }
    void bandsRefusedWhereTheyWouldDiffer() {
        QFETCH(QByteArray, jpeg);
        const JpegDecoder::Header header = JpegDecoder::ReadHeader(jpeg, {TGraphic::kMaxPixels});
        QImage rows(header.width, header.height, QImage::Format_RGB32);
        // The bottom half is asked for because that is where the cut file runs out. ReadHeader
        // accepts each of these files; the refusal is the false returned here.
        QVERIFY(!JpegDecoder::DecodeRowsInto(
            jpeg, header, header.height / 2, header.height - header.height / 2,
            rows.scanLine(header.height / 2), rows.bytesPerLine()));
    }

    // A picture decoded ahead in bands, each a job of its own, draws the whole decode's
    // pixels whatever the edges, whichever bands go on with the decoder above them and
    // whichever order the bands run in, also when no band was queued (the draw runs them); one that
    // a band cannot decode as the whole decode would (a cut scan, CMYK inks, a progressive file)
    // draws the whole decode's pixels too.
    void decodedAheadInBandsDrawsTheWholeDecode_data() {
        QTest::addColumn<QByteArray>("jpeg");
        // Band borders as fractions of the height, from 0 to 1: one more than there are bands, and
        // two equal neighbours make an empty band.
        QTest::addColumn<std::vector<double>>("edges");
        // One flag per band, 1 where the band goes on with the decoder of the band above it. An
        // empty list lets each band start its own.
        QTest::addColumn<std::vector<char>>("continued");
        QTest::addColumn<int>("queued"); // 1 in band order, -1 backwards, 0 none
        const QByteArray plain = CodecWriters::SubsampledJpeg(Pattern(301, 203), 2, 2);
        QByteArray cut = plain;
        cut.chop(cut.size() / 3);
        const std::vector<double> halves{0, 0.5, 1};
        QTest::newRow("halves") << plain << halves << std::vector<char>{} << 1;
        QTest::newRow("halves, one decoder") << plain << halves << std::vector<char>{0, 1} << 1;
        // Bands 1 and 3 go on from bands 0 and 2. Queued backwards, each of them comes before the
        // band whose decoder it needs.
        QTest::newRow("uneven, some going on, backwards")
            << plain << std::vector<double>{0, 0.61, 0.84, 0.94, 1} << std::vector<char>{0, 1, 0, 1}
            << -1;
        // The second band and the last are empty, and the one from 0.999 to 1 covers less than one
        // of the 203 rows. All of them are marked as going on.
        QTest::newRow("empty and thin bands going on")
            << plain << std::vector<double>{0, 0.2, 0.2, 0.999, 1, 1}
            << std::vector<char>{0, 1, 1, 1, 1} << 1;
        QTest::newRow("none queued")
            << plain << std::vector<double>{0, 0.3, 0.7, 1} << std::vector<char>{0, 0, 1} << 0;
        QTest::newRow("cut scan") << cut << halves << std::vector<char>{} << 1;
        QTest::newRow("cut scan, one decoder") << cut << halves << std::vector<char>{0, 1} << 1;
        QTest::newRow("cmyk") << CodecWriters::CmykJpeg(64, 48, {0, 200, 255, 30}, true) << halves
                              << std::vector<char>{0, 1} << 1;
        QTest::newRow("progressive") << CodecWriters::SubsampledJpeg(Pattern(120, 80), 2, 2, true)
                                     << halves << std::vector<char>{} << 1;
    }
    void decodedAheadInBandsDrawsTheWholeDecode() {
        QFETCH(QByteArray, jpeg);
        QFETCH(std::vector<double>, edges);
        QFETCH(std::vector<char>, continued);
        QFETCH(int, queued);
        TJPEGImage picture;
        picture.LoadFromBytes(jpeg);
        const QRect rect(0, 0, picture.Width(), picture.Height());
        std::vector<std::shared_ptr<DecodeJob>> jobs =
            picture.DecodeAheadInBands(rect, rect, edges, continued);
        // A progressive file gets no jobs at all. The CMYK and cut files do get them, so there the
        // switch to a whole decode has to happen later.
        QCOMPARE(jobs.empty(), picture.ProgressiveEncoding());
        if (queued < 0) {
            std::reverse(jobs.begin(), jobs.end());
        }
        for (const std::shared_ptr<DecodeJob>& job : jobs) {
            // An entry of the list may be null and is passed over. With queued at 0 the jobs exist
            // but nothing is started before the draw.
            if (job && queued != 0) {
                DecodeJob::Queue(job, DecodeJob::Priority::Paint);
            }
        }
        TJPEGImage reference;
        reference.LoadFromBytes(jpeg);
        // The reference is loaded from the same bytes without decoding ahead, so its draw gives
        // the plain whole decode to compare with.
        QCOMPARE(RenderClipped(picture, rect), RenderClipped(reference, rect));
        QVERIFY(picture.Decoded());
    }

    void regionMissingThePictureIsNull() {
        const QByteArray jpeg = CodecWriters::Jpeg(Quadrants());
        const JpegDecoder::Header header = JpegDecoder::ReadHeader(jpeg, {TGraphic::kMaxPixels});
        // Column 64 is the first one past the right edge. A region that misses the picture, or an
        // empty one, gives a null image and not an exception.
        QVERIFY(JpegDecoder::DecodeRegion(jpeg, header, QRect(64, 0, 10, 10)).isNull());
        QVERIFY(JpegDecoder::DecodeRegion(jpeg, header, QRect()).isNull());
    }

    // Rows of a region past a cut in the scan are grey, as in the whole decode.
    void regionPastACutIsGrey() {
        const QByteArray jpeg = CodecWriters::Jpeg(Quadrants(), 95);
        const qsizetype scan = MarkerOffset(jpeg, '\xDA') + 20;
        const QByteArray cut = jpeg.left(scan + (jpeg.size() - scan) / 3);
        const JpegDecoder::Header header = JpegDecoder::ReadHeader(cut, {TGraphic::kMaxPixels});
        const QImage part = JpegDecoder::DecodeRegion(cut, header, QRect(40, 50, 20, 10));
        // Row 5 counts from the part's own top, which may lie above row 50 because a part can be
        // larger than its region. The last column is taken for the same reason.
        QVERIFY(NearColour(part.pixel(part.width() - 1, 5), qRgb(128, 128, 128), 2));
        QCOMPARE(part, JpegDecoder::Decode(cut, header).copy(QRect(part.offset(), part.size())));
    }

    // A draw that paints a small part decodes that part first and draws what the whole
    // picture draws there; the whole picture follows in the background, and later draws of
    // any part show it.
    void smallPaintedPartDecodesFirst() {
        const QImage pattern = Pattern(400, 300);
        TJPEGImage picture;
        picture.LoadFromBytes(CodecWriters::Jpeg(pattern, 90));
        TJPEGImage reference;
        reference.LoadFromBytes(CodecWriters::Jpeg(pattern, 90));
        // Drawn by a second object, because painting everything from the picture under test would
        // decode it whole and leave no part to look at.
        const QImage whole = RenderClipped(reference, QRect(0, 0, 400, 300));

        const QRect corner(0, 0, 50, 40);
        const QImage first = RenderClipped(picture, corner);
        QVERIFY(picture.PartDecoded());
        QVERIFY(picture.PartArea().contains(corner));
        // The part has to stay within 100 of the 400 columns. Without this check a decode of full
        // rows, or of everything, would pass the test too.
        QVERIFY(picture.PartArea().width() * 4 <= 400);
        QCOMPARE(first.copy(corner), whole.copy(corner));
        // Outside the clip, so still the black of the canvas.
        QCOMPARE(first.pixel(60, 60), qRgb(0, 0, 0));

        // The background decode may still be running, so Decoded can be relied on only after this
        // wait.
        picture.WaitForDecode();
        QVERIFY(picture.Decoded());
        const QRect other(300, 200, 100, 100);
        QCOMPARE(RenderClipped(picture, other).copy(other), whole.copy(other));
        // The part is given up once a draw has the whole picture to use. The check therefore comes
        // after the draw of another corner and not straight after the wait.
        QVERIFY(!picture.PartDecoded());
        QCOMPARE(RenderClipped(picture, whole.rect()), whole);
    }

    // A large painted part is decoded whole at once.
    void largePaintedPartDecodesWhole() {
        TJPEGImage picture;
        picture.LoadFromBytes(CodecWriters::Jpeg(Pattern(400, 300), 90));
        // 300 x 200 is half of the picture's area, enough for the draw to skip the separate part
        // and decode everything before it returns.
        RenderClipped(picture, QRect(0, 0, 300, 200));
        QVERIFY(picture.Decoded());
        QVERIFY(!picture.PartDecoded());
    }

    void dataRoundTrip_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::newRow("baseline") << CodecWriters::Jpeg(Quadrants());
        QTest::newRow("cmyk") << CodecWriters::CmykJpeg(8, 8, {10, 200, 30, 40}, true);
        QTest::newRow("turned by Exif") << TaggedPictures::JpegWithExif(
            CodecWriters::Jpeg(Quadrants()), TaggedPictures::Orientation(6));
    }
    void dataRoundTrip() {
        QFETCH(QByteArray, jpeg);
        TJPEGImage picture;
        picture.LoadFromBytes(jpeg);
        TMemoryStream stream;
        picture.WriteData(stream);
        QCOMPARE(stream.Size(), picture.DataSize());
        QCOMPARE(qFromLittleEndian<qint32>(stream.Bytes().constData()), qint32(jpeg.size()));
        QCOMPARE(stream.Bytes().mid(4), jpeg);

        TJPEGImage read;
        read.ReadData(stream.Bytes());
        QCOMPARE(RenderGraphic(read), RenderGraphic(picture));
        QCOMPARE(RenderGraphic(*picture.Clone()), RenderGraphic(picture));
    }

    void emptyDataIsAnEmptyPicture() {
        TJPEGImage empty;
        TMemoryStream stream;
        empty.WriteData(stream);
        // An empty picture still writes its count, four zero bytes, and no file after it.
        QCOMPARE(stream.Bytes(), QByteArray(4, '\0'));
        TJPEGImage read;
        read.LoadFromBytes(CodecWriters::Jpeg(Quadrants()));
        // The picture holds a JPEG beforehand, so a count of zero has to clear it and not just
        // leave it alone.
        read.ReadData(stream.Bytes());
        QVERIFY(read.Empty());
        QCOMPARE(read.Width(), 0);
    }

    // Unlike a bitmap's, a JPEG's negative count reads as an empty picture, not a failure.
    void negativeCountIsAnEmptyPicture() {
        TJPEGImage read;
        read.LoadFromBytes(CodecWriters::Jpeg(Quadrants()));
        // Four 0xFF bytes are -1 as a signed count. Two more bytes follow, and they must not be
        // taken for a picture.
        read.ReadData(QByteArray("\xFF\xFF\xFF\xFF\xFF\xD8", 6));
        QVERIFY(read.Empty());
        QCOMPARE(read.Width(), 0);
        QVERIFY(!read.Grayscale());
    }

    void shortDataIsAReadError_data() {
        QTest::addColumn<QByteArray>("data");
        // Two of the count's four bytes.
        QTest::newRow("no count") << QByteArray("\x05\0", 2);
        // The count says 16 bytes and 2 follow. Data that ends early is an EReadError, unlike a
        // header that libjpeg refuses, which is an EInvalidGraphic.
        QTest::newRow("count past the end") << QByteArray("\x10\0\0\0\xFF\xD8", 6);
    }
    void shortDataIsAReadError() {
        QFETCH(QByteArray, data);
        TJPEGImage picture;
        QVERIFY_THROWS_EXCEPTION(EReadError, picture.ReadData(data));
    }
};

// JpegTest is defined in this source file, so its moc output has to be included here, after the
// class.
PICBOARD_TEST_MAIN(JpegTest)
#include "test_jpeg.moc"
