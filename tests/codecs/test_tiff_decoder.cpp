// The TIFF reader's own sample conversion: bit depths from 1 to 32, signed and floating-point
// samples and their ranges, CMYK with alpha, palettes, planes and tiles, all eight
// orientations; and the files it refuses, silently.
#include "base/Exception.h"
#include "codecs/PixelLimit.h"
#include "codecs/TiffDecoder.h"
#include "support/StderrCapture.h"
#include "support/TestMain.h"
#include "support/TiffWriter.h"
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tiffio.h>

using fixtures::StderrCapture;
using TiffWriter::Content;
using TiffWriter::FloatBits;

namespace {

using Samples = std::vector<quint64>;

// Limits the pixel count and leaves the other limits at their defaults, so a decode made here adds
// nothing to roomAskedFor. The tests of room build their own DecodeLimits.
QImage Decoded(const QByteArray& file) {
    return TiffDecoder::Decode(file, DecodeLimits{PixelLimit::kMaxPixels});
}

// The pixel counts a decode asked room for.
std::vector<qint64> roomAskedFor;
// The list outlives a single data row, so a test clears it before each decode. Otherwise counts
// from an earlier row would still be in it when it is compared.
void RecordRoom(qint64 pixels) {
    roomAskedFor.push_back(pixels);
}
using Rows = std::vector<std::vector<QRgb>>;

QRgb Grey(int level) {
    return qRgb(level, level, level);
}

// A picture from rows of premultiplied colours, as the reader gives it.
QImage Picture(const Rows& rows) {
    // The width comes from the first row, so there must be at least one row and the others must be
    // as long. setPixel stores the value unchanged in this format, so callers pass colours already
    // multiplied by their alpha.
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, rows[size_t(y)][size_t(x)]);
        }
    }
    return image;
}

// One row of grey pixels.
Content GreyRow(int bits, int format, Samples samples) {
    Content c;
    // The width is taken before the samples are moved away in the last assignment. It counts
    // samples, so a caller with several samples per pixel has to set it again.
    c.width = quint32(samples.size());
    c.bitsPerSample = bits;
    c.sampleFormat = format;
    c.samples = std::move(samples);
    return c;
}

Content RgbRow(int bits, int format, Samples samples) {
    Content c = GreyRow(bits, format, std::move(samples));
    c.photometric = PHOTOMETRIC_RGB;
    c.samplesPerPixel = 3;
    // GreyRow counted samples, and three make one pixel: nine samples give a width of 3. The
    // number of samples must be a multiple of three.
    c.width /= 3;
    return c;
}

// The writer takes raw sample bits, so each value is turned into the bit pattern of a float of the
// given width.
Samples Floats(std::initializer_list<double> values, int bits) {
    Samples out;
    for (double v : values) {
        out.push_back(FloatBits(v, bits));
    }
    return out;
}

quint64 Signed(qint64 value, int bits) {
    // Keeps the low bits of the two's complement form: -16 in 5 bits becomes 16, and -128 in 8
    // bits becomes 0x80. The width must stay below 64, since a shift by 64 is undefined.
    return quint64(value) & ((quint64(1) << bits) - 1);
}

// Six colours in two stored rows of three, for the orientations.
const QRgb A = qRgb(255, 0, 0), B = qRgb(0, 255, 0), C = qRgb(0, 0, 255);
// The six colours must stay distinct, because appliesOrientation finds a stored pixel's index by
// searching for its colour.
const QRgb D = qRgb(255, 255, 0), E = qRgb(0, 255, 255), F = qRgb(255, 0, 255);

// The stored pixels are the same for each orientation and only the tag differs, so a difference in
// the decoded picture comes from the tag alone.
Content Oriented(int orientation) {
    Content c;
    c.width = 3;
    c.height = 2;
    c.photometric = PHOTOMETRIC_RGB;
    c.samplesPerPixel = 3;
    c.orientation = orientation;
    for (QRgb colour : {A, B, C, D, E, F}) {
        c.samples.insert(c.samples.end(),
                         {quint64(qRed(colour)), quint64(qGreen(colour)), quint64(qBlue(colour))});
    }
    return c;
}

// A 20 x 17 RGB picture of 16-bit samples whose colour follows the position, so that tile
// edges and planes show; (r, g, b) = (8x, 8y, 255 - 4(x + y)), 16-bit as level * 257.
QRgb PatternColour(int x, int y) {
    // Over 20 x 17 pixels the channels stay within a byte: red reaches 152, green 128, and blue
    // falls no lower than 255 - 4 * 35 = 115. A larger picture would need smaller steps.
    return qRgb(8 * x, 8 * y, 255 - 4 * (x + y));
}

Content Pattern() {
    Content c;
    c.width = 20;
    c.height = 17;
    c.bitsPerSample = 16;
    c.samplesPerPixel = 3;
    c.photometric = PHOTOMETRIC_RGB;
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 20; ++x) {
            const QRgb colour = PatternColour(x, y);
            // Multiplying by 257 repeats the byte in both halves, so 152 becomes 0x9898 and comes
            // back as exactly 152. The expected picture therefore needs no rounding.
            c.samples.insert(c.samples.end(),
                             {quint64(qRed(colour)) * 257, quint64(qGreen(colour)) * 257,
                              quint64(qBlue(colour)) * 257});
        }
    }
    return c;
}

QImage PatternPicture() {
    QImage image(20, 17, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 20; ++x) {
            image.setPixel(x, y, PatternColour(x, y));
        }
    }
    return image;
}

// Sets a SHORT or LONG tag of the first directory of a little-endian file, making it LONG.
void PatchTag(QByteArray& file, quint16 tag, quint32 value) {
    const auto u16 = [&file](qsizetype at) {
        return qFromLittleEndian<quint16>(file.constData() + at);
    };
    // Bytes 4 to 7 of the header hold the offset of the first directory. It starts with a 2-byte
    // count, followed by entries of 12 bytes: tag at 0, type at 2, value count at 4 and the value
    // at 8.
    const auto at = qsizetype(qFromLittleEndian<quint32>(file.constData() + 4));
    for (int i = 0; i < u16(at); ++i) {
        const qsizetype entry = at + 2 + 12 * i;
        if (u16(entry) == tag) {
            // The type becomes LONG so that all four bytes of the value field count, as 1 << 20
            // would not fit a SHORT. The value count is left alone, so this suits tags that hold a
            // single value.
            qToLittleEndian<quint16>(TIFF_LONG, file.data() + entry + 2);
            qToLittleEndian<quint32>(value, file.data() + entry + 8);
            return;
        }
    }
    // QFAIL marks the test as failed and returns from this function only; the caller carries on
    // with the file unpatched.
    QFAIL("no such tag");
}

// The picture libtiff's own RGBA reader gives for file, premultiplied as it gives it.
QImage LibtiffRgba(const QByteArray& file) {
    // TIFFOpen wants a path, so the bytes go through a temporary file, which is removed when this
    // object goes out of scope.
    QTemporaryFile stored;
    if (!stored.open()) {
        return QImage();
    }
    stored.write(file);
    // libtiff opens the file by name through a handle of its own, so buffered bytes have to be
    // written out first.
    stored.flush();
    TIFFSetWarningHandler(nullptr); // its note on the missing ExtraSamples tag
    TIFF* tiff = TIFFOpen(stored.fileName().toLocal8Bit().constData(), "r");
    if (tiff == nullptr) {
        return QImage();
    }
    quint32 width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // Widened before multiplying, so that the product is not cut to 32 bits.
    std::vector<quint32> raster(size_t(width) * height);
    QImage image;
    // The top-left orientation puts the picture's first row first in the raster; libtiff's plain
    // call would start at the bottom. A result other than 1 leaves the image null, which the
    // caller checks for.
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) ==
        1) {
        image = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        for (quint32 y = 0; y < height; ++y) {
            for (quint32 x = 0; x < width; ++x) {
                const quint32 p = raster[size_t(y) * width + x];
                // libtiff packs its pixels with red in the lowest byte while QRgb has blue there,
                // so the channels are taken out and put together again.
                image.setPixel(
                    int(x), int(y),
                    qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p))));
            }
        }
    }
    TIFFClose(tiff);
    return image;
}

} // namespace

// Qt Test runs each slot once per row of the _data slot of the same name, and QFETCH picks the
// columns by their names. A column and its QFETCH must agree in both name and type.
class TiffDecoderTest : public QObject {
    Q_OBJECT
private slots:
    // An RGB picture of four samples and no ExtraSamples tag at all has the fourth as
    // associated alpha, as libtiff's RGBA reader takes it: in 8 and 16 bits, contiguous and
    // in planes.
    void fourthSampleWithoutExtraSamplesIsAlpha_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("planes");
        QTest::newRow("8-bit") << 8 << false;
        QTest::newRow("16-bit") << 16 << false;
        QTest::newRow("8-bit planes") << 8 << true;
    }
    void fourthSampleWithoutExtraSamplesIsAlpha() {
        QFETCH(int, bits);
        QFETCH(bool, planes);
        Content c;
        c.width = 4;
        c.height = 2;
        c.bitsPerSample = bits;
        c.samplesPerPixel = 4;
        c.photometric = PHOTOMETRIC_RGB;
        c.separatePlanes = planes;
        // Scales the levels to the full 16-bit range, so 255 becomes 65535 and 30 becomes 7710,
        // and both depths describe the same picture.
        const quint64 scale = bits == 16 ? 257 : 1;
        // No colour here exceeds its alpha, as associated alpha requires, so both readers can pass
        // the values on without clamping. The samples are listed pixel by pixel for the planar
        // case too.
        for (const std::array<quint64, 4>& pixel :
             std::vector<std::array<quint64, 4>>{{255, 255, 255, 255},
                                                 {0, 0, 0, 0},
                                                 {100, 50, 0, 128},
                                                 {30, 30, 30, 30},
                                                 {10, 20, 30, 40},
                                                 {200, 0, 100, 255},
                                                 {0, 60, 0, 64},
                                                 {1, 1, 1, 1}}) {
            for (const quint64 sample : pixel) {
                c.samples.push_back(sample * scale);
            }
        }
        const QByteArray file = TiffWriter::Tiff(c);
        const QImage reference = LibtiffRgba(file);
        // A null reference would mean that libtiff could not read the file, and comparing against
        // it would prove nothing about the decoder.
        QVERIFY(!reference.isNull());
        // Pixel (1, 0) is stored as four zeros. An alpha of 0 shows that libtiff really took the
        // fourth sample as alpha; had it ignored it, the pixel would be opaque.
        QCOMPARE(qAlpha(reference.pixel(1, 0)), 0);
        QCOMPARE(Decoded(file), reference);
    }

    void decodesSamples_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImage>("expected");
        const auto row = [](const char* name, const Content& c, std::vector<QRgb> pixels) {
            QTest::newRow(name) << TiffWriter::Tiff(c) << Picture({pixels});
        };
        const QRgb White = Grey(255), Black = Grey(0);

        Content whiteIsZero = GreyRow(1, SAMPLEFORMAT_UINT, {0, 1, 1, 0});
        whiteIsZero.photometric = PHOTOMETRIC_MINISWHITE;
        row("1-bit min-is-white", whiteIsZero, {White, Black, Black, White});
        // Levels are raw * 255 / 7, rounded: 1 gives 36.4, so 36, and 6 gives 218.6, so 219.
        // Copying the bits upwards or cutting off the fraction would miss one of them.
        row("3-bit grey", GreyRow(3, SAMPLEFORMAT_UINT, {0, 7, 1, 6}),
            {Black, White, Grey(36), Grey(219)});
        // 2048 * 255 / 4095 is 127.53 and rounds to 128, while 1 is far below half a level and
        // stays black.
        row("12-bit grey", GreyRow(12, SAMPLEFORMAT_UINT, {0, 4095, 2048, 1}),
            {Black, White, Grey(128), Black});
        Content white14 = GreyRow(14, SAMPLEFORMAT_UINT, {0, 16383, 8192});
        white14.photometric = PHOTOMETRIC_MINISWHITE;
        // 8192 of 16383 lies just above the middle, at 127.51, so its inverse is 127 and not 128.
        row("14-bit min-is-white", white14, {White, Black, Grey(127)});
        // 32768 is the sample that shows the byte order: read the wrong way round it would be 128,
        // which is black. The value 257 reads the same either way and checks the scale, giving
        // exactly 1.
        Content big16 = GreyRow(16, SAMPLEFORMAT_UINT, {65535, 0, 32768, 257});
        big16.bigEndian = true;
        row("16-bit grey big-endian", big16, {White, Black, Grey(128), Grey(1)});
        // 0x0000ff is black only if its bytes are read in the right order; reversed, it would be
        // 0xff0000 and nearly white. The big-endian row below repeats the same samples for that
        // reason.
        row("24-bit grey", GreyRow(24, SAMPLEFORMAT_UINT, {0xffffff, 0x800000, 0x0000ff}),
            {White, Grey(128), Black});
        Content big24 = GreyRow(24, SAMPLEFORMAT_UINT, {0xffffff, 0x800000, 0x0000ff});
        big24.bigEndian = true;
        row("24-bit grey big-endian", big24, {White, Grey(128), Black});
        row("32-bit grey", GreyRow(32, SAMPLEFORMAT_UINT, {0xffffffff, 0, 0x80000000}),
            {White, Black, Grey(128)});

        row("2-bit RGB", RgbRow(2, SAMPLEFORMAT_UINT, {3, 0, 0, 0, 3, 0, 1, 2, 3}),
            {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(85, 170, 255)});
        // 512 of 1023 is 127.6, so 128, and 1 of 1023 is a quarter of a level, so 0.
        row("10-bit RGB", RgbRow(10, SAMPLEFORMAT_UINT, {1023, 0, 512, 0, 1023, 1}),
            {qRgb(255, 0, 128), qRgb(0, 255, 0)});
        Content planar4 = RgbRow(4, SAMPLEFORMAT_UINT, {15, 0, 0, 0, 15, 0, 5, 10, 15});
        planar4.separatePlanes = true;
        row("4-bit RGB in planes", planar4, {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(85, 170, 255)});

        row("int8 signed", GreyRow(8, SAMPLEFORMAT_INT, {Signed(-128, 8), Signed(127, 8), 0}),
            {Black, White, Grey(128)});
        // The full signed range is spread over 0 to 255: -16384 lies 16384 steps above the bottom,
        // giving 63.75 and so 64, and 16384 gives 191.25 and so 191.
        row("int16 signed gradient",
            GreyRow(
                16, SAMPLEFORMAT_INT,
                {Signed(-32768, 16), Signed(-16384, 16), 0, Signed(16384, 16), Signed(32767, 16)}),
            {Black, Grey(64), Grey(128), Grey(191), White});
        Content ranged16 =
            GreyRow(16, SAMPLEFORMAT_INT, {Signed(-100, 16), Signed(100, 16), 0, Signed(-300, 16)});
        // The range replaces the type's own limits: -100 is black, 100 is white, and 0 falls on
        // 127.5 and rounds up to 128. The sample -300 lies below the range and is clamped to
        // black.
        ranged16.sampleRange = std::pair(-100.0, 100.0);
        row("int16 within SMin and SMax", ranged16, {Black, White, Grey(128), Black});
        row("int32 signed",
            GreyRow(32, SAMPLEFORMAT_INT, {Signed(INT32_MIN, 32), Signed(INT32_MAX, 32), 0}),
            {Black, White, Grey(128)});
        // Zero is 16 steps above -16 in a range of 31 steps, so 16 * 255 / 31 = 131.6 gives 132
        // rather than 128.
        row("5-bit signed", GreyRow(5, SAMPLEFORMAT_INT, {Signed(-16, 5), Signed(15, 5), 0}),
            {Black, White, Grey(132)});

        // Without a range, floats run from 0 to 1. So -1 is clamped to 0 and 2 to 255, and NaN
        // must come out as 0.
        row("float32 RGB", RgbRow(32, SAMPLEFORMAT_IEEEFP, Floats({1, 0, 0.5, -1, 2, NAN}, 32)),
            {qRgb(255, 0, 128), qRgb(0, 255, 0)});
        row("float16 grey", GreyRow(16, SAMPLEFORMAT_IEEEFP, Floats({1, 0.5, 0, 0.25}, 16)),
            {White, Grey(128), Black, Grey(64)});
        row("float24 grey", GreyRow(24, SAMPLEFORMAT_IEEEFP, Floats({1, 0.5, -0.5}, 24)),
            {White, Grey(128), Black});
        // 500 in a range of 0 to 1000 is one half, so 128. With the usual range of 0 to 1 it would
        // be white.
        Content ranged64 = GreyRow(64, SAMPLEFORMAT_IEEEFP, Floats({1000, 500, 0}, 64));
        ranged64.sampleRange = std::pair(0.0, 1000.0);
        row("float64 within SMin and SMax", ranged64, {White, Grey(128), Black});

        Content cmyk =
            GreyRow(8, SAMPLEFORMAT_UINT, {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 128, 255, 0});
        cmyk.photometric = PHOTOMETRIC_SEPARATED;
        cmyk.samplesPerPixel = 4;
        // GreyRow set the width to the 16 samples; four inks per pixel make it 4. Each ink takes
        // away from its colour, so (0, 128, 255, 0) becomes (255, 127, 0).
        cmyk.width = 4;
        row("CMYK 8-bit", cmyk, {White, qRgb(0, 255, 255), Black, qRgb(255, 127, 0)});
        Content cmykAlpha = cmyk;
        cmykAlpha.bitsPerSample = 16;
        cmykAlpha.samplesPerPixel = 5;
        cmykAlpha.extraSamples = {EXTRASAMPLE_UNASSALPHA};
        // Five samples per pixel, the last being alpha. The second pixel is full cyan with alpha 0
        // and must vanish entirely; the fourth is magenta with alpha 32896 = 128 * 257, so its 255
        // is premultiplied to 128.
        cmykAlpha.samples = {0, 0, 0, 0,     65535, 65535, 0,     0, 0, 0,
                             0, 0, 0, 65535, 65535, 0,     65535, 0, 0, 32896};
        row("CMYK 16-bit with alpha", cmykAlpha, {White, 0, Black, qRgba(128, 0, 128, 128)});
        Content greyAlpha = GreyRow(8, SAMPLEFORMAT_UINT, {255, 128, 255, 255, 60, 0});
        greyAlpha.samplesPerPixel = 2;
        greyAlpha.width = 3;
        greyAlpha.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
        // In associated alpha a colour should not exceed its alpha. Here 255 with alpha 128 comes
        // out as 128, and 60 with alpha 0 as 0, which keeps the picture valid as premultiplied.
        row("grey with associated alpha", greyAlpha, {qRgba(128, 128, 128, 128), White, 0});

        Content palette = GreyRow(16, SAMPLEFORMAT_UINT, {0, 65535, 300});
        palette.photometric = PHOTOMETRIC_PALETTE;
        // The map holds all reds, then all greens, then all blues, 65536 of each, so a channel's
        // entry is found at channel * 65536 + index. Its values are 16-bit, and 32896 gives level
        // 128.
        palette.colourMap = QVector<quint16>(3 * 65536, 0);
        palette.colourMap[65535] = 65535;           // red of the last entry
        palette.colourMap[65536 + 300] = 65535;     // green of entry 300
        palette.colourMap[2 * 65536 + 300] = 32896; // blue of entry 300
        row("16-bit palette", palette, {Black, qRgb(255, 0, 0), qRgb(0, 255, 128)});
    }
    void decodesSamples() {
        QFETCH(QByteArray, file);
        QFETCH(QImage, expected);
        // QImage compares size, format and pixels, so the decoder must return premultiplied ARGB
        // for grey and opaque pictures too.
        QCOMPARE(Decoded(file), expected);
    }

    void appliesOrientation_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QImage>("expected");
        QTest::newRow("orientation 1") << 1 << Picture({{A, B, C}, {D, E, F}});
        QTest::newRow("orientation 2") << 2 << Picture({{C, B, A}, {F, E, D}});
        QTest::newRow("orientation 3") << 3 << Picture({{F, E, D}, {C, B, A}});
        QTest::newRow("orientation 4") << 4 << Picture({{D, E, F}, {A, B, C}});
        // From here on rows and columns change places, so the stored 3 x 2 pixels give a picture 2
        // wide and 3 high.
        QTest::newRow("orientation 5") << 5 << Picture({{A, D}, {B, E}, {C, F}});
        QTest::newRow("orientation 6") << 6 << Picture({{D, A}, {E, B}, {F, C}});
        QTest::newRow("orientation 7") << 7 << Picture({{F, C}, {E, B}, {D, A}});
        QTest::newRow("orientation 8") << 8 << Picture({{C, F}, {B, E}, {A, D}});
    }
    void appliesOrientation() {
        QFETCH(int, orientation);
        QFETCH(QImage, expected);
        QCOMPARE(Decoded(TiffWriter::Tiff(Oriented(orientation))), expected);
        // The same through libtiff's RGBA interface, which YCbCr pictures take: stored pixel
        // i is the grey 40 i and lands where colour i does.
        Content ycbcr = Oriented(orientation);
        ycbcr.photometric = PHOTOMETRIC_YCBCR;
        ycbcr.samples.clear();
        for (quint64 i = 0; i < 6; ++i) {
            // A chroma of 128 is neutral, so the pixel is grey at its luma. The six greys run from
            // 0 to 200 in steps of 40.
            ycbcr.samples.insert(ycbcr.samples.end(), {40 * i, 128, 128});
        }
        const QImage grey = Decoded(TiffWriter::Tiff(ycbcr));
        // Checked first, because the loop below reads grey at coordinates taken from expected.
        QCOMPARE(grey.size(), expected.size());
        const std::vector<QRgb> colours = {A, B, C, D, E, F};
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const auto i = std::find(colours.begin(), colours.end(), expected.pixel(x, y)) -
                               colours.begin();
                // The YCbCr conversion may round a little, hence the tolerance of 2; neighbouring
                // greys are 40 apart, so it cannot mistake one pixel for another. A colour not
                // found gives index 6, and 240 matches none of the stored greys.
                QVERIFY2(std::abs(qRed(grey.pixel(x, y)) - 40 * int(i)) <= 2,
                         qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
            }
        }
    }

    // Strips of a few rows, tiles over the edges, separate planes, compression: one picture.
    void readsEveryLayout_data() {
        QTest::addColumn<QByteArray>("file");
        Content strips = Pattern();
        // 17 rows make five strips of three rows and a last one of two, so a short final strip is
        // covered as well.
        strips.rowsPerStrip = 3;
        QTest::newRow("strips of 3 rows") << TiffWriter::Tiff(strips);
        Content planes = strips;
        planes.separatePlanes = true;
        QTest::newRow("strips in planes") << TiffWriter::Tiff(planes);
        Content tiles = Pattern();
        // Four tiles cover the 20 x 17 picture. The right ones hold only 4 of its columns and the
        // lower ones a single row; the rest is padding that must not be drawn.
        tiles.tileWidth = 16;
        tiles.tileLength = 16;
        QTest::newRow("tiles over the edges") << TiffWriter::Tiff(tiles);
        Content tiledPlanes = tiles;
        tiledPlanes.separatePlanes = true;
        tiledPlanes.compression = COMPRESSION_ADOBE_DEFLATE;
        QTest::newRow("deflate tiles in planes") << TiffWriter::Tiff(tiledPlanes);
        // Copied from the planar strips, so this case combines planes, short strips, compression
        // and swapped bytes.
        Content lzw = planes;
        lzw.compression = COMPRESSION_LZW;
        lzw.bigEndian = true;
        QTest::newRow("LZW big-endian planes") << TiffWriter::Tiff(lzw);
    }
    void readsEveryLayout() {
        QFETCH(QByteArray, file);
        QCOMPARE(Decoded(file), PatternPicture());
    }

    // A strip of more than 4 MiB is read a row at a time.
    void readsLargeStripRowByRow() {
        Content c;
        c.width = 1024;
        // A row takes 1024 * 4 = 4096 bytes, so 1100 rows make 4,505,600 bytes, above the
        // 4,194,304 of 4 MiB. With 1024 rows or fewer the strip would no longer pass that size.
        c.height = 1100;
        c.bitsPerSample = 32;
        c.sampleFormat = SAMPLEFORMAT_IEEEFP;
        c.compression = COMPRESSION_ADOBE_DEFLATE;
        QImage expected(1024, 1100, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 1100; ++y) {
            for (int x = 0; x < 1024; ++x) {
                // Each row is shifted by three levels from the one above, so a row skipped or read
                // twice shows up.
                const int level = (x + 3 * y) % 256;
                c.samples.push_back(FloatBits(level / 255.0, 32));
                expected.setPixel(x, y, Grey(level));
            }
        }
        QCOMPARE(Decoded(TiffWriter::Tiff(c)), expected);
    }

    // Short rows padded to whole bytes are converted many at a time: each row from its own
    // first byte, in strips, tiles over the picture's edge, planes and palettes alike.
    void convertsShortPaddedRowsInRuns_data() {
        QTest::addColumn<Content>("content");
        QTest::addColumn<QImage>("expected");
        const auto level = [](int bits, quint64 raw) {
            // Integer division with half the divisor added, to round to the nearest level. The
            // largest samples 1, 3 and 15 all divide 255, so the levels are exact: steps of 255,
            // 85 and 17.
            return int((raw * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
        };
        for (int bits : {1, 2, 4}) {
            for (const char* layout : {"strips", "tiles", "palette", "planes"}) {
                Content c;
                // Three pixels end within a byte at each depth: they take 3, 6 or 12 bits, leaving
                // 5, 2 or 4 bits of padding. A reader that ran on without skipping them would
                // shift the following rows.
                c.width = 3;
                c.height = 70;
                c.bitsPerSample = bits;
                // 70 rows make strips of 33, 33 and 4 rows, so runs end both at a full strip and
                // at a short one.
                c.rowsPerStrip = 33;
                const bool palette = std::strcmp(layout, "palette") == 0;
                const bool planes = std::strcmp(layout, "planes") == 0;
                if (std::strcmp(layout, "tiles") == 0) {
                    c.width = 21; // two tiles across, the second past the edge
                    c.tileWidth = 16;
                    c.tileLength = 16;
                }
                if (palette) {
                    c.photometric = PHOTOMETRIC_PALETTE;
                    for (int channel = 0; channel < 3; ++channel) {
                        for (int i = 0; i < (1 << bits); ++i) {
                            // No entry exceeds 255, and the expected colours take them as 8-bit
                            // levels without scaling. This differs from the 16-bit palette in
                            // decodesSamples_data, where 65535 stands for 255.
                            c.colourMap << quint16((i * 37 + channel * 90) % 256);
                        }
                    }
                }
                if (planes) {
                    c.photometric = PHOTOMETRIC_RGB;
                    c.samplesPerPixel = 3;
                    c.separatePlanes = true;
                }
                QImage expected(int(c.width), int(c.height), QImage::Format_ARGB32_Premultiplied);
                const quint64 top = (quint64(1) << bits) - 1;
                for (int y = 0; y < int(c.height); ++y) {
                    for (int x = 0; x < int(c.width); ++x) {
                        // The value changes from each row to the next at all three depths, since 3
                        // is not a multiple of 2, 4 or 16. A row started at the wrong byte
                        // therefore differs from what is expected.
                        const quint64 raw = quint64(x * 5 + y * 3) % (top + 1);
                        if (planes) {
                            // The planes hold different values, so swapped planes show: a raw
                            // value of 3 in 2 bits gives green 0 and blue 1. With 1 bit, blue
                            // equals red and only green differs.
                            const quint64 g = (raw + 1) % (top + 1), b = (raw + 2) % (top + 1);
                            c.samples.insert(c.samples.end(), {raw, g, b});
                            expected.setPixel(
                                x, y, qRgb(level(bits, raw), level(bits, g), level(bits, b)));
                        } else {
                            c.samples.push_back(raw);
                            const int i = int(raw);
                            expected.setPixel(x, y,
                                              palette ? qRgb((i * 37) % 256, (i * 37 + 90) % 256,
                                                             (i * 37 + 180) % 256)
                                                      : Grey(level(bits, raw)));
                        }
                    }
                }
                QTest::addRow("%d-bit %s", bits, layout) << c << expected;
            }
        }
    }
    void convertsShortPaddedRowsInRuns() {
        QFETCH(Content, content);
        QFETCH(QImage, expected);
        QCOMPARE(Decoded(TiffWriter::Tiff(content)), expected);
    }

    // Fax codes one bilevel sample: anything else is refused before the room for the picture
    // is asked for, as is a fax strip of fewer bytes than its rows take bits.
    void refusesFaxBeyondItsBitsBeforeAskingRoom_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("asksRoom"); // a bilevel picture asks before its strips are read
        QByteArray rgb = TiffWriter::Tiff(Oriented(1));
        // Only the tag is changed after writing, and the data stay uncompressed. The refusal has
        // to come from the sample layout, before any room is asked for.
        PatchTag(rgb, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        QTest::newRow("Group 3 of three 8-bit samples") << rgb << false;
        QByteArray grey = TiffWriter::Tiff(GreyRow(8, SAMPLEFORMAT_UINT, {0, 1, 2}));
        PatchTag(grey, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        QTest::newRow("Group 4 of an 8-bit sample") << grey << false;
        Content bilevel = GreyRow(1, SAMPLEFORMAT_UINT, {0, 1, 1, 0, 1, 0, 0, 1});
        bilevel.photometric = PHOTOMETRIC_MINISWHITE;
        bilevel.compression = COMPRESSION_CCITTFAX4;
        QByteArray tall = TiffWriter::Tiff(bilevel);
        // Group 4 spends at least one bit on a row, so 2^20 rows need 131072 bytes or more, far
        // beyond a strip that codes eight pixels.
        PatchTag(tall, TIFFTAG_IMAGELENGTH, 1 << 20);
        // Raised together with the height, so that all the claimed rows still belong to the one
        // stored strip.
        PatchTag(tall, TIFFTAG_ROWSPERSTRIP, 1 << 20);
        QTest::newRow("Group 4 strip of 2^20 rows") << tall << true;
    }
    void refusesFaxBeyondItsBitsBeforeAskingRoom() {
        QFETCH(QByteArray, file);
        QFETCH(bool, asksRoom);
        roomAskedFor.clear();
        DecodeLimits limits{PixelLimit::kMaxPixels};
        limits.makeRoom = RecordRoom;
        // Set up before the decode so that anything printed during it is caught.
        StderrCapture capture;
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TiffDecoder::Decode(file, limits));
        // Checks only whether room was asked for, not how much; asksForRoomBeforeDecoding compares
        // the counts themselves.
        QCOMPARE(roomAskedFor.empty(), !asksRoom);
        QCOMPARE(capture.Text(), QByteArray());
    }

    // A decode asks its caller for room for the whole picture before it decodes; a picture
    // over the limit is refused without asking.
    void asksForRoomBeforeDecoding_data() {
        QTest::addColumn<qint64>("maxPixels");
        QTest::addColumn<std::vector<qint64>>("asked");
        QTest::newRow("within the limit") << qint64(1 << 20) << std::vector<qint64>{6};
        // The picture has 6 pixels, so a limit of 5 is the largest that must refuse it.
        QTest::newRow("over the limit") << qint64(5) << std::vector<qint64>{};
    }
    void asksForRoomBeforeDecoding() {
        QFETCH(qint64, maxPixels);
        QFETCH(std::vector<qint64>, asked);
        Content c = GreyRow(8, SAMPLEFORMAT_UINT, {0, 50, 100, 150, 200, 250});
        c.width = 3;
        c.height = 2;
        roomAskedFor.clear();
        DecodeLimits limits{maxPixels};
        limits.makeRoom = RecordRoom;
        // An empty list of expected requests also means that the decode must throw, so the one
        // column decides both checks.
        if (asked.empty()) {
            QVERIFY_THROWS_EXCEPTION(EInvalidGraphic,
                                     TiffDecoder::Decode(TiffWriter::Tiff(c), limits));
        } else {
            QCOMPARE(TiffDecoder::Decode(TiffWriter::Tiff(c), limits).size(), QSize(3, 2));
        }
        // Comparing the whole list also catches a second request for the same picture, not just a
        // wrong count.
        QCOMPARE(roomAskedFor, asked);
    }

    void rejectsWhatItCannotDraw_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("8-bit float") << TiffWriter::Tiff(GreyRow(8, SAMPLEFORMAT_IEEEFP, {0}));
        QTest::newRow("64-bit unsigned") << TiffWriter::Tiff(GreyRow(64, SAMPLEFORMAT_UINT, {0}));
        Content complex = GreyRow(32, SAMPLEFORMAT_COMPLEXIEEEFP, {0});
        QTest::newRow("complex samples") << TiffWriter::Tiff(complex);
        Content rgbOfOne = GreyRow(8, SAMPLEFORMAT_UINT, {0});
        rgbOfOne.photometric = PHOTOMETRIC_RGB;
        QTest::newRow("RGB of one sample") << TiffWriter::Tiff(rgbOfOne);
        Content signedPalette = GreyRow(8, SAMPLEFORMAT_INT, {0});
        signedPalette.photometric = PHOTOMETRIC_PALETTE;
        // The map is complete for 8 bits, with 3 * 256 entries, so the signed samples are the
        // reason for the refusal and not a missing colour.
        signedPalette.colourMap = QVector<quint16>(3 * 256, 0);
        QTest::newRow("signed palette") << TiffWriter::Tiff(signedPalette);
        Content tiled = GreyRow(8, SAMPLEFORMAT_UINT, {0});
        tiled.tileWidth = 16;
        tiled.tileLength = 16;
        QByteArray hugeTile = TiffWriter::Tiff(tiled);
        // 65536 * 32768 is 2^31, one more than a signed 32-bit integer can hold.
        PatchTag(hugeTile, TIFFTAG_TILEWIDTH, 65536);
        PatchTag(hugeTile, TIFFTAG_TILELENGTH, 32768);
        QTest::newRow("tile of 2^31 pixels") << hugeTile;
        QByteArray manyTiles = TiffWriter::Tiff(tiled);
        // Tiles 16 wide over 2^27 columns come to 2^23, each of 16 * 4096 pixels. Together they
        // claim 2^39 pixels, 4096 for each one in the single-row picture.
        PatchTag(manyTiles, TIFFTAG_IMAGEWIDTH, 1 << 27);
        PatchTag(manyTiles, TIFFTAG_TILELENGTH, 1 << 12);
        QTest::newRow("tiles far beyond the picture") << manyTiles;
        Content small = GreyRow(8, SAMPLEFORMAT_UINT, {1, 2, 3, 4});
        small.rowsPerStrip = 1;
        QByteArray beyond = TiffWriter::Tiff(small);
        PatchTag(beyond, TIFFTAG_IMAGELENGTH, 100000); // strips libtiff would read from 4 bytes
        QTest::newRow("uncompressed strips beyond the file") << beyond;
        QByteArray cut = TiffWriter::Tiff(Pattern());
        cut.truncate(cut.size() / 2);
        QTest::newRow("strip cut short") << cut;
        Content lzw = Pattern();
        lzw.compression = COMPRESSION_LZW;
        QByteArray damaged = TiffWriter::Tiff(lzw);
        // Starts after the 8-byte header, so the byte order and the directory offset survive and
        // the file still opens as a TIFF. The file must be at least 200 bytes long.
        for (qsizetype i = 8; i < 200; ++i) {
            damaged[i] = char(0xff);
        }
        QTest::newRow("damaged LZW strip") << damaged;
    }
    void rejectsWhatItCannotDraw() {
        QFETCH(QByteArray, file);
        StderrCapture capture;
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, Decoded(file));
        // A refusal must be reported by the exception alone, so libtiff's own messages may not
        // reach stderr.
        QCOMPARE(capture.Text(), QByteArray());
    }
};

// The class with Q_OBJECT is defined in this source file, so moc's output has to be included after
// it; without that its meta-object would be undefined at link time.
PICBOARD_TEST_MAIN(TiffDecoderTest)
#include "test_tiff_decoder.moc"
