// The bitmaps that metafile records carry: palette-index colour tables, packed and split
// forms, alpha for blending, RLE streams that skip or stop early, and broken bitmaps that
// give a null image instead of a failure.
#include "codecs/DibDecoder.h"
#include "support/LittleEndian.h"
#include "support/TestMain.h"
#include <QTest>

namespace {

const QRgb Red = qRgb(255, 0, 0);
const QRgb Green = qRgb(0, 255, 0);
const QRgb Blue = qRgb(0, 0, 255);
// The cap counts pixels, 2^26 = 67,108,864 of them, far above the tiny bitmaps here, so it decides
// a result only where a test passes a smaller cap or a huge size.
constexpr qint64 Cap = qint64(1) << 26;

using LittleEndian::Put16;
using LittleEndian::Put32;

// A 40-byte info header followed by the given colour table or masks.
QByteArray Info(int width, int height, int bitCount, int compression, const QByteArray& table) {
    // Fields not written below stay 0, among them colours used at offset 32, which a test may
    // patch afterwards. A positive height means the bottom row is stored first.
    QByteArray info(40, '\0');
    Put32(info, 0, 40);
    Put32(info, 4, quint32(width));
    Put32(info, 8, quint32(height));
    Put16(info, 12, 1);
    Put16(info, 14, quint16(bitCount));
    Put32(info, 16, quint32(compression));
    return info + table;
}

// Colour table entries of blue, green, red and a reserved byte.
QByteArray RgbTable(const QList<QRgb>& colours) {
    QByteArray table;
    for (QRgb c : colours) {
        table.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    }
    return table;
}

QByteArray IndexTable(const QList<quint16>& indices) {
    QByteArray table(2 * indices.size(), '\0');
    for (int i = 0; i < indices.size(); ++i) {
        Put16(table, 2 * i, indices[i]);
    }
    return table;
}

const uchar* Data(const QByteArray& bytes) {
    return reinterpret_cast<const uchar*>(bytes.constData());
}

QImage Split(const QByteArray& info, const QByteArray& bits,
             const DibDecoder::MetafileOptions& options = {Cap}) {
    // Callers often pass temporaries and read pixels after these are gone, so the returned image
    // must not point into either buffer.
    return DibDecoder::TryDecode(Data(info), info.size(), Data(bits), bits.size(), options);
}

QImage Packed(const QByteArray& dib, const DibDecoder::MetafileOptions& options = {Cap}) {
    return DibDecoder::TryDecodePacked(Data(dib), dib.size(), options);
}

} // namespace

// Each test builds a header and pixel bytes by hand, decodes them through Split or Packed and
// checks single pixels, or that the image is null. Only the layout differs: Split passes two
// buffers, while Packed passes one, where the decoder must work out from the header and table
// where the pixels start.
class MetafileDibTest : public QObject {
    Q_OBJECT

private slots:
    // 16-bit entries index the selected palette; in a packed DIB the pixels follow them.
    void paletteIndicesNameSelectedColours() {
        const QList<QRgb> palette{Red, Green, Blue};
        QByteArray dib = Info(3, 1, 8, 0, IndexTable({2, 0, 1, 0}));
        // An 8-bit table with a count of 0 means 256 entries, which would put the pixels 512 bytes
        // after the header, past the data. With 4 they start at 40 + 4 * 2 = 48.
        Put32(dib, 32, 4); // colours used
        // Each pixel takes two lookups: value 0 reads entry 2, which is blue in the palette; 1
        // reads entry 0, red; 2 reads entry 1, green. The last byte pads the row to four.
        dib += QByteArray::fromHex("00010200");
        const QImage image = Packed(dib, {Cap, true, &palette});
        QCOMPARE(image.size(), QSize(3, 1));
        QCOMPARE(image.pixel(0, 0), Blue);
        QCOMPARE(image.pixel(1, 0), Red);
        QCOMPARE(image.pixel(2, 0), Green);
    }

    void splitFormReadsBitsApart() {
        const QByteArray info = Info(2, 2, 24, 0, {});
        // Bottom row green, blue; top row red, green; rows padded to four bytes.
        const QByteArray bits = QByteArray::fromHex("00ff00ff00000000"
                                                    "0000ff00ff000000");
        const QImage image = Split(info, bits);
        QCOMPARE(image.pixel(0, 0), Red);
        QCOMPARE(image.pixel(1, 0), Green);
        QCOMPARE(image.pixel(0, 1), Green);
        QCOMPARE(image.pixel(1, 1), Blue);
    }

    void alpha_data() {
        QTest::addColumn<bool>("keepAlpha");
        QTest::addColumn<uchar>("stored");
        QTest::addColumn<int>("drawn");
        QTest::newRow("blended half") << true << uchar(0x80) << 0x80;
        // A stored alpha of 0 must not be taken as a missing alpha and turned opaque.
        QTest::newRow("blended zero stays clear") << true << uchar(0) << 0;
        QTest::newRow("not blended") << false << uchar(0x80) << 255;
    }
    void alpha() {
        QFETCH(bool, keepAlpha);
        QFETCH(uchar, stored);
        QFETCH(int, drawn);
        QByteArray bits = QByteArray::fromHex("0000ff00");
        bits[3] = char(stored);
        const QImage image = Split(Info(1, 1, 32, 0, {}), bits, {Cap, false, nullptr, keepAlpha});
        QCOMPARE(qAlpha(image.pixel(0, 0)), drawn);
        // qRgb sets alpha to 255, so only red is compared. It must stay 255 even in the row whose
        // alpha is 0.
        QCOMPARE(qRgb(qRed(image.pixel(0, 0)), 0, 0), Red);
    }

    // A delta leaves the pixels it passes undrawn; the rest of the row follows it.
    void rleSkippedPixelsStayUndrawn() {
        const QByteArray info = Info(3, 1, 8, 1, RgbTable({Red, Green}));
        // The codes read: one pixel of index 1, a delta of one right and none up, one pixel of
        // index 0, end of bitmap.
        const QImage image = Split(info, QByteArray::fromHex("0101"
                                                             "00020100"
                                                             "0100"
                                                             "0001"));
        QCOMPARE(image.pixel(0, 0), Green);
        QCOMPARE(qAlpha(image.pixel(1, 0)), 0);
        QCOMPARE(image.pixel(2, 0), Red);
    }

    void rleStreamCutShort_data() {
        QTest::addColumn<QByteArray>("bits");
        QTest::newRow("no end code") << QByteArray::fromHex("0101");
        QTest::newRow("cut delta") << QByteArray::fromHex("0101000201");
        // The run promises five indices and brings two. Neither may be drawn, since the test
        // expects the pixel after the green one to stay clear.
        QTest::newRow("cut absolute run") << QByteArray::fromHex("010100050001");
    }
    void rleStreamCutShort() {
        QFETCH(QByteArray, bits);
        const QImage image = Split(Info(2, 2, 8, 1, RgbTable({Red, Green})), bits);
        // The stream starts at the bottom row, so its one complete run lands at y = 1.
        QCOMPARE(image.pixel(0, 1), Green);
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    void brokenBitmapsGiveNullImage_data() {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("bits");
        QTest::addColumn<qint64>("maxPixels");
        const QByteArray row = QByteArray::fromHex("0000ff00ff000000");
        QTest::newRow("over the cap") << Info(2, 2, 24, 0, {}) << row + row << qint64(3);
        QTest::newRow("bits short") << Info(2, 2, 24, 0, {}) << row << Cap;
        // In the packed form the pixel bytes close up and fill the header's missing 10 bytes,
        // leaving 6 where 16 are needed.
        QTest::newRow("header cut") << Info(2, 2, 24, 0, {}).left(30) << row + row << Cap;
        // Compression 3 needs three 4-byte masks after the header; the packed form finds only the
        // 8 bytes of the row there.
        QTest::newRow("masks missing") << Info(1, 1, 32, 3, {}) << row << Cap;
        QTest::newRow("zero width") << Info(0, 2, 24, 0, {}) << row + row << Cap;
        QTest::newRow("bit count 7") << Info(2, 2, 7, 0, {}) << row + row << Cap;
        QTest::newRow("jpeg inside") << Info(2, 2, 24, 4, {}) << row + row << Cap;
        // The product, nearly 2^62 pixels, fits in 64 bits but wraps to 1 in 32, which would pass
        // the cap. At four bytes a pixel it overflows a signed 64-bit size too.
        QTest::newRow("huge width") << Info(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, {}) << row << Cap;
        QTest::newRow("empty info") << QByteArray() << row << Cap;
    }
    void brokenBitmapsGiveNullImage() {
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, bits);
        QFETCH(qint64, maxPixels);
        QVERIFY(Split(info, bits, {maxPixels}).isNull());
        QVERIFY(Packed(info + bits, {maxPixels}).isNull());
    }

    void packedTableRunningPastTheDataGivesNullImage() {
        QByteArray dib = Info(1, 1, 8, 0, IndexTable({0}));
        // Two bytes for each of 4,294,967,295 entries wraps in 32 bits to -2, which would put the
        // pixels inside the header, so the table's size must be checked in wider arithmetic.
        Put32(dib, 32, 0xFFFFFFFF); // colours used
        QVERIFY(Packed(dib + QByteArray(4, '\0'), {Cap, true}).isNull());
    }
};

PICBOARD_TEST_MAIN(MetafileDibTest)
#include "test_metafile_dib.moc"
