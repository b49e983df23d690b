// The bitmap reader: header variants, bit depths, compressions and row orders decode to the
// right colours; broken files fail with the bitmap message; the bottom-left colour rule of
// Transparent; the board-file data form.
#include "base/Exception.h"
#include "graphics/TBitmap.h"
#include "streams/TMemoryStream.h"
#include "support/PictureBytes.h"
#include "support/RenderGraphic.h"
#include "support/StderrCapture.h"
#include "support/TestMain.h"
#include <QTest>
#include <QtEndian>

using namespace fixtures;

namespace {

// Builds small bitmap files in memory, loads them through TBitmap and compares what is drawn with
// pictures written out by hand. A Dib describes header, palette and pixels, PackRows turns pixel
// values into stored rows, and Bmp makes the file bytes from both. The table-driven slots get
// these files from their _data partners, one row per variant or defect. The remaining slots load a
// picture, change its state or pass it through WriteData and ReadData, then draw it again.
// Expected pictures are listed top row first, while most stored rows run bottom first.
const QRgb R = qRgb(255, 0, 0);
const QRgb G = qRgb(0, 255, 0);
const QRgb B = qRgb(0, 0, 255);
const QRgb W = qRgb(255, 255, 255);
const QRgb K = qRgb(0, 0, 0);
const QString Invalid = QStringLiteral("ビットマップイメージが不正です");

// Drops the alpha byte that qRgb sets, so R, 0xFFFF0000, becomes the 24-bit pixel value 0xFF0000.
quint32 Rgb(QRgb c) {
    return c & 0xFFFFFF;
}

// The 2 x 2 picture most variants hold: red, green over blue, white.
QImage Quad() {
    return PictureOfRows({{R, G}, {B, W}});
}

// The quad's rows bottom first, as values of one pixel format.
std::vector<std::vector<quint32>> QuadRows(quint32 r, quint32 g, quint32 b, quint32 w) {
    // With a positive height the first stored row is the bottom one, so blue and white lead here
    // although Quad lists them last.
    return {{b, w}, {r, g}};
}

QByteArray Rle(std::initializer_list<int> codes) {
    QByteArray out;
    for (int c : codes) {
        out.append(char(c));
    }
    return out;
}

// The base for many variants: a caller changes one or two fields of the returned copy, so a
// failing row points at those fields.
Dib Dib24() {
    Dib d;
    d.pixels = PackRows(QuadRows(Rgb(R), Rgb(G), Rgb(B), Rgb(W)), 24);
    return d;
}

} // namespace

// Qt Test runs the private slots; a slot with a _data partner runs once per row, and the row's
// name appears in the failure report.
class BitmapTest : public QObject {
    Q_OBJECT
private slots:
    void decodesVariants_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImage>("expected");

        Dib core = Dib24();
        core.headerSize = 12;
        QTest::newRow("core header, 24 bits") << Bmp(core) << Quad();

        QTest::newRow("info header, 24 bits, bottom-up") << Bmp(Dib24()) << Quad();

        Dib topDown = Dib24();
        topDown.height = -2;
        // A negative height stores the top row first, so the rows are packed in reading order here
        // instead of through QuadRows. The expected picture stays the same.
        topDown.pixels = PackRows({{Rgb(R), Rgb(G)}, {Rgb(B), Rgb(W)}}, 24);
        QTest::newRow("info header, top-down") << Bmp(topDown) << Quad();

        Dib core8;
        core8.headerSize = 12;
        core8.bitCount = 8;
        core8.palette = {R, G, B, W};
        // A core header has no field for the number of colours, so an 8-bit file has to carry all
        // 256 entries. The black padding keeps the pixels where the reader looks for them.
        core8.palette.resize(256, K);
        core8.pixels = PackRows(QuadRows(0, 1, 2, 3), 8);
        QTest::newRow("core header, 8-bit palette of triples") << Bmp(core8) << Quad();

        Dib mono;
        mono.bitCount = 1;
        mono.palette = {K, W};
        // The first row is the bottom one: indexes 0, 1 give black, white below, and 1, 0 give
        // white, black above.
        mono.pixels = PackRows({{0, 1}, {1, 0}}, 1);
        QTest::newRow("1 bit") << Bmp(mono) << PictureOfRows({{W, K}, {K, W}});

        Dib four;
        four.bitCount = 4;
        // Five entries where 4 bits could address sixteen. Black at index 0 is not used by the
        // pixels, so a table read one entry off would change the colours.
        four.palette = {K, R, G, B, W};
        four.pixels = PackRows(QuadRows(1, 2, 3, 4), 4);
        QTest::newRow("4 bits, short colour table") << Bmp(four) << Quad();

        Dib pastTable;
        pastTable.bitCount = 4;
        pastTable.palette = {R, G};
        // The table has only indexes 0 and 1. The bottom row 1, 9 gives green, black and the top
        // row 0, 5 gives red, black; the load itself succeeds.
        pastTable.pixels = PackRows({{1, 9}, {0, 5}}, 4);
        QTest::newRow("index past the colour table is black")
            << Bmp(pastTable) << PictureOfRows({{R, K}, {G, K}});

        Dib eight;
        eight.bitCount = 8;
        eight.palette = {R, G, B, W};
        eight.coloursUsed = 0; // the full table is stored
        // A count of zero stands for the full 2^8 = 256 entries, so the table has to be padded to
        // that length for the pixels to follow it.
        eight.palette.resize(256, K);
        eight.pixels = PackRows(QuadRows(0, 1, 2, 3), 8);
        QTest::newRow("8 bits") << Bmp(eight) << Quad();

        Dib rgb555;
        rgb555.bitCount = 16;
        // Without masks, 16 bits hold five bits per channel. The full value 31 has to widen to
        // 255, or the pure colours would come out too dark.
        rgb555.pixels = PackRows(QuadRows(0x7C00, 0x03E0, 0x001F, 0x7FFF), 16);
        QTest::newRow("16 bits, 5-5-5") << Bmp(rgb555) << Quad();

        Dib rgb565;
        rgb565.bitCount = 16;
        rgb565.compression = 3;
        // Green has six bits here, so its full value is 63 and not 31, and it must still reach
        // 255. The last mask is zero: there is no alpha.
        rgb565.masks = {0xF800, 0x07E0, 0x001F, 0};
        rgb565.pixels = PackRows(QuadRows(0xF800, 0x07E0, 0x001F, 0xFFFF), 16);
        QTest::newRow("16 bits, bit fields 5-6-5") << Bmp(rgb565) << Quad();

        Dib v2 = rgb565;
        // The 52-byte header contains the three colour masks itself, whereas the 40-byte form
        // stores them after the header.
        v2.headerSize = 52;
        QTest::newRow("V2 header, bit fields") << Bmp(v2) << Quad();

        Dib rgb32;
        rgb32.bitCount = 32;
        // The top bytes 0x12, 0x34 and 0 differ on purpose: without an alpha mask none of them may
        // make a pixel translucent.
        rgb32.pixels = PackRows(QuadRows(0x12FF0000, 0x3400FF00, 0x000000FF, 0x00FFFFFF), 32);
        QTest::newRow("32 bits, fourth byte ignored") << Bmp(rgb32) << Quad();

        Dib tenBits;
        tenBits.bitCount = 32;
        tenBits.compression = 3;
        // Red lies in the lowest ten bits and blue in the highest, the reverse of the usual order,
        // so the masks must decide the channel. A full field of 1023 has to come out as 255.
        tenBits.masks = {0x000003FF, 0x000FFC00, 0x3FF00000, 0};
        tenBits.pixels = PackRows(QuadRows(0x3FF, 0x3FF << 10, 0x3FFu << 20, 0x3FFFFFFF), 32);
        QTest::newRow("32 bits, 10-bit fields") << Bmp(tenBits) << Quad();

        // The fourth pixel is stored as white with alpha 0. Drawn, it leaves nothing behind, so
        // the expected value is 0 and not white.
        const QImage withHole = PictureOfRows({{R, G}, {B, 0}});
        Dib v3;
        v3.headerSize = 56;
        v3.bitCount = 32;
        v3.compression = 3;
        v3.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        v3.pixels = PackRows(QuadRows(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00FFFFFF), 32);
        QTest::newRow("V3 header, alpha bit field") << Bmp(v3) << withHole;

        Dib alphaFields = v3;
        // The short header has no room for masks, so the four of them follow it; compression 6
        // announces the alpha mask as well as the three colour masks.
        alphaFields.headerSize = 40;
        alphaFields.compression = 6;
        QTest::newRow("info header, alpha bit fields") << Bmp(alphaFields) << withHole;

        Dib v5 = v3;
        v5.headerSize = 124;
        QTest::newRow("V5 header, alpha") << Bmp(v5) << withHole;

        Dib noAlpha = v5;
        // The alpha mask is still there, but no pixel has any alpha. Such a picture is drawn
        // opaque; in v3 the other pixels have alpha 255, so there the single zero does count.
        noAlpha.pixels = PackRows(QuadRows(0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF), 32);
        QTest::newRow("all-zero alpha is opaque") << Bmp(noAlpha) << Quad();

        Dib v4 = Dib24();
        v4.headerSize = 108;
        QTest::newRow("V4 header, 24 bits") << Bmp(v4) << Quad();

        Dib rle8;
        rle8.width = 4;
        rle8.height = 3;
        rle8.bitCount = 8;
        rle8.compression = 1;
        rle8.palette = {R, G, B, W};
        // The delta moves two pixels right and no rows up. The skipped pixels take palette entry
        // 0, red, which is why the top row is expected to start with two reds.
        rle8.pixels = Rle({4, 2, 0, 0,             // bottom: four blue
                           0, 3, 0, 1, 3, 0, 1, 0, // absolute R G W (padded), then R
                           0, 0, 0, 2, 2, 0,       // end of line; top: skip two
                           2, 1, 0, 1});           // two green, end of bitmap
        QTest::newRow("RLE8 with runs, absolute run and delta")
            << Bmp(rle8) << PictureOfRows({{R, R, G, G}, {R, G, W, R}, {B, B, B, B}});

        Dib rle4;
        rle4.width = 4;
        rle4.height = 2;
        rle4.bitCount = 4;
        rle4.compression = 2;
        rle4.palette = {R, G, B, W};
        // One byte holds two pixels. The run 4, 0x12 alternates indexes 1 and 2: green, blue,
        // green, blue. The absolute run of four reads 0x30, 0x12 as 3, 0, 1, 2: white, red, green,
        // blue; its two bytes need no padding.
        rle4.pixels = Rle({4, 0x12, 0, 0, 0, 4, 0x30, 0x12, 0, 1});
        QTest::newRow("RLE4") << Bmp(rle4) << PictureOfRows({{W, R, G, B}, {G, B, G, B}});

        Dib rleNoEnd = rle4;
        // There is no 0, 1 end marker, but the second run fills the top row. A stream may stop
        // once the picture is complete; the "RLE stream cut short" row below stops earlier and is
        // refused.
        rleNoEnd.pixels = Rle({4, 0x12, 0, 0, 4, 0x33});
        QTest::newRow("RLE stream ending with the last row")
            << Bmp(rleNoEnd) << PictureOfRows({{W, W, W, W}, {G, B, G, B}});

        QByteArray offsetZero = Bmp(Dib24());
        // Bytes 10 to 13 of the file header hold the pixel offset. With zero there, the reader has
        // to work out the start from the header and colour table sizes.
        Put32(offsetZero, 10, 0);
        QTest::newRow("pixel offset zero") << offsetZero << Quad();
    }
    void decodesVariants() {
        QFETCH(QByteArray, file);
        QFETCH(QImage, expected);
        const TBitmap bitmap = LoadedPicture<TBitmap>(file);
        QCOMPARE(bitmap.Width(), expected.width());
        // Height is the positive row count, also for the top-down file whose header says -2.
        QCOMPARE(bitmap.Height(), expected.height());
        QCOMPARE(RenderGraphic(bitmap), expected);
    }

    void rejectsBrokenFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason"); // the check that refuses the file
        const QByteArray good = Bmp(Dib24());
        QTest::newRow("empty") << QByteArray() << QStringLiteral("file header cut short");
        // The file header is 14 bytes long, so nothing of the bitmap header is left.
        QTest::newRow("file header only") << good.left(14) << QStringLiteral("no bitmap header");
        QTest::newRow("no BM") << QByteArray("BA") + good.mid(2)
                               << QStringLiteral("no BM signature");
        QTest::newRow("PNG data") << Png(Solid(2, 2, R)) << QStringLiteral("no BM signature");

        // Applies one change to a fresh Dib24 and writes the file, so each case differs from a
        // readable file in a single respect and the reason names that check.
        auto variant = [](auto change) {
            Dib d = Dib24();
            change(d);
            return Bmp(d);
        };
        QTest::newRow("header size 64")
            << variant([](Dib& d) { d.headerSize = 64; }) << QStringLiteral("unknown header size");
        QTest::newRow("header size 20")
            << variant([](Dib& d) { d.headerSize = 20; }) << QStringLiteral("unknown header size");
        QTest::newRow("3 bits") << variant([](Dib& d) { d.bitCount = 3; })
                                << QStringLiteral("unknown bit count");
        QTest::newRow("width 0") << variant([](Dib& d) { d.width = 0; })
                                 << QStringLiteral("width not positive");
        QTest::newRow("negative width")
            << variant([](Dib& d) { d.width = -2; }) << QStringLiteral("width not positive");
        QTest::newRow("height 0") << variant([](Dib& d) { d.height = 0; })
                                  << QStringLiteral("height zero");
        QTest::newRow("2 planes") << variant([](Dib& d) { d.planes = 2; })
                                  << QStringLiteral("planes not 1");
        QTest::newRow("JPEG inside")
            << variant([](Dib& d) { d.compression = 4; }) << QStringLiteral("compression not read");
        QTest::newRow("PNG inside")
            << variant([](Dib& d) { d.compression = 5; }) << QStringLiteral("compression not read");
        QTest::newRow("bit fields at 24 bits")
            << variant([](Dib& d) { d.compression = 3; })
            << QStringLiteral("compression does not fit the bit count");
        QTest::newRow("RLE8 at 24 bits")
            << variant([](Dib& d) { d.compression = 1; })
            << QStringLiteral("compression does not fit the bit count");
        QTest::newRow("pixels cut short")
            << variant([](Dib& d) { d.pixels.chop(3); }) << QStringLiteral("pixel rows cut short");
        QTest::newRow("last row missing")
            << variant([](Dib& d) { d.pixels.chop(8); }) << QStringLiteral("pixel rows cut short");

        Dib rle;
        rle.width = 4;
        rle.height = 2;
        rle.bitCount = 8;
        rle.compression = 1;
        rle.palette = {R, G};
        rle.pixels = Rle({4, 1, 0, 0, 0, 1});
        Dib topDownRle = rle;
        topDownRle.height = -2;
        QTest::newRow("top-down RLE") << Bmp(topDownRle) << QStringLiteral("top-down RLE");
        Dib cutRle = rle;
        // The second row gets two of its four pixels and no end marker follows.
        cutRle.pixels = Rle({4, 1, 0, 0, 2, 1});
        QTest::newRow("RLE stream cut short")
            << Bmp(cutRle) << QStringLiteral("RLE stream ends before the picture");
        Dib cutRun = rle;
        // The absolute run announces four indexes, but only two bytes are left.
        cutRun.pixels = Rle({0, 4, 1, 1});
        QTest::newRow("RLE absolute run past the end")
            << Bmp(cutRun) << QStringLiteral("RLE absolute run past the data");
        Dib cutDelta = rle;
        // A delta needs two bytes, right and up, and only the first is there.
        cutDelta.pixels = Rle({0, 2, 1});
        QTest::newRow("RLE delta past the end")
            << Bmp(cutDelta) << QStringLiteral("RLE delta past the data");
        Dib huge = rle;
        // Ten thousand million pixels from a stream of six bytes. The expected reason shows that
        // the dimensions are refused, not the short stream.
        huge.width = 100000;
        huge.height = 100000;
        QTest::newRow("100000 x 100000") << Bmp(huge) << QStringLiteral("over the pixel limit");

        QByteArray insideHeader = good;
        // Offset 20 lies past the 14-byte file header but within the bitmap header that starts
        // there.
        Put32(insideHeader, 10, 20);
        QTest::newRow("pixel offset inside the header")
            << insideHeader << QStringLiteral("pixels start inside the header");
        QByteArray pastEnd = good;
        Put32(pastEnd, 10, quint32(good.size()));
        QTest::newRow("pixel offset at the end")
            << pastEnd << QStringLiteral("pixel rows cut short");

        Dib noTable;
        noTable.headerSize = 12;
        noTable.bitCount = 8;
        noTable.pixels = PackRows(QuadRows(0, 1, 2, 3), 8);
        // The 8-bit core header calls for 256 triples, 768 bytes, but only the 8 bytes of pixel
        // rows follow it.
        QByteArray tableCut = Bmp(noTable);
        Put32(tableCut, 10, 0);
        QTest::newRow("colour table cut short")
            << tableCut << QStringLiteral("colour table cut short");
    }
    void rejectsBrokenFiles() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        // Set up before the load so that it covers the reader's whole run: the reason must travel
        // with the failure, and nothing may be printed.
        StderrCapture capture;
        QCOMPARE(LoadRefusal<TBitmap>(file), Invalid + QStringLiteral(": ") + reason);
        QCOMPARE(capture.Text(), QByteArray());
    }

    void failedLoadKeepsPicture() {
        TBitmap bitmap = LoadedPicture<TBitmap>(Bmp(Dib24()));
        // This checks the plain message on a separate picture; the next line makes the loaded one
        // fail, and its size and pixels must survive that.
        QCOMPARE(LoadFailure<TBitmap>(QByteArray("BM")), Invalid);
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, bitmap.LoadFromBytes(QByteArray("BM")));
        QCOMPARE(bitmap.Width(), 2);
        QCOMPARE(RenderGraphic(bitmap), Quad());
    }

    // Every pixel of the bottom-left pixel's colour is left undrawn, wherever it stands.
    void transparentBottomLeftColour() {
        TBitmap bitmap = LoadedPicture<TBitmap>(Bmp24(PictureOfRows({{R, G, R}, {R, B, W}})));
        bitmap.SetTransparent(true);
        QCOMPARE(RenderGraphic(bitmap), PictureOfRows({{0, G, 0}, {0, B, W}}));
        // Switching the property off brings the red pixels back, so transparency must not be
        // written into the decoded colours.
        bitmap.SetTransparent(false);
        QCOMPARE(RenderGraphic(bitmap), PictureOfRows({{R, G, R}, {R, B, W}}));
    }

    void transparentTwoColourUsesWhite() {
        Dib mono;
        mono.bitCount = 1;
        mono.palette = {K, W};
        mono.pixels = PackRows({{0, 1}, {1, 0}}, 1); // bottom-left is black
        TBitmap bitmap = LoadedPicture<TBitmap>(Bmp(mono));
        bitmap.SetTransparent(true);
        // In a two-colour picture white is left undrawn even though the bottom-left pixel is
        // black; the general rule would have removed the black pixels instead.
        QCOMPARE(RenderGraphic(bitmap), PictureOfRows({{0, K}, {K, 0}}));
    }

    void drawsScaledIntoRectangle() {
        const TBitmap bitmap = LoadedPicture<TBitmap>(Bmp(Dib24()));
        QImage canvas(4, 4, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        bitmap.Draw(painter, QRect(0, 0, 4, 4));
        painter.end();
        // QImage::scaled does not smooth by default, so each source pixel becomes a 2 x 2 block. A
        // Draw that blended neighbouring colours would fail here.
        QCOMPARE(canvas, Quad().scaled(4, 4));
    }

    void repeatedDrawsDecodeOnce() {
        const TBitmap bitmap = LoadedPicture<TBitmap>(Bmp(Dib24()));
        RenderGraphic(bitmap);
        // The key is taken after the first draw, when the picture has been decoded. Another decode
        // would produce a new QImage with a different key.
        const qint64 first = bitmap.Image().cacheKey();
        RenderGraphic(bitmap);
        QCOMPARE(bitmap.Image().cacheKey(), first);
    }

    void dataRoundTrip() {
        const QByteArray file = Bmp(Dib24());
        const TBitmap bitmap = LoadedPicture<TBitmap>(file);
        TMemoryStream stream;
        bitmap.WriteData(stream);
        // The data is a 4-byte little-endian length followed by the file bytes unchanged, and
        // DataSize counts the length field too.
        QCOMPARE(stream.Size(), bitmap.DataSize());
        QCOMPARE(qFromLittleEndian<qint32>(stream.Bytes().constData()), file.size());
        QCOMPARE(stream.Bytes().mid(4), file);

        TBitmap back;
        // The reader takes only as many bytes as the length says. Writing the data again gives the
        // same bytes, so the trailing text was not kept.
        back.ReadData(stream.Bytes() + QByteArray("rest of block"));
        QCOMPARE(RenderGraphic(back), Quad());
        TMemoryStream again;
        back.WriteData(again);
        QCOMPARE(again.Bytes(), stream.Bytes());
    }

    void emptyBitmapData() {
        TBitmap empty;
        TMemoryStream stream;
        empty.WriteData(stream);
        QCOMPARE(stream.Bytes(), QByteArray(4, '\0'));
        // Starts from a loaded bitmap, so the zero length has to clear an existing picture and not
        // merely leave an empty one alone.
        TBitmap back = LoadedPicture<TBitmap>(Bmp(Dib24()));
        back.ReadData(stream.Bytes());
        QVERIFY(back.Empty());
        QCOMPARE(back.Width(), 0);
    }

    void brokenData_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        const QString readError = QStringLiteral("ストリームからの読み取りエラー");
        QByteArray count;
        Append32(count, 100);
        QTest::newRow("count past the block") << count + QByteArray(10, 'x') << readError;
        QByteArray negative;
        // All bits set is -1 as a signed 32-bit length.
        Append32(negative, 0xFFFFFFFF);
        QTest::newRow("negative count") << negative << readError;
        // The explicit size keeps the zero byte, at which a plain literal would end; two bytes are
        // too few for the length.
        QTest::newRow("no count") << QByteArray("\x01\x00", 2) << readError;
        QByteArray png = Png(Solid(1, 1, R));
        QByteArray pngCount;
        Append32(pngCount, quint32(png.size()));
        // The length is right, so the stream part succeeds and the failure comes from the bitmap
        // reader, with its own message.
        QTest::newRow("not a bitmap") << pngCount + png << Invalid;
    }
    void brokenData() {
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        TBitmap bitmap;
        try {
            bitmap.ReadData(data);
            QFAIL("read");
        } catch (const Exception& e) {
            QCOMPARE(e.Message(), message);
        }
    }
};

PICBOARD_TEST_MAIN(BitmapTest)
#include "test_bitmap.moc"
