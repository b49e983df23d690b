// The PNG picture: every colour type and bit depth, palette with tRNS, alpha, 16 bits,
// interlacing; the messages for each kind of damage; the pixel limit and the data.
#include "base/Exception.h"
#include "graphics/TPngImage.h"
#include "streams/TMemoryStream.h"
#include "support/CodecWriters.h"
#include "support/ProcessMemory.h"
#include "support/RenderGraphic.h"
#include "support/TestMain.h"
#include <QtEndian>
#include <png.h>
#include <zlib.h>

namespace {

// Nine pixels a row is no multiple of eight, so rows of 1, 2 and 4 bits end in a partly filled
// byte (9 bits take 2 bytes, 18 take 3, 36 take 5). At 9 x 7 each of the seven interlacing passes
// also has at least one pixel.
constexpr int SampleWidth = 9;
constexpr int SampleHeight = 7;
// What a fully transparent pixel must draw as: the colour channels are zero too, whatever colour
// the file stores under the zero alpha.
const QRgb Clear = qRgba(0, 0, 0, 0);

// The four colours of each kind of picture; the sample's pixel (x, y) has colour
// (x + 2y) % 4, or % 2 where the bit depth holds only two.
QVector<QRgb> ColourSet(int colorType, bool withAlpha) {
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (!withAlpha) {
            // The greys are multiples of 85, a third of 255, so two bits hold them exactly as 0,
            // 1, 2 and 3, and four bits as 0, 5, 10 and 15.
            return {qRgb(0, 0, 0), qRgb(85, 85, 85), qRgb(170, 170, 170), qRgb(255, 255, 255)};
        }
        return {qRgba(0, 0, 0, 255), qRgba(85, 85, 85, 0), qRgba(170, 170, 170, 128),
                qRgba(255, 255, 255, 255)};
    }
    if (!withAlpha) {
        return {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(85, 170, 255)};
    }
    // The alphas cover opaque, fully transparent and half transparent. Colour 1 is the transparent
    // one, as it is when MakeFixture uses a key.
    return {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 0), qRgba(0, 0, 255, 128),
            qRgba(85, 170, 255, 255)};
}

// With four levels, pixel (3, 2) gives 7 % 4 = 3, and each row is shifted against the one above,
// so swapped rows show. With two levels the 2y drops out and every row alternates 0, 1, 0, 1.
int Level(int x, int y, int levels) {
    return (x + 2 * y) % levels;
}

// Packs samples of the given bit depth into PNG row bytes, most significant bits first.
QByteArray PackRow(const QVector<int>& samples, int bitDepth) {
    QByteArray row;
    // PNG stores 16-bit samples high byte first, so 0x1234 becomes 12 34.
    if (bitDepth == 16) {
        for (int s : samples) {
            row.append(char(s >> 8)).append(char(s & 0xFF));
        }
        return row;
    }
    int bits = 0, current = 0;
    for (int s : samples) {
        // Each sample must already fit the bit depth, or it would spill into its neighbours. At
        // two bits, samples 1, 2, 3, 0 give 01 10 11 00, the byte 0x6C.
        current = (current << bitDepth) | s;
        bits += bitDepth;
        // The test for exactly 8 works because the depths 1, 2, 4 and 8 all divide it. At depth 8
        // each sample is written at once.
        if (bits == 8) {
            row.append(char(current));
            bits = current = 0;
        }
    }
    // A started byte is filled up with zero bits on the right, since the first pixel sits in the
    // high bits: a single 2-bit sample 1 left over becomes 0x40. Each row begins on a new byte.
    if (bits > 0) {
        row.append(char(current << (8 - bits)));
    }
    return row;
}

// Scales an 8-bit channel to the bit depth. Times 257 repeats the byte, so 85 (0x55) becomes
// 0x5555 and 255 becomes 65535, full scale. Below 8 bits the high bits are kept: 170 at four bits
// is 170 >> 4 = 10.
int Sample(int value, int bitDepth) {
    return bitDepth == 16 ? value * 257 : value >> (8 - bitDepth);
}

// The input for the PNG writer together with the pixels that drawing its output must give.
struct Fixture {
    CodecWriters::PngContent content;
    // Pixel (x, y) is at y * SampleWidth + x, with no padding between rows.
    QVector<QRgb> expected; // row by row
};

// A sample picture of a colour type and bit depth, with what it should draw. A
// transparent key (tRNS for grey or RGB) makes colour 1 transparent.
Fixture MakeFixture(int colorType, int bitDepth, bool interlaced, bool key) {
    Fixture f;
    f.content.width = SampleWidth;
    f.content.height = SampleHeight;
    f.content.colorType = colorType;
    f.content.bitDepth = bitDepth;
    f.content.interlaced = interlaced;
    // The palette type does not have the alpha bit set, yet its entries carry an alpha of their
    // own, so it is named separately.
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || colorType == 3;
    QVector<QRgb> colours = ColourSet(colorType, alpha);
    const int levels = bitDepth == 1 ? 2 : 4;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // A 1-bit index reaches two entries, so the palette is cut to two there. At the other
        // depths it has four, even at 8 bits.
        f.content.palette = colours.mid(0, levels);
    }
    if (key) {
        // The key is given in the file's own sample scale, one value for grey and three for RGB:
        // colour 1 as 8-bit grey is 85, as 16-bit grey 0x5555, as 8-bit RGB 0, 255, 0.
        const QRgb c = colours[1];
        f.content.transparentColour = colorType == PNG_COLOR_TYPE_GRAY
                                          ? QVector<quint16>{quint16(Sample(qRed(c), bitDepth))}
                                          : QVector<quint16>{quint16(Sample(qRed(c), bitDepth)),
                                                             quint16(Sample(qGreen(c), bitDepth)),
                                                             quint16(Sample(qBlue(c), bitDepth))};
    }
    // One bit would store the second grey as 85 >> 7 = 0, the same as black. White is stored as 1
    // and keeps the two levels apart.
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth == 1) {
        colours = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    }
    for (int y = 0; y < SampleHeight; ++y) {
        QVector<int> samples;
        for (int x = 0; x < SampleWidth; ++x) {
            const int level = Level(x, y, levels);
            const QRgb c = colours[level];
            switch (colorType) {
            case PNG_COLOR_TYPE_PALETTE:
                // A palette sample is the index itself and is not scaled to the bit depth.
                samples << level;
                break;
            case PNG_COLOR_TYPE_GRAY:
                samples << Sample(qRed(c), bitDepth);
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                samples << Sample(qRed(c), bitDepth) << Sample(qAlpha(c), bitDepth);
                break;
            case PNG_COLOR_TYPE_RGB:
                samples << Sample(qRed(c), bitDepth) << Sample(qGreen(c), bitDepth)
                        << Sample(qBlue(c), bitDepth);
                break;
            default:
                samples << Sample(qRed(c), bitDepth) << Sample(qGreen(c), bitDepth)
                        << Sample(qBlue(c), bitDepth) << Sample(qAlpha(c), bitDepth);
            }
            // A key acts on whole pixels: in row 0 of a picture with four levels, x = 1 and x = 5
            // are expected clear, although their samples have no alpha.
            const bool keyed = key && level == 1;
            f.expected << (keyed || qAlpha(c) == 0 ? Clear : c);
        }
        f.content.rows << PackRow(samples, bitDepth);
    }
    return f;
}

// Builds a chunk with a valid checksum: big-endian length, type, data, CRC. The type must have
// four characters. The CRC covers type and data but not the length, hence the start at byte 4. 22
// bytes of data make a chunk of 34.
QByteArray Chunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk.append(type, 4).append(data);
    const auto* start = reinterpret_cast<const Bytef*>(chunk.constData() + 4);
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, start, uInt(4 + data.size()))), crc.data());
    return chunk + crc;
}

// The offset must be that of the length field. The 12 bytes added to the data are length, type and
// CRC, four each.
QByteArray ChunkAt(const QByteArray& png, qsizetype offset) {
    return png.mid(offset, 12 + qFromBigEndian<quint32>(png.constData() + offset));
}

// An RGB sample with a tEXt chunk after IHDR.
QByteArray SamplePng() {
    QByteArray png = CodecWriters::Png(MakeFixture(PNG_COLOR_TYPE_RGB, 8, false, false).content);
    // IHDR ends at byte 33: 8 of signature, then 12 + 13 of chunk. The size 22 is passed because
    // the text has a zero byte after its keyword, where a plain C string would end.
    png.insert(33, Chunk("tEXt", QByteArray("Comment\0made in a test", 22)));
    return png;
}

// The offset counts within IHDR's data, which follow the 8-byte signature and the chunk's length
// and type. The CRC is computed anew, so a load fails on the value and not on the checksum.
QByteArray WithIhdrByte(QByteArray png, int offset, char value) {
    png[8 + 8 + offset] = value;
    CodecWriters::FixPngCrc(png, 8);
    return png;
}

// Width and height are the first two big-endian fields of IHDR's data, at bytes 16 and 20. As
// above, the checksum is made to match.
QByteArray WithSize(QByteArray png, quint32 width, quint32 height) {
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    CodecWriters::FixPngCrc(png, 8);
    return png;
}

// Changes one bit of the stored CRC and leaves the chunk's length and data as they were, so
// nothing but the checksum is wrong.
QByteArray WithCrcFlipped(QByteArray png, const char* type) {
    const qsizetype at = CodecWriters::PngChunk(png, type);
    const qsizetype crc = at + 8 + qFromBigEndian<quint32>(png.constData() + at);
    png[crc] = char(png[crc] ^ 0x01);
    return png;
}

// Each message is this common beginning and an ending for the kind of damage. The tests compare
// the whole text.
QString Message(const char* what) {
    return QStringLiteral("\"Portable Network Graphics\" 画像") + QString::fromUtf8(what);
}

} // namespace

class PngTest : public QObject {
    Q_OBJECT
private slots:
    // Covers each pairing of colour type and bit depth that PNG allows. The key is set for grey
    // and RGB rows alone; palette rows get their transparency from the alpha of the palette
    // entries.
    void drawsEveryKind_data() {
        QTest::addColumn<int>("colorType");
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<bool>("key");
        const struct {
            const char* name;
            int colorType, bitDepth;
            bool interlaced, key;
        } rows[] = {
            {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, false},
            {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, false},
            {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, false},
            {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
            {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false},
            {"grey 8 interlaced", PNG_COLOR_TYPE_GRAY, 8, true, false},
            {"grey 8 with tRNS", PNG_COLOR_TYPE_GRAY, 8, false, true},
            {"grey 16 with tRNS", PNG_COLOR_TYPE_GRAY, 16, false, true},
            {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
            {"grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
            {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, false},
            {"rgb 16", PNG_COLOR_TYPE_RGB, 16, false, false},
            {"rgb 16 interlaced", PNG_COLOR_TYPE_RGB, 16, true, false},
            {"rgb 8 with tRNS", PNG_COLOR_TYPE_RGB, 8, false, true},
            {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
            {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
            {"rgba 8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
            {"palette 1 with tRNS", PNG_COLOR_TYPE_PALETTE, 1, false, false},
            {"palette 2 with tRNS", PNG_COLOR_TYPE_PALETTE, 2, false, false},
            {"palette 4 with tRNS", PNG_COLOR_TYPE_PALETTE, 4, false, false},
            {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, false},
            {"palette 4 interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false},
        };
        for (const auto& row : rows) {
            QTest::newRow(row.name) << row.colorType << row.bitDepth << row.interlaced << row.key;
        }
    }
    void drawsEveryKind() {
        QFETCH(int, colorType);
        QFETCH(int, bitDepth);
        QFETCH(bool, interlaced);
        QFETCH(bool, key);
        const Fixture fixture = MakeFixture(colorType, bitDepth, interlaced, key);
        TPngImage picture;
        picture.LoadFromBytes(CodecWriters::Png(fixture.content));
        QCOMPARE(picture.Width(), SampleWidth);
        QCOMPARE(picture.Height(), SampleHeight);
        const QImage drawn = RenderGraphic(picture);
        for (int y = 0; y < SampleHeight; ++y) {
            for (int x = 0; x < SampleWidth; ++x) {
                const QRgb expected = fixture.expected[y * SampleWidth + x];
                // The tolerance of 2 leaves room for rounding of half transparent colours, and is
                // far less than the distance between any two sample colours.
                QVERIFY2(NearColour(drawn.pixel(x, y), expected, 2),
                         qPrintable(QStringLiteral("pixel %1, %2: %3 instead of %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(drawn.pixel(x, y), 8, 16)
                                        .arg(expected, 8, 16)));
            }
        }
    }

    void errors_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray png = SamplePng();
        const QString signature = Message("のシグネチャが無効です");
        const QString early = Message("のデータが途中で終わっています");
        const QString notHeader = Message("の最初のチャンクが IHDR ではありません");
        const QString checksum = Message("のチェックサムが一致しません");
        const QString invalid = Message("のデータが不正です");
        const qsizetype text = CodecWriters::PngChunk(png, "tEXt");
        const qsizetype iend = CodecWriters::PngChunk(png, "IEND");

        // Loaded as a picture, no bytes at all count as a wrong signature, while ReadData takes
        // them as an empty picture (see emptyDataIsAnEmptyPicture).
        QTest::newRow("empty") << QByteArray() << signature;
        QTest::newRow("gif data") << QByteArray("GIF89a\1\0\1\0\0\0\0") << signature;
        QByteArray wrongByte = png;
        wrongByte[5] = '\x0B';
        QTest::newRow("one signature byte wrong") << wrongByte << signature;
        // These four bytes match the signature as far as they go, so the data count as cut short
        // and not as another format.
        QTest::newRow("part of the signature") << png.left(4) << early;
        QTest::newRow("signature only") << png.left(8) << early;
        QTest::newRow("cut in the data") << png.left(png.size() / 2) << early;
        // The pixel data are complete here, but a PNG without its closing chunk is still refused.
        QTest::newRow("no IEND") << png.left(iend) << early;
        QByteArray longChunk = png;
        // Close to 2^32 on purpose: added to the chunk's offset 33 in 32 bits, this length would
        // wrap to 17 and seem to lie within the data.
        qToBigEndian(quint32(0xFFFFFFF0), longChunk.data() + text);
        QTest::newRow("chunk length past the end") << longChunk << early;
        // Moves tEXt between the signature and IHDR. Every chunk stays whole with a valid
        // checksum, so the order alone is wrong.
        QTest::newRow("tEXt first") << png.left(8) + ChunkAt(png, text) + png.mid(8, text - 8) +
                                           png.mid(text + ChunkAt(png, text).size())
                                    << notHeader;
        // The data also end after this chunk, but the wrong first chunk must be reported before
        // the missing rest.
        QTest::newRow("IDAT first")
            << png.left(8) + ChunkAt(png, CodecWriters::PngChunk(png, "IDAT")) << notHeader;
        QTest::newRow("IHDR checksum") << WithCrcFlipped(png, "IHDR") << checksum;
        QTest::newRow("tEXt checksum") << WithCrcFlipped(png, "tEXt") << checksum;
        QTest::newRow("IDAT checksum") << WithCrcFlipped(png, "IDAT") << checksum;
        QTest::newRow("IEND checksum") << WithCrcFlipped(png, "IEND") << checksum;
        QTest::newRow("bit depth 3") << WithIhdrByte(png, 8, 3) << invalid;
        QTest::newRow("colour type 5") << WithIhdrByte(png, 9, 5) << invalid;
        QTest::newRow("zero width") << WithSize(png, 0, 7) << invalid;
        QTest::newRow("over the pixel limit") << WithSize(png, 20000, 20000) << invalid;
        // 10^10 pixels no longer fit in 32 bits, while the 4 * 10^8 of the row before still do.
        QTest::newRow("100000 x 100000") << WithSize(png, 100000, 100000) << invalid;
        QTest::newRow("one pixel row over the limit") << WithSize(png, 1u << 29, 1) << invalid;
        // Within the pixel limit, but with rows whose buffers would take 33 MB to 4 GB.
        QTest::newRow("one row of 2^28 16-bit RGBA pixels")
            << CodecWriters::PngOfHeader(1u << 28, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, false)
            << invalid;
        QTest::newRow("one row of 2^28 1-bit grey pixels")
            << CodecWriters::PngOfHeader(1u << 28, 1, 1, PNG_COLOR_TYPE_GRAY, false) << invalid;
        // 2^22 x 64 is again 2^28 pixels, the same count as the single rows above, so it is the
        // row size that must cause the refusal.
        QTest::newRow("interlaced rows of 2^22 8-bit RGB pixels")
            << CodecWriters::PngOfHeader(1u << 22, 64, 8, PNG_COLOR_TYPE_RGB, true) << invalid;
        QTest::newRow("rows of 2^21 16-bit grey pixels")
            << CodecWriters::PngOfHeader(1u << 21, 128, 16, PNG_COLOR_TYPE_GRAY, false) << invalid;
        // Skips the chunk's length and type (8 bytes) and the zlib header (2), then overwrites the
        // start of the deflate data. 0xFF there announces the reserved block type 3, which
        // inflating must reject. With the CRC set right again, the damage is not caught earlier as
        // a checksum error.
        const auto damagedInflate = [](QByteArray bytes) {
            const qsizetype idat = CodecWriters::PngChunk(bytes, "IDAT");
            for (int i = 0; i < 6; ++i) {
                bytes[idat + 8 + 2 + i] = char(0xFF);
            }
            CodecWriters::FixPngCrc(bytes, idat);
            return bytes;
        };
        QTest::newRow("damaged compressed data") << damagedInflate(png) << invalid;
        const QByteArray interlaced =
            CodecWriters::Png(MakeFixture(PNG_COLOR_TYPE_RGB, 8, true, false).content);
        QTest::newRow("damaged compressed data, interlaced")
            << damagedInflate(interlaced) << invalid;
        // Drops the last of IHDR's 13 data bytes, the interlace method. Chunk gives the shortened
        // data a matching length and CRC, so the wrong size is the one fault.
        QByteArray shortIhdr = png.left(8) + Chunk("IHDR", png.mid(16, 12)) + png.mid(33);
        QTest::newRow("IHDR of 12 bytes") << shortIhdr << invalid;
    }
    void errors() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        TPngImage picture;
        QCOMPARE(LoadFailure(picture, bytes), message);
        // A failed first load must leave no size or pixels behind.
        QVERIFY(picture.Empty());
    }

    // Board data are checked whole but keep no pixels until the first draw; a picture file,
    // shown right after it is chosen, keeps the pixels of its check.
    void pixelsKeptOnlyOnceDrawn() {
        TPngImage fromBoard;
        fromBoard.ReadData(SamplePng());
        QVERIFY(!fromBoard.Decoded());
        QCOMPARE(fromBoard.Width(), SampleWidth);
        QCOMPARE(fromBoard.Height(), SampleHeight);
        // Drawn for its effect on the picture; the image itself is not needed here.
        RenderGraphic(fromBoard);
        QVERIFY(fromBoard.Decoded());

        TPngImage fromFile;
        fromFile.LoadFromBytes(SamplePng());
        QVERIFY(fromFile.Decoded());
        QCOMPARE(RenderGraphic(fromFile), RenderGraphic(fromBoard));
    }

    void widthBeyondAMillionLoads() {
        // libpng's own default limit is a million pixels a side; only the pixel count binds.
        CodecWriters::PngContent content;
        content.width = 2'000'000;
        content.height = 1;
        content.colorType = PNG_COLOR_TYPE_GRAY;
        content.bitDepth = 1;
        // 0x55 is 01010101, so even pixels are black and odd ones white. The width fills exactly
        // 250,000 bytes, and its last pixel, 1,999,999, is odd and so white.
        content.rows << QByteArray(content.width / 8, '\x55');
        TPngImage picture;
        picture.LoadFromBytes(CodecWriters::Png(content));
        QCOMPARE(picture.Width(), 2'000'000);
        const QImage drawn = RenderGraphic(picture);
        QCOMPARE(drawn.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(drawn.pixel(1'999'999, 0), qRgb(255, 255, 255));
    }

    // Refused rows are never allocated: loading a PNG of one row of 2^28 16-bit pixels,
    // whose libpng rows would take 4 GB, adds next to nothing to the process's memory.
    void refusedRowsAreNotAllocated() {
        const QByteArray png =
            CodecWriters::PngOfHeader(1u << 28, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, false);
        // The PNG is built before the reset so that its own memory does not count. The peak does
        // not fall when memory is freed, so the difference also shows buffers that were released
        // before the exception arrived.
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::Peak();
        for (const bool fromBoard : {false, true}) {
            TPngImage picture;
            QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, fromBoard ? picture.ReadData(png)
                                                                : picture.LoadFromBytes(png));
        }
        // The bound is 64 MiB: wide enough for small allocations, far below the gigabytes of such
        // a row.
        QVERIFY(ProcessMemory::Peak() - before < qint64(64) << 20);
    }

    // The widest rows that fit their bound: 2^20 16-bit RGBA pixels (20 MB of libpng's rows).
    void wideSixteenBitRowLoads() {
        CodecWriters::PngContent content;
        content.width = 1 << 20;
        content.height = 2;
        content.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        content.bitDepth = 16;
        // Four samples of two bytes make 8 bytes a pixel, 8 MiB a row. All zero is transparent
        // black; the loop below turns the last pixel into opaque white.
        QByteArray row(content.width * 8, '\0');
        for (qsizetype x = row.size() - 8; x < row.size(); ++x) {
            row[x] = char(0xFF);
        }
        content.rows << row << row;
        TPngImage picture;
        picture.LoadFromBytes(CodecWriters::Png(content));
        const QImage drawn = RenderGraphic(picture);
        // Both ends of the second row are checked, so a row cut short or put in the wrong place
        // shows.
        QCOMPARE(drawn.pixel(0, 1), Clear);
        QCOMPARE(drawn.pixel(content.width - 1, 1), qRgba(255, 255, 255, 255));
    }

    void failedLoadKeepsThePicture() {
        const QByteArray png = SamplePng();
        TPngImage picture;
        picture.LoadFromBytes(png);
        const QImage before = RenderGraphic(picture);
        // 40 bytes hold the signature, a valid IHDR and the start of tEXt. A load that gave up the
        // old picture once the header was read would fail the comparison below.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, picture.LoadFromBytes(png.left(40)));
        QCOMPARE(RenderGraphic(picture), before);
    }

    void dataRoundTrip() {
        const Fixture fixture = MakeFixture(PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false);
        const QByteArray png = CodecWriters::Png(fixture.content);
        TPngImage picture;
        picture.LoadFromBytes(png);
        TMemoryStream stream;
        picture.WriteData(stream);
        // The bytes must come back as they were loaded, not encoded anew from the pixels and with
        // no length in front. Sixteen bits and interlacing are used because a new encoding would
        // be likely to lose them.
        QCOMPARE(stream.Bytes(), png);
        QCOMPARE(picture.DataSize(), png.size());
        TPngImage read;
        read.ReadData(stream.Bytes());
        QCOMPARE(RenderGraphic(read), RenderGraphic(picture));
        QCOMPARE(RenderGraphic(*picture.Clone()), RenderGraphic(picture));
    }

    void emptyDataIsAnEmptyPicture() {
        TPngImage picture;
        picture.LoadFromBytes(SamplePng());
        // Reading no bytes succeeds and replaces the loaded picture, unlike a failed load, which
        // keeps it.
        picture.ReadData(QByteArray());
        QVERIFY(picture.Empty());
        QCOMPARE(picture.Width(), 0);
    }
};

PICBOARD_TEST_MAIN(PngTest)
#include "test_png.moc"
