// The icon reader: bitmap entries with their AND mask, 32-bit alpha (and the mask when that
// alpha is all zero), PNG entries, the choice of the entry shown, broken files, and the
// board-file data form.
#include "base/Exception.h"
#include "codecs/IcoDecoder.h"
#include "codecs/PixelLimit.h"
#include "graphics/TIcon.h"
#include "graphics/TPngImage.h"
#include "streams/TMemoryStream.h"
#include "support/CodecWriters.h"
#include "support/PictureBytes.h"
#include "support/ProcessMemory.h"
#include "support/RenderGraphic.h"
#include "support/StderrCapture.h"
#include "support/TestMain.h"
#include <QTest>

using namespace fixtures;

namespace {

// Puts together icon files in memory from bitmap and PNG entries, loads them into TIcon and
// compares the drawn pixels, the entry chosen or the reason for refusal. Entries come from
// Indexed2x2, Solid32, IconDib or Png, and Ico wraps them in a directory whose width, height and
// bit count are given separately, so a test can make the directory disagree with the entry. Rows
// for bitmap pixels and masks are listed bottom first, while PictureOfRows lists the expected
// picture top first. Most broken files are a good one with a few bytes cut or changed.
const QRgb R = qRgb(255, 0, 0);
const QRgb G = qRgb(0, 255, 0);
const QRgb B = qRgb(0, 0, 255);
// The start of each refusal. LoadRefusal gives this text followed by a colon and the check that
// failed, while the exception's own Message is this text alone.
const QString Invalid = QStringLiteral("アイコンイメージが不正です");

// An indexed 2 x 2 entry: red, green over blue (green at 1 bit), red; mask rows bottom first.
QByteArray Indexed2x2(int bitCount, const std::vector<std::vector<quint32>>& mask) {
    Dib d;
    d.bitCount = bitCount;
    d.palette = {R, G, B};
    // Sets the table to 2, 16 or 256 colours. At 1 bit this cuts blue off, which is why the
    // bottom-left pixel below uses index 1 there and index 2 otherwise.
    d.palette.resize(size_t(1) << bitCount, qRgb(0, 0, 0));
    d.pixels = PackRows({{bitCount == 1 ? 1u : 2u, 0}, {0, 1}}, bitCount);
    return IconDib(d, mask);
}

// A solid 32-bit entry of w x h with the given ARGB pixel value and an empty mask.
QByteArray Solid32(int w, int h, quint32 argb) {
    Dib d;
    d.width = w;
    d.height = h;
    d.bitCount = 32;
    d.pixels = PackRows(Rows(w, h, argb), 32);
    return IconDib(d, Rows(w, h, 0));
}

// The pixel counts a decode asked room for.
std::vector<qint64> roomAskedFor;
// Has no state of its own, so the counts go to the list above, which a test must clear before it
// decodes.
void RecordRoom(qint64 pixels) {
    roomAskedFor.push_back(pixels);
}

} // namespace

class IconTest : public QObject {
    Q_OBJECT
private slots:
    // Bitmap and PNG entries both ask for room for the whole picture before they decode.
    void asksForRoomBeforeDecoding_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("bitmap entry") << Ico({{Solid32(3, 2, 0xff00ff00), 3, 2, 32}});
        QTest::newRow("PNG entry") << Ico({{Png(Solid(3, 2, 0xff00ff00)), 3, 2, 32}});
    }
    void asksForRoomBeforeDecoding() {
        QFETCH(QByteArray, file);
        roomAskedFor.clear();
        DecodeLimits limits{PixelLimit::kMaxPixels};
        limits.makeRoom = RecordRoom;
        QCOMPARE(IcoDecoder::Decode(file, limits).size(), QSize(3, 2));
        // One call with 3 x 2 = 6 pixels: the braces make a list holding the number 6, so a second
        // request or one per row would fail.
        QCOMPARE(roomAskedFor, std::vector<qint64>{6});
    }

    void decodesEntries_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImage>("expected");
        // Mask rows bottom first: the bottom-left and top-right pixels are masked out.
        const std::vector<std::vector<quint32>> mask = {{1, 0}, {0, 1}};
        // Only the top-right pixel is masked here, so the bottom row shows green and red, the two
        // colours of the 1-bit table.
        QTest::newRow("1 bit with mask")
            << Ico({{Indexed2x2(1, {{0, 0}, {0, 1}}), 2, 2, 1}}) << PictureOfRows({{R, 0}, {G, R}});
        QTest::newRow("4 bits with mask")
            << Ico({{Indexed2x2(4, mask), 2, 2, 4}}) << PictureOfRows({{R, 0}, {0, R}});
        QTest::newRow("8 bits with mask")
            << Ico({{Indexed2x2(8, mask), 2, 2, 8}}) << PictureOfRows({{R, 0}, {0, R}});

        Dib rgb24;
        // Bottom row blue and red, top row red and green. The mask takes out the blue and the
        // green, which leaves red on the diagonal.
        rgb24.pixels = PackRows({{0x0000FF, 0xFF0000}, {0xFF0000, 0x00FF00}}, 24);
        QTest::newRow("24 bits with mask")
            << Ico({{IconDib(rgb24, mask), 2, 2, 24}}) << PictureOfRows({{R, 0}, {0, R}});

        Dib alpha;
        alpha.bitCount = 32;
        alpha.pixels = PackRows({{0xFF0000FF, 0x00000000}, {0xFFFF0000, 0xFF00FF00}}, 32);
        // The mask is set for every pixel and would hide the whole picture. As the pixels carry
        // alpha, it is ignored, and only the pixel with alpha 0 stays clear.
        QTest::newRow("32 bits, alpha wins over the mask")
            << Ico({{IconDib(alpha, Rows(2, 2, 1)), 2, 2, 32}}) << PictureOfRows({{R, G}, {B, 0}});

        Dib zeroAlpha;
        zeroAlpha.bitCount = 32;
        // Taken as alpha, the zero top bytes would make the whole entry invisible. With no pixel
        // above zero, the colours count as opaque and the mask decides.
        zeroAlpha.pixels = PackRows({{0x0000FF, 0xFF0000}, {0xFF0000, 0x00FF00}}, 32);
        QTest::newRow("32 bits, all-zero alpha uses the mask")
            << Ico({{IconDib(zeroAlpha, mask), 2, 2, 32}}) << PictureOfRows({{R, 0}, {0, R}});

        QImage png = PictureOfRows({{R, qRgba(0, 0, 0, 0)}, {B, G}});
        QTest::newRow("PNG entry")
            << Ico({{Png(png), 2, 2, 32}}) << PictureOfRows({{R, 0}, {B, G}});

        QImage indexed(2, 2, QImage::Format_Indexed8);
        indexed.setColorTable({R, qRgba(0, 0, 0, 0)});
        indexed.setPixel(0, 0, 0);
        indexed.setPixel(1, 0, 1);
        indexed.setPixel(0, 1, 1);
        indexed.setPixel(1, 1, 0);
        QTest::newRow("PNG entry, palette with transparency")
            << Ico({{Png(indexed), 2, 2, 8}}) << PictureOfRows({{R, 0}, {0, R}});

        // 16-bit samples are scaled, not taken for linear light.
        QImage deep(1, 1, QImage::Format_RGBA64);
        // Each sample repeats its byte, so scaling to 8 bits is exact: 0x4040 becomes 0x40. A
        // conversion from linear light would give a brighter value.
        deep.setPixelColor(0, 0, QColor::fromRgba64(0x4040, 0x8080, 0xC0C0, 0xFFFF));
        QTest::newRow("PNG entry, 16 bits")
            << Ico({{Png(deep), 1, 1, 64}}) << PictureOfRows({{qRgb(0x40, 0x80, 0xC0)}});
    }
    void decodesEntries() {
        QFETCH(QByteArray, file);
        QFETCH(QImage, expected);
        const TIcon icon = LoadedPicture<TIcon>(file);
        QCOMPARE(RenderGraphic(icon), expected);
    }

    void halfAlphaKept() {
        const TIcon icon = LoadedPicture<TIcon>(Ico({{Solid32(1, 1, 0x80FF0000), 1, 1, 32}}));
        const QRgb drawn = RenderGraphic(icon).pixel(0, 0);
        QCOMPARE(qAlpha(drawn), 0x80);
        // Red may be one step low, the room that rounding needs when a colour is multiplied by its
        // alpha and divided out again.
        QVERIFY(qRed(drawn) >= 254 && qGreen(drawn) == 0 && qBlue(drawn) == 0);
    }

    // The entry closest to 32 x 32 is shown; at equal size the deeper one.
    void choosesEntry_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("size");
        QTest::addColumn<QRgb>("colour");
        const QByteArray red16 = Solid32(16, 16, 0xFFFF0000);
        const QByteArray green32 = Solid32(32, 32, 0xFF00FF00);
        const QByteArray blue48 = Solid32(48, 48, 0xFF0000FF);
        QTest::newRow("32 among 16 and 48")
            << Ico({{red16, 16, 16, 32}, {green32, 32, 32, 32}, {blue48, 48, 48, 32}}) << 32 << G;
        // Both are 16 away from 32, and the larger one wins although it comes second.
        QTest::newRow("48 over 16 at equal distance")
            << Ico({{red16, 16, 16, 32}, {blue48, 48, 48, 32}}) << 48 << B;
        QTest::newRow("only 16") << Ico({{red16, 16, 16, 32}}) << 16 << R;

        Dib four;
        four.width = 32;
        four.height = 32;
        four.bitCount = 4;
        four.palette = {R};
        // Every pixel has index 0, red, so the other fifteen colours are never drawn.
        four.palette.resize(16, 0);
        four.pixels = PackRows(Rows(32, 32, 0), 4);
        const QByteArray red32x4 = IconDib(four, Rows(32, 32, 0));
        QTest::newRow("deeper colour at equal size")
            << Ico({{red32x4, 32, 32, 4}, {green32, 32, 32, 32}}) << 32 << G;
        // The directory calls both entries 32 x 32 at 32 bits. The choice goes by the sizes in the
        // entries' own headers, 16 and 48, and so falls on 48.
        QTest::newRow("directory sizes ignored")
            << Ico({{red16, 32, 32, 32}, {blue48, 32, 32, 32}}) << 48 << B;
        // All directory fields are zero, so the size of 32 can come only from the PNG itself.
        QTest::newRow("PNG entry of 32")
            << Ico({{red16, 16, 16, 32}, {Png(Solid(32, 32, B)), 0, 0, 0}}) << 32 << B;
        // Forty zero bytes have the length of a bitmap header but not its contents. The directory
        // makes this entry look the best fit, yet it must not stop the 16 x 16 one from loading.
        QTest::newRow("broken entry passed over")
            << Ico({{QByteArray(40, '\0'), 32, 32, 32}, {red16, 16, 16, 32}}) << 16 << R;
    }
    void choosesEntry() {
        QFETCH(QByteArray, file);
        QFETCH(int, size);
        QFETCH(QRgb, colour);
        const TIcon icon = LoadedPicture<TIcon>(file);
        QCOMPARE(icon.Width(), size);
        QCOMPARE(icon.Height(), size);
        QCOMPARE(RenderGraphic(icon).pixel(size / 2, size / 2), colour);
    }

    void rejectsBrokenFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason"); // the check that refuses the file
        const QByteArray good = Ico({{Indexed2x2(4, Rows(2, 2, 0)), 2, 2, 4}});
        QTest::newRow("empty") << QByteArray() << QStringLiteral("directory header cut short");
        // A bitmap file starts with the letters BM where an icon has a reserved word of zero.
        QTest::newRow("bitmap file")
            << Bmp24(Solid(2, 2, R)) << QStringLiteral("not an icon directory");
        QByteArray cursor = good;
        // The word at byte 2 is the type, 1 for icons and 2 for cursors; the rest of the file
        // stays valid.
        cursor[2] = 2;
        QTest::newRow("cursor") << cursor << QStringLiteral("not an icon directory");
        QByteArray reserved = good;
        reserved[0] = 1;
        QTest::newRow("reserved word set") << reserved << QStringLiteral("not an icon directory");
        QTest::newRow("no entries") << Ico({}) << QStringLiteral("no entries");
        // Keeps the 6-byte header, which still announces one entry, and 10 of that entry's 16
        // bytes.
        QTest::newRow("directory cut short")
            << good.left(6 + 10) << QStringLiteral("directory cut short");
        QByteArray outside = good;
        // The last four bytes of a directory entry, at 6 + 12 = 18, hold the offset of its data.
        // It now points to the very end of the file, where no byte is left.
        Put32(outside, 6 + 12, quint32(good.size()));
        QTest::newRow("entry outside the file") << outside << QStringLiteral("no readable entry");
        QTest::newRow("entry data cut short")
            << good.left(good.size() - 1) << QStringLiteral("no readable entry");
        // The same zero header as in choosesEntry, but with no other entry to fall back on, so the
        // whole file is refused.
        QTest::newRow("entry header invalid")
            << Ico({{QByteArray(40, '\0'), 2, 2, 4}}) << QStringLiteral("no readable entry");

        Dib eight;
        eight.bitCount = 8;
        eight.palette = {R};
        eight.pixels = PackRows(Rows(2, 2, 0), 8);
        // An icon's header gives twice the picture height, for colour rows and mask rows together:
        // 4 for this 2 x 2 entry. IconDib would add the mask, so the entry is joined by hand
        // without it. The lambda changes a copy, as eight is used again below with its height of
        // 2.
        QByteArray noMask = DibHeaderAndTable([&] {
                                Dib d = eight;
                                d.height = 4;
                                return d;
                            }()) +
                            eight.pixels;
        QTest::newRow("AND mask missing")
            << Ico({{noMask, 2, 2, 8}}) << QStringLiteral("AND mask cut short");

        Dib rle = eight;
        // Compression 1 is 8-bit RLE. The entry has its mask, so the compression is what gets it
        // refused.
        rle.compression = 1;
        QTest::newRow("RLE entry")
            << Ico({{IconDib(rle, Rows(2, 2, 0)), 2, 2, 8}}) << QStringLiteral("RLE icon");

        const QByteArray png = Png(Solid(4, 4, G));
        // Twenty bytes are the 12-byte IEND chunk and the 8 bytes before it.
        QTest::newRow("PNG entry cut short") << Ico({{png.left(png.size() - 20), 4, 4, 32}})
                                             << QStringLiteral("entry does not decode");
        QByteArray crc = png;
        // The chunk's data starts four bytes after its name, so this changes the third data byte
        // and leaves the stored checksum as it was.
        crc[crc.indexOf("IDAT") + 6] ^= 0x55;
        QTest::newRow("PNG entry damaged")
            << Ico({{crc, 4, 4, 32}}) << QStringLiteral("entry does not decode");
        QByteArray hugePng = png;
        // Width and height follow the 8-byte signature and the length and name of IHDR, hence
        // offset 16. The bytes are 100000 twice, big-endian; the length must be given because they
        // contain zeros.
        hugePng.replace(16, 8, QByteArray("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));
        QTest::newRow("PNG entry of 100000 x 100000")
            << Ico({{hugePng, 0, 0, 32}}) << QStringLiteral("entry does not decode");

        Dib huge;
        huge.width = 100000;
        huge.height = 100000;
        huge.bitCount = 1;
        // The header claims 10^10 pixels, with the height doubled for the mask, and no pixel data
        // follows it. The expected reason shows that the pixel count is checked before the missing
        // data is noticed.
        QTest::newRow("bitmap entry of 100000 x 100000") << Ico({{DibHeaderAndTable([&] {
                                                                      Dib d = huge;
                                                                      d.height *= 2;
                                                                      return d;
                                                                  }()),
                                                                  0, 0, 1}})
                                                         << QStringLiteral("over the pixel limit");
    }
    // A PNG entry of one row of 2^28 16-bit RGBA pixels is within the pixel limit, but
    // libpng's rows would take 4 GB: it is refused before they are allocated.
    void pngEntryOfAbsurdRowsAllocatesNothing() {
        const QByteArray file =
            Ico({{CodecWriters::PngOfHeader(1u << 28, 1, 16, 6, false), 0, 0, 64}});
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::Peak();
        QCOMPARE(LoadRefusal<TIcon>(file), Invalid + QStringLiteral(": entry does not decode"));
        // The peak also counts memory that was freed again before the load returned, which the
        // current use would not show. The bound is 64 MB, while a single row at 8 bytes a pixel
        // would already take 2 GB.
        QVERIFY(ProcessMemory::Peak() - before < qint64(64) << 20);
    }

    void rejectsBrokenFiles() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        StderrCapture capture;
        QCOMPARE(LoadRefusal<TIcon>(file), Invalid + QStringLiteral(": ") + reason);
        // The reason must reach the caller through the exception only; nothing, libpng's own
        // messages included, may be printed.
        QCOMPARE(capture.Text(), QByteArray());
    }

    // A damaged ancillary chunk is only a warning to libpng: the entry loads, silently.
    void pngEntryWarningsStaySilent() {
        QByteArray png = Png(Solid(2, 2, G));
        QByteArray text;
        // The length counts the data alone, the keyword "a", a zero byte and "bc", and not the
        // four letters of the chunk name.
        PutU32BigEndian(text, 4);
        text += QByteArray("tEXta\0bc", 8);
        PutU32BigEndian(text, 0xDEADBEEF); // wrong checksum
        // IHDR takes 25 bytes, 13 of data and 12 of length, name and checksum. It has to stay the
        // first chunk, so the new one goes in at 33.
        png.insert(8 + 25, text);          // after the signature and IHDR
        StderrCapture capture;
        const TIcon icon = LoadedPicture<TIcon>(Ico({{png, 2, 2, 32}}));
        QCOMPARE(capture.Text(), QByteArray());
        QCOMPARE(RenderGraphic(icon).pixel(1, 1), G);
    }

    // The PNG entry of an icon and the same bytes as a PNG picture go through one decoder:
    // they draw the same pixels, transparency and palettes included.
    void pngEntryDrawsAsThePngFile_data() {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("alpha, half transparent")
            << PictureOfRows({{R, qRgba(0, 0, 255, 128)}, {qRgba(0, 0, 0, 0), G}});
        QImage indexed(3, 2, QImage::Format_Indexed8);
        indexed.setColorTable({R, qRgba(0, 255, 0, 64), qRgba(0, 0, 0, 0)});
        for (int i = 0; i < 6; ++i) {
            // Each of the two rows shows the three colours in turn: red, green at alpha 64, and
            // fully transparent.
            indexed.setPixel(i % 3, i / 3, uint(i % 3));
        }
        QTest::newRow("palette with tRNS") << indexed;
        QTest::newRow("opaque") << Solid(5, 3, B);
    }
    void pngEntryDrawsAsThePngFile() {
        QFETCH(QImage, picture);
        const QByteArray png = Png(picture);
        const TIcon icon = LoadedPicture<TIcon>(Ico({{png, 0, 0, 32}}));
        const TPngImage file = LoadedPicture<TPngImage>(png);
        QCOMPARE(RenderGraphic(icon), RenderGraphic(file));
    }

    // Only the pixel count binds a PNG entry, as it binds a PNG file: libpng's own default
    // of a million pixels a side does not apply.
    void pngEntryWiderThanAMillionLoads() {
        CodecWriters::PngContent content;
        content.width = 2'000'000;
        content.height = 1;
        content.colorType = 0; // grey
        content.bitDepth = 1;
        // Eight pixels to a byte make 250,000 bytes with no bits left over. 0x55 is 01010101, so
        // even columns are black and odd ones white, which the checks on columns 0 and 1,999,999
        // rely on.
        content.rows << QByteArray(content.width / 8, '\x55');
        const TIcon icon = LoadedPicture<TIcon>(Ico({{CodecWriters::Png(content), 0, 0, 1}}));
        QCOMPARE(icon.Width(), 2'000'000);
        QCOMPARE(icon.Image().pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(icon.Image().pixel(1'999'999, 0), qRgb(255, 255, 255));
    }

    void failedLoadKeepsPicture() {
        TIcon icon = LoadedPicture<TIcon>(Ico({{Solid32(16, 16, 0xFFFF0000), 16, 16, 32}}));
        // Six zero bytes are a complete directory header, but its type word is 0 and not 1.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, icon.LoadFromBytes(QByteArray(6, '\0')));
        QCOMPARE(icon.Width(), 16);
        QCOMPARE(RenderGraphic(icon).pixel(3, 3), R);
    }

    void dataRoundTrip() {
        const QByteArray file = Ico({{Indexed2x2(4, {{1, 0}, {0, 1}}), 2, 2, 4}});
        const TIcon icon = LoadedPicture<TIcon>(file);
        TMemoryStream stream;
        icon.WriteData(stream);
        // The data form is the icon file itself, with its directory and mask, not the decoded
        // picture.
        QCOMPARE(stream.Bytes(), file);
        QCOMPARE(icon.DataSize(), file.size());
        TIcon back;
        back.ReadData(stream.Bytes());
        QCOMPARE(RenderGraphic(back), RenderGraphic(icon));
        TIcon clone;
        // Empty data is accepted and gives an empty icon, whereas an empty file is refused on
        // loading.
        clone.ReadData(QByteArray());
        QVERIFY(clone.Empty());
    }

    void brokenDataFails() {
        TIcon icon;
        try {
            icon.ReadData(QByteArray("not an icon"));
            QFAIL("read");
        } catch (const EInvalidGraphic& e) {
            // The message is compared whole, so it must not carry the reason that LoadRefusal adds
            // in the tests above.
            QCOMPARE(e.Message(), Invalid);
        }
    }
};

PICBOARD_TEST_MAIN(IconTest)
#include "test_icon.moc"
