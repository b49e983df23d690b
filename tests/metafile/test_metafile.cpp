// Enhanced and placeable Windows metafiles: reading, sizes, the board-file data, and the
// pixels their records draw.
#include "base/Exception.h"
#include "graphics/TMetafile.h"
#include "streams/TMemoryStream.h"
#include "support/DibWriter.h"
#include "support/EmfWriter.h"
#include "support/LittleEndian.h"
#include "support/TestMain.h"
#include "support/WmfWriter.h"
#include <QFile>
#include <QPainter>
#include <QTest>
#include <QtEndian>

namespace {

// The high bit marks a handle as a stock object rather than an entry in the file's own handle
// table, so it can be selected without a create record before it.
constexpr quint32 NullPen = 0x80000008u;
constexpr quint32 NullBrush = 0x80000005u;
// Green is 160, not 255. Rows whose pixel format can only give full green therefore expect
// QColor(0, 255, 0) instead of this constant.
const QColor Red(255, 0, 0), Green(0, 160, 0), Blue(0, 0, 255), Yellow(255, 255, 0);

// Loads the bytes and draws them over the whole of a fresh canvas, so a picture whose frame is the
// same size as the canvas maps one unit to one pixel. A load error passes out as an exception and
// fails the calling test.
QImage Render(const QByteArray& bytes, QSize size = QSize(100, 100),
              QColor background = Qt::transparent) {
    TMetafile metafile;
    metafile.LoadFromBytes(bytes);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    metafile.Draw(painter, QRect(QPoint(0, 0), size));
    // Painting must end before the image is handed to the caller, as the painter would otherwise
    // still be active on it.
    painter.end();
    return image;
}

QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}
// Tells "nothing was drawn here" by zero alpha, so it only means something on a canvas that began
// transparent, not on one rendered over a coloured background.
bool Untouched(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) == 0;
}

// A red filled rectangle without outline, through the given state records.
EmfWriter RedBrushNoPen(QRect frame = QRect(0, 0, 100, 100)) {
    EmfWriter w(frame);
    // Handle 1 is used up here, so a caller that creates another object has to pick a different
    // one, as restoreDcUndoesClipAndSelection does with 2. The null pen keeps outline pixels out
    // of the checks.
    w.CreateBrush(1, 0, Red).Select(1).Select(NullPen);
    return w;
}

// Gives the message of the EInvalidGraphic that loading throws. A load that succeeds gives a null
// string, so comparing with the expected message also fails when a broken file is accepted. Other
// exception types are not caught.
QString LoadFailure(const QByteArray& bytes) {
    TMetafile metafile;
    try {
        metafile.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    }
    return QString();
}

using LittleEndian::Put32;

// A 40-byte bitmap info header for a 2 x 2 bitmap, then masks or colours (blue, green, red, 0).
QByteArray Info(int height, int bitCount, int compression, const QList<quint32>& after) {
    QByteArray info(40, '\0');
    Put32(info, 0, 40);
    Put32(info, 4, 2);
    // A negative height means the rows run from the top down. The cast keeps its two's complement
    // bits: -2 is stored as 0xFFFFFFFE.
    Put32(info, 8, quint32(height));
    info[12] = 1;
    // Planes and bit count are 16-bit fields. Writing the low byte alone is enough because the
    // values used, up to 32, fit in it and the high byte is already zero.
    info[14] = char(bitCount);
    Put32(info, 16, quint32(compression));
    // The caller decides what follows the header: palette entries for 1, 4 and 8 bits, the three
    // channel masks for compression 3, or nothing. The header's count of used colours stays 0 in
    // each case.
    for (quint32 v : after) {
        info.append(QByteArray(4, '\0'));
        Put32(info, info.size() - 4, v);
    }
    return info;
}

// Palette entries as 0x00RRGGBB. Put32 writes the low byte first, which gives the order blue,
// green, red, 0. The green 0xA0 is 160, so these match the QColor constants above.
constexpr quint32 PalRed = 0x00FF0000, PalGreen = 0x0000A000, PalBlue = 0x000000FF,
                  PalYellow = 0x00FFFF00;

} // namespace

// Qt Test runs each slot once, or once per row where a slot of the same name ending in _data
// exists. The drawing tests build records with a writer, render them and look at single pixels,
// chosen away from shape edges unless the edge itself is tested.
class MetafileTest : public QObject {
    Q_OBJECT
private slots:
    void filledRectangleHasBrushColour() {
        const QImage image = Render(RedBrushNoPen().Rectangle(QRect(10, 10, 80, 80)).Finish());
        QCOMPARE(At(image, 50, 50), Red);
        QVERIFY(Untouched(image, 5, 5));
        QVERIFY(Untouched(image, 95, 95));
    }

    void threePixelPenCoversItsWidth() {
        EmfWriter w;
        // A width of 3 centred on y = 50 covers rows 49, 50 and 51. The checks for empty pixels
        // use rows 47 and 53, which leaves one row of slack on each side.
        w.CreatePen(1, 0, 3, Blue).Select(1).MoveTo(QPoint(10, 50)).LineTo(QPoint(90, 50));
        const QImage image = Render(w.Finish());
        for (int y = 49; y <= 51; ++y)
            QCOMPARE(At(image, 50, y), Blue);
        QVERIFY(Untouched(image, 50, 47));
        QVERIFY(Untouched(image, 50, 53));
    }

    void dashedPenGaps_data() {
        QTest::addColumn<int>("bkMode");
        // Background mode 1 leaves the gaps of a dashed line alone, and mode 2 fills them with the
        // background colour.
        QTest::newRow("transparent") << 1;
        QTest::newRow("opaque") << 2;
    }
    void dashedPenGaps() {
        QFETCH(int, bkMode);
        EmfWriter w;
        w.CreatePen(1, 1, 1, Blue).Select(1).SetBkMode(bkMode).SetBkColor(Yellow);
        w.MoveTo(QPoint(0, 50)).LineTo(QPoint(100, 50));
        const QImage image = Render(w.Finish());
        bool sawBlue = false, sawGap = false;
        // Fifty pixels in the middle of the line, enough to meet at least one dash and one gap
        // wherever the pattern starts.
        for (int x = 10; x < 60; ++x) {
            sawBlue |= At(image, x, 50) == Blue;
            sawGap |= bkMode == 2 ? At(image, x, 50) == Yellow : Untouched(image, x, 50);
            // A blended colour fails here, so the dashes have to be drawn without antialiasing.
            QVERIFY(At(image, x, 50) == Blue || At(image, x, 50) == Yellow ||
                    Untouched(image, x, 50));
        }
        QVERIFY(sawBlue && sawGap);
        // Opaque mode may colour only the gaps of the line itself, not an area around it.
        QVERIFY(Untouched(image, 30, 45));
    }

    void outlinedShapes_data() {
        QTest::addColumn<int>("shape");
        QTest::newRow("rectangle") << 0;
        QTest::newRow("ellipse") << 1;
        QTest::newRow("polygon16") << 2;
        QTest::newRow("polygon32") << 3;
        QTest::newRow("polypolygon16") << 4;
    }
    void outlinedShapes() {
        QFETCH(int, shape);
        EmfWriter w;
        w.CreateBrush(1, 0, Red).Select(1).CreatePen(2, 0, 1, Blue).Select(2);
        const QRect box(20, 20, 60, 60);
        // The same outline as the box, with corners at 20 and 80. The ellipse's highest point and
        // the top edge of the square both pass through (50, 20), so one set of checks serves all
        // five shapes.
        const QList<QPoint> square{{20, 20}, {80, 20}, {80, 80}, {20, 80}};
        switch (shape) {
        case 0:
            w.Rectangle(box);
            break;
        case 1:
            w.Ellipse(box);
            break;
        case 2:
            // Record 86 holds its points as 16-bit pairs and record 3 as 32-bit pairs, so the two
            // cases read the same square through different point sizes.
            w.Poly(86, square);
            break;
        case 3:
            w.Poly(3, square);
            break;
        default:
            // The second, small polygon makes the record carry two point counts, and it lies away
            // from the pixels that are checked.
            w.PolyPolygon16({square, {{0, 0}, {5, 0}, {5, 5}}});
        }
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 50, 50), Red);
        QCOMPARE(At(image, 50, 20), Blue); // top edge of the outline
        QVERIFY(Untouched(image, 90, 50));
    }

    void polylineDrawsNoFill() {
        EmfWriter w;
        w.CreateBrush(1, 0, Red).Select(1).CreatePen(2, 0, 1, Blue).Select(2);
        // Record 87 is an open polyline. Closed and filled, these points would cover (70, 30), so
        // that pixel staying empty shows that the selected brush was not used.
        w.Poly(87, {{10, 10}, {90, 10}, {90, 90}});
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 50, 10), Blue);
        QCOMPARE(At(image, 90, 50), Blue);
        QVERIFY(Untouched(image, 70, 30));
    }

    void hatchLinesKeepDeviceSpacing_data() {
        QTest::addColumn<int>("scale");
        QTest::newRow("one to one") << 1;
        QTest::newRow("drawn twice as large") << 2;
    }
    void hatchLinesKeepDeviceSpacing() {
        QFETCH(int, scale);
        EmfWriter w;
        // Brush style 2 is a hatch, and the last argument picks its direction: 0 for horizontal
        // lines here, 1 for vertical ones in hatchWithOpaqueBackgroundFillsBetweenLines.
        w.CreateBrush(1, 2, Blue, 0).Select(1).Select(NullPen).SetBkMode(1);
        w.Rectangle(QRect(0, 0, 100, 100));
        const QImage image = Render(w.Finish(), QSize(100, 100) * scale);
        // Horizontal hatch: whole rows of the colour, eight device pixels apart, with
        // untouched rows between them.
        QList<int> hatched;
        // These 32 rows hold four lines at a spacing of 8, well inside the rectangle at both
        // scales.
        for (int y = 16; y < 48; ++y) {
            const bool full =
                At(image, 30, y) == Blue && At(image, 31, y) == Blue && At(image, 77, y) == Blue;
            if (full)
                hatched << y;
            else
                QVERIFY(Untouched(image, 30, y)); // transparent background mode
        }
        // A failed QVERIFY returns from the test, so this also protects the access to hatched[1]
        // below.
        QVERIFY(hatched.size() >= 2);
        QCOMPARE(hatched[1] - hatched[0], 8);
    }

    void hatchWithOpaqueBackgroundFillsBetweenLines() {
        EmfWriter w;
        // No SetBkMode record is written, so the test relies on a device context starting in
        // opaque mode.
        w.CreateBrush(1, 2, Blue, 1).Select(1).Select(NullPen).SetBkColor(Yellow);
        w.Rectangle(QRect(0, 0, 100, 100));
        const QImage image = Render(w.Finish());
        bool sawBlue = false, sawYellow = false;
        // The lines are vertical, so the scan goes along a row. Sixteen pixels are two periods of
        // the 8 pixel pattern and must show both colours and no empty pixel.
        for (int x = 40; x < 56; ++x) {
            sawBlue |= At(image, x, 50) == Blue;
            sawYellow |= At(image, x, 50) == Yellow;
            QVERIFY(!Untouched(image, x, 50));
        }
        QVERIFY(sawBlue && sawYellow);
    }

    void textAppearsInTextColourInsideItsBox_data() {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("text");
        QTest::newRow("latin") << "Arial"
                               << "HHH";
        QTest::newRow("japanese face") << "ＭＳ ゴシック"
                                       << "日本語";
    }
    void textAppearsInTextColourInsideItsBox() {
        QFETCH(QString, face);
        QFETCH(QString, text);
        EmfWriter w;
        // A negative height asks for a character height of 30 units, without the extra leading
        // that a positive cell height includes.
        w.CreateFont(1, -30, face).Select(1).SetTextColor(Green).SetBkMode(1);
        w.ExtTextOutW(QPoint(10, 30), text);
        const QImage image = Render(w.Finish());
        int inside = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (Untouched(image, x, y))
                    continue;
                // The reference point (10, 30) is the top left of the text by default. One pixel
                // of slack is allowed to the left and above, and the bottom limit leaves room for
                // a 30 unit font. The right side is not limited, since the width depends on the
                // font found.
                QVERIFY2(x >= 9 && y >= 29 && y <= 62, qPrintable(QString("%1,%2").arg(x).arg(y)));
                // Only pixels of the exact colour count. Smoothed glyph edges are partly
                // transparent and differ from it, so the threshold below needs strokes with a
                // solid core.
                inside += At(image, x, y) == Green;
            }
        }
        QVERIFY(inside > 20);
    }

    void textAlignmentAndOpaqueBackground() {
        EmfWriter w;
        // Right and bottom aligned at (90, 90), opaque white-on-default background.
        w.CreateFont(1, -20, "Arial").Select(1).SetTextColor(Green).SetBkColor(Yellow);
        // 2 aligns to the right and 8 to the bottom, so the box ends at x = 90 and y = 90. The
        // pixel at (95, 85) would be inked if the text began at the reference point instead of
        // ending there.
        w.SetTextAlign(2 | 8).ExtTextOutW(QPoint(90, 90), "HH");
        const QImage image = Render(w.Finish());
        QVERIFY(Untouched(image, 50, 50));
        QVERIFY(Untouched(image, 95, 85));
        bool sawGreen = false, sawYellow = false;
        // Row 82 crosses the letters above the baseline, so it must meet both strokes and the
        // background between or beside them.
        for (int x = 60; x < 90; ++x) {
            sawGreen |= At(image, x, 82) == Green;
            sawYellow |= At(image, x, 82) == Yellow;
        }
        QVERIFY(sawGreen && sawYellow);
    }

    void polyTextOutDrawsEachString() {
        // Bounds, graphics mode, scales, one string: reference (10, 30), four characters
        // at offset 80 of the record, no options, rectangle or advances.
        QByteArray p(72, '\0');
        // These 14 words fill bytes 16 to 72 of the payload, after the 16 bytes of bounds. Offsets
        // count from the start of the record with its 8 byte type and size, so text appended after
        // 72 bytes lies at 80.
        const QList<quint32> words{1, 0, 0, 1, 10, 30, 4, 80, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < words.size(); ++i)
            Put32(p, 16 + 4 * i, words[i]);
        // Four times the letter H in UTF-16, low byte first. The string is 8 bytes long, which
        // keeps the record a multiple of four bytes.
        QByteArray text = QByteArray::fromHex("4800480048004800");
        EmfWriter w;
        w.CreateFont(1, -30, "Arial").Select(1).SetTextColor(Green).SetBkMode(1);
        w.RawRecord(97, p + text);
        const QImage image = Render(w.Finish());
        int green = 0;
        for (int y = 30; y < 62; ++y)
            for (int x = 10; x < 90; ++x)
                green += At(image, x, y) == Green;
        QVERIFY(green > 20);
    }

    void worldRotationTurnsText() {
        // Rotated a quarter turn clockwise about (50, 10): the line of text runs downwards.
        EmfWriter w;
        w.CreateFont(1, -16, "Arial").Select(1).SetTextColor(Green).SetBkMode(1);
        // A point (x, y) goes to (50 - y, 10 + x). The start of the text lands on (50, 10), a
        // point 16 units along the line on (50, 26), and one 16 units down the letter on (34, 10),
        // hence the limits checked below.
        w.SetWorldTransform(0, 1, -1, 0, 50, 10).ExtTextOutW(QPoint(0, 0), "HHHHHH");
        const QImage image = Render(w.Finish());
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (!Untouched(image, x, y))
                    QVERIFY2(x >= 30 && x <= 52 && y >= 8,
                             qPrintable(QString("%1,%2").arg(x).arg(y)));
        // The fourth letter runs past y = 50 whatever the face's advance (rows between two
        // letters are empty, so a band of rows is searched).
        bool lowInk = false;
        for (int y = 50; y < 62; ++y)
            for (int x = 30; x < 52; ++x)
                lowInk |= At(image, x, y) == Green;
        QVERIFY(lowInk);
    }

    void characterAdvancesPlaceEachCharacter() {
        EmfWriter w;
        w.CreateFont(1, -20, "Arial").Select(1).SetTextColor(Green).SetBkMode(1);
        // The advance of 80 moves the second letter to x = 80, far beyond its natural place. The
        // advance of the last letter places nothing, so 0 will do.
        w.ExtTextOutW(QPoint(0, 10), "II", {80, 0});
        const QImage image = Render(w.Finish());
        // Looks for any drawn pixel in the columns from "from" up to but not including "to", over
        // the rows where the 20 unit text can lie.
        auto columnHasInk = [&](int from, int to) {
            for (int x = from; x < to; ++x)
                for (int y = 10; y < 35; ++y)
                    if (!Untouched(image, x, y))
                        return true;
            return false;
        };
        QVERIFY(columnHasInk(0, 10));
        // With the font's own advance the second letter would stand close behind the first. This
        // wide empty band rules out an advance that was ignored or spread over both letters.
        QVERIFY(!columnHasInk(20, 75));
        QVERIFY(columnHasInk(78, 92));
    }

    void hugeTextIsFilledAsOutlines() {
        EmfWriter w;
        w.CreateFont(1, -30, "Arial").Select(1).SetTextColor(Green).SetBkMode(1);
        // Scaled by 20, the 30 unit font becomes 600 pixels tall and the reference point moves to
        // (-20, -120). The canvas then shows only a part from the middle of the letter.
        w.SetWorldTransform(20, 0, 0, 20, 0, 0).ExtTextOutW(QPoint(-1, -6), "I");
        const QImage image = Render(w.Finish());
        int green = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                green += At(image, x, y) == Green;
        QVERIFY(green > 100);
    }

    // Inputs the fuzzer found: text under a mapping that makes glyphs larger than the
    // glyph cache can hold. They load and draw within bounded memory.
    void textBeyondGlyphCacheDraws_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("emf") << "emf_text_beyond_glyph_cache.emf";
        QTest::newRow("wmf") << "wmf_text_beyond_glyph_cache.wmf";
    }
    void textBeyondGlyphCacheDraws() {
        QFETCH(QString, file);
        // The environment variable must name the folder with the sample files. Without it the path
        // starts at the root, the open fails and so does the test.
        QFile data(qEnvironmentVariable("PICBOARD_TEST_DATA") + "/" + file);
        QVERIFY(data.open(QIODevice::ReadOnly));
        TMetafile metafile;
        metafile.LoadFromBytes(data.readAll());
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        metafile.Draw(painter, image.rect());
        painter.end();
        // What is tested is mainly that loading and drawing come to an end without an exception.
        // The pixels are left unchecked.
        QVERIFY(!metafile.Empty());
    }

    void gradientFillRuns() {
        // Two vertices (x, y, red, green, blue, alpha in 16 bits) and one rectangle.
        EmfWriter w;
        // After four words of bounds come 2 vertices, 1 rectangle and mode 0, a gradient from left
        // to right. Red and green share a word, as do blue and alpha, so 0xFF00 in the first
        // colour word is red and in the second blue. The final 0, 1 are the indices of the
        // rectangle's two corners.
        w.Record(118, {0, 0, 0, 0, 2, 1, 0, 0, 0, 0xFF00, 0, 100, 100, 0, 0xFF00, 0, 1});
        const QImage image = Render(w.Finish());
        // The samples lie a few pixels inside the ends, where the colour has already shifted: at x
        // = 3 red is down to about 247 of 255. The limits of 230 and 25 leave room for that and
        // for rounding.
        QVERIFY(At(image, 3, 50).red() > 230 && At(image, 3, 50).blue() < 25);
        QVERIFY(At(image, 96, 50).blue() > 230 && At(image, 96, 50).red() < 25);
    }

    void stretchedDibShowsItsQuadrants() {
        EmfWriter w;
        w.StretchDIBits(QRect(0, 0, 100, 100), DibWriter::Quadrants(8, Red, Green, Blue, Yellow));
        const QImage image = Render(w.Finish());
        // The four samples are the centres of the quadrants, so scaling effects along the seams
        // cannot reach them.
        QCOMPARE(At(image, 25, 25), Red);
        QCOMPARE(At(image, 75, 25), Green);
        QCOMPARE(At(image, 25, 75), Blue);
        QCOMPARE(At(image, 75, 75), Yellow);
    }

    void bitmapFormats_data() {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("bits");
        QTest::addColumn<QList<QColor>>(
            "expected"); // top left, top right, bottom left, bottom right
        // The palette indices are 0 red, 1 green, 2 blue and 3 yellow. All rows but the last store
        // the bottom scan line first, and uncompressed lines are padded to four bytes.
        const QList<quint32> four{PalRed, PalGreen, PalBlue, PalYellow};
        const QList<QColor> quadrants{Red, Green, Blue, Yellow};
        // The first line is the bottom one: 0x80 has bits 1, 0, which gives blue, red. The second,
        // 0x40, has bits 0, 1, which gives red, blue at the top.
        QTest::newRow("1 bit") << Info(2, 1, 0, {PalRed, PalBlue})
                               << QByteArray::fromHex("8000000040000000")
                               << QList<QColor>{Red, Blue, Blue, Red};
        // 0x23 holds the indices 2 and 3, so the bottom row is blue, yellow. 0x01 makes the top
        // row red, green.
        QTest::newRow("4 bit") << Info(2, 4, 0, four) << QByteArray::fromHex("2300000001000000")
                               << quadrants;
        QTest::newRow("8 bit") << Info(2, 8, 0, four) << QByteArray::fromHex("0203000000010000")
                               << quadrants;
        // Each pair is a run length and an index: one pixel of 2, one of 3, then 00 00 ends the
        // line. 00 01 ends the bitmap after the second line.
        QTest::newRow("rle8") << Info(2, 8, 1, four)
                              << QByteArray::fromHex("010201030000010001010001") << quadrants;
        // In the 4 bit form one run alternates between the two halves of its byte, so 02 23 gives
        // two pixels with the indices 2 and 3.
        QTest::newRow("rle4") << Info(2, 4, 2, four) << QByteArray::fromHex("0223000002010001")
                              << quadrants;
        // The words are 0x001F blue, 0x7FE0 yellow, 0x7C00 red and 0x03E0 green. A channel value
        // of 31 must widen to 255, which is why the expected green is the full one.
        QTest::newRow("16 bit 555") << Info(2, 16, 0, {}) << QByteArray::fromHex("1f00e07f007ce003")
                                    << QList<QColor>{Red, QColor(0, 255, 0), Blue, Yellow};
        // The masks put red in the lowest byte, the reverse of the usual order. A reader that
        // ignored them would swap red and blue.
        QTest::newRow("32 bit fields") << Info(2, 32, 3, {0xFF, 0xFF00, 0xFF0000})
                                       << QByteArray::fromHex("0000ff00ffff0000ff00000000ff0000")
                                       << QList<QColor>{Red, QColor(0, 255, 0), Blue, Yellow};
        // The height of -2 makes the first stored line the top one: red and green in six bytes,
        // then two bytes of padding.
        QTest::newRow("24 bit top down")
            << Info(-2, 24, 0, {}) << QByteArray::fromHex("0000ff00a0000000ff000000ffff0000")
            << quadrants;
    }
    void bitmapFormats() {
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, bits);
        QFETCH(QList<QColor>, expected);
        EmfWriter w;
        // Each source pixel becomes a square of 50 x 50, and the checks read the middle of each.
        w.StretchDIBits(QRect(0, 0, 100, 100), QSize(2, 2), info, bits);
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 25, 25), expected[0]);
        QCOMPARE(At(image, 75, 25), expected[1]);
        QCOMPARE(At(image, 25, 75), expected[2]);
        QCOMPARE(At(image, 75, 75), expected[3]);
    }

    void setDiBitsToDeviceDrawsItsBand() {
        // A 2 x 4 bitmap of which the bits hold scan lines 1 and 2 (from the bottom): red
        // over blue. They land at rows 1 and 2 of the destination, unscaled.
        const QByteArray bits = QByteArray::fromHex("ff0000ff000000000000ff0000ff0000");
        QByteArray info = Info(4, 24, 0, {});
        Put32(info, 4, 2);
        QByteArray p(68, '\0');
        // Destination (10, 20), source (0, 0) of size 2 x 4, then offset and size of header and
        // bits, colour use, first scan 1 and scan count 2. The payload of 68 bytes plus the 8 byte
        // record head puts the header at 76, and its 40 bytes put the bits at 116.
        const QList<quint32> words{10, 20, 0, 0, 2, 4, 76, 40, 116, 16, 0, 1, 2};
        for (int i = 0; i < words.size(); ++i)
            Put32(p, 16 + 4 * i, words[i]);
        EmfWriter w;
        w.RawRecord(80, p + info + bits);
        const QImage image = Render(w.Finish());
        // Scan lines count from the bottom. In a picture four lines high, scan 2 is row 1 from the
        // top and scan 1 is row 2, which gives y = 21 and 22. Rows 20 and 23 belong to the scans
        // not supplied.
        QCOMPARE(At(image, 10, 21), Red);
        QCOMPARE(At(image, 11, 22), Blue);
        QVERIFY(Untouched(image, 10, 20));
        QVERIFY(Untouched(image, 10, 23));
    }

    void arcDirection_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QPoint>("filled");
        QTest::addColumn<QPoint>("empty");
        QTest::newRow("counter-clockwise") << 1 << QPoint(70, 30) << QPoint(30, 70);
        QTest::newRow("clockwise") << 2 << QPoint(30, 70) << QPoint(70, 30);
    }
    void arcDirection() {
        QFETCH(int, direction);
        QFETCH(QPoint, filled);
        QFETCH(QPoint, empty);
        // A pie from 3 o'clock to 12 o'clock.
        EmfWriter w = RedBrushNoPen();
        // Record 57 sets the direction and 47 draws the pie in the given box, from (100, 50) to
        // (50, 0). Counter-clockwise this is the top right quarter. Clockwise it is the other
        // three quarters, so the two sample points swap roles.
        w.Record(57, {direction}).Record(47, {0, 0, 100, 100, 100, 50, 50, 0});
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, filled.x(), filled.y()), Red);
        QVERIFY(Untouched(image, empty.x(), empty.y()));
    }

    void clipping_data() {
        QTest::addColumn<bool>("exclude");
        QTest::addColumn<QPoint>("drawn");
        QTest::addColumn<QPoint>("kept");
        QTest::newRow("intersect") << false << QPoint(40, 40) << QPoint(80, 80);
        QTest::newRow("exclude") << true << QPoint(80, 80) << QPoint(40, 40);
    }
    void clipping() {
        QFETCH(bool, exclude);
        QFETCH(QPoint, drawn);
        QFETCH(QPoint, kept);
        EmfWriter w = RedBrushNoPen();
        // Both cases use the square from 20 to 60. (40, 40) lies inside it and (80, 80) outside,
        // so the row data only exchanges the points.
        exclude ? w.ExcludeClip(QRect(20, 20, 40, 40)) : w.IntersectClip(QRect(20, 20, 40, 40));
        w.Rectangle(QRect(0, 0, 100, 100));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, drawn.x(), drawn.y()), Red);
        QVERIFY(Untouched(image, kept.x(), kept.y()));
    }

    void restoreDcUndoesClipAndSelection() {
        EmfWriter w = RedBrushNoPen();
        // If the restore left the clip in place, nothing would reach (50, 50), and if it left the
        // brush selected, the pixel would be blue. One check covers both.
        w.SaveDC().CreateBrush(2, 0, Blue).Select(2).IntersectClip(QRect(0, 0, 10, 10));
        // -1 names the state saved last, counted back from the top of the stack.
        w.RestoreDC(-1).Rectangle(QRect(20, 20, 60, 60));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 50, 50), Red);
    }

    void worldTransformMovesShape() {
        EmfWriter w = RedBrushNoPen();
        // The shift takes the square to x 50 to 70 and y 40 to 60.
        w.SetWorldTransform(1, 0, 0, 1, 50, 40).Rectangle(QRect(0, 0, 20, 20));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 60, 50), Red);
        QVERIFY(Untouched(image, 10, 10));
    }

    void modifyWorldTransformScales() {
        EmfWriter w = RedBrushNoPen();
        // Mode 4 sets the given matrix in place of the current world transform instead of
        // multiplying the two.
        w.ModifyWorldTransform(3, 0, 0, 3, 0, 0, 4).Rectangle(QRect(10, 10, 10, 10));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 45, 45), Red); // 30..60 after the scale
        QVERIFY(Untouched(image, 15, 15));
    }

    void mappingModes_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("anisotropic") << 8;
        QTest::newRow("isotropic") << 7;
    }
    void mappingModes() {
        QFETCH(int, mode);
        EmfWriter w = RedBrushNoPen();
        // The mode comes first because the extents only count in these two modes. 1000 units on
        // 100 pixels shrink the rectangle from 100..500 to 10..50. With equal extents on both axes
        // the isotropic mode has nothing to even out, so both rows expect the same pixels.
        w.SetMapMode(mode).SetWindowExt(1000, 1000).SetViewportExt(100, 100);
        w.Rectangle(QRect(100, 100, 400, 400));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 30, 30), Red);
        QVERIFY(Untouched(image, 70, 70));
    }

    void metricMappingFlipsY() {
        // Hundredths of a millimetre, y up: at 4 px/mm, (500, -500) is (20, 20) pixels.
        EmfWriter w = RedBrushNoPen();
        // The rectangle spans x 500 to 1500 and y -1500 to -500, which is 5 to 15 mm right and
        // down. It therefore covers pixels 20 to 60 both ways.
        w.SetMapMode(3).Rectangle(QRect(500, -1500, 1000, 1000));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 40, 40), Red);
        QVERIFY(Untouched(image, 10, 10));
        QVERIFY(Untouched(image, 70, 70));
    }

    void pathFillDrawsTriangle() {
        EmfWriter w = RedBrushNoPen();
        // Between BeginPath and EndPath the records only collect the outline. Nothing is painted
        // until FillPath uses the brush.
        w.BeginPath().MoveTo(QPoint(10, 90)).LineTo(QPoint(50, 10)).LineTo(QPoint(90, 90));
        w.CloseFigure().EndPath().FillPath();
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 50, 70), Red);
        // Both points lie beside the tip but inside the triangle's bounding box, so a fill of the
        // box would show.
        QVERIFY(Untouched(image, 15, 20));
        QVERIFY(Untouched(image, 85, 20));
    }

    void pathAsClip() {
        EmfWriter w = RedBrushNoPen();
        // Record 67 turns the path into the clip, and mode 5 replaces the old clip. The rectangle
        // inside the path bracket paints nothing, so red at (25, 50) comes from the one drawn
        // afterwards.
        w.BeginPath().Rectangle(QRect(0, 0, 50, 100)).EndPath().Record(67, {5});
        w.Rectangle(QRect(0, 0, 100, 100));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 25, 50), Red);
        QVERIFY(Untouched(image, 75, 50));
    }

    void emfPlusCommentSkippedFallbackDrawn() {
        EmfWriter w = RedBrushNoPen();
        QByteArray plus("EMF+");
        // Filler that makes no valid EMF+ record, so a reader that tried to play the comment
        // instead of passing over it would run into nonsense.
        plus += QByteArray(40, '\xFF');
        // An unknown record type has to be stepped over by its stored size, so that the rectangle
        // after it is still found.
        w.Comment(plus).Record(0x7FFF, {1, 2, 3}).Rectangle(QRect(10, 10, 80, 80));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 50, 50), Red);
    }

    void backgroundStaysTransparent() {
        const QImage image = Render(RedBrushNoPen().Rectangle(QRect(40, 40, 20, 20)).Finish(),
                                    QSize(100, 100), Yellow);
        // The metafile must not lay down a ground of its own, so the colour already on the canvas
        // has to show around the shape.
        QCOMPARE(At(image, 5, 5), Yellow);
        QCOMPARE(At(image, 50, 50), Red);
    }

    void drawnIntoLargerRectangleScales() {
        const QImage image =
            Render(RedBrushNoPen().Rectangle(QRect(0, 0, 50, 50)).Finish(), QSize(200, 200));
        // The picture of 100 units fills 200 pixels, so the edge at 50 moves to 100, between the
        // two samples.
        QCOMPARE(At(image, 90, 90), Red);
        QVERIFY(Untouched(image, 110, 110));
    }

    void emfSizeFromFrameAndDevice() {
        TMetafile metafile;
        metafile.LoadFromBytes(EmfWriter(QRect(0, 0, 120, 80)).Finish());
        QCOMPARE(metafile.Width(), 120);
        QCOMPARE(metafile.Height(), 80);
        QVERIFY(metafile.Enhanced());
        // The file holds no drawing record, yet it is not empty: a loaded header is enough.
        QVERIFY(!metafile.Empty());
    }

    void wmfSizeAtScreenResolution_data() {
        QTest::addColumn<int>("unitsPerInch");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The size is units x 96 / units per inch. 1440 units at 1440 per inch are one inch or 96
        // pixels, and 960 units are 64 pixels.
        QTest::newRow("96 per inch") << 96 << 1440 << 960;
        QTest::newRow("1440 per inch") << 1440 << 96 << 64;
    }
    void wmfSizeAtScreenResolution() {
        QFETCH(int, unitsPerInch);
        QFETCH(int, width);
        QFETCH(int, height);
        TMetafile metafile;
        metafile.LoadFromBytes(WmfWriter(QRect(0, 0, 1440, 960), unitsPerInch).Finish());
        QCOMPARE(metafile.Width(), width);
        QCOMPARE(metafile.Height(), height);
        QVERIFY(!metafile.Enhanced());
    }

    void wmfShapesAndWindowMapping() {
        WmfWriter w(QRect(0, 0, 1000, 1000), 960);
        // The window of 1000 units fills the 100 pixel canvas, so ten units make a pixel.
        w.SetWindowOrg(0, 0).SetWindowExt(1000, 1000);
        // WMF create records name no handle: each object takes the lowest free slot. The brush
        // gets 0, the pen 1 and the blue brush below 2. Pen style 5 draws no outline.
        w.CreateBrush(0, Red).Select(0).CreatePen(5, 0, Qt::black).Select(1);
        w.Rectangle(QRect(100, 100, 300, 300));
        w.CreateBrush(0, Blue).Select(2).Ellipse(QRect(500, 500, 400, 400));
        w.Polygon({{600, 100}, {900, 100}, {900, 400}});
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 25, 25), Red);
        QCOMPARE(At(image, 70, 70), Blue);
        QCOMPARE(At(image, 85, 20), Blue);
        QVERIFY(Untouched(image, 5, 5));
        // (65, 35) lies in the bounding box of the triangle but below its slanted side, so it must
        // stay empty.
        QVERIFY(Untouched(image, 65, 35));
    }

    void wmfTextAndClip() {
        WmfWriter w;
        w.CreateFont(-30, "Arial").Select(0).SetTextColor(Green).SetBkMode(1);
        // The text starts at y = 20 and is about 30 units tall, so the clip's lower edge at 40
        // cuts through the letters. The loops below check ink above the cut and none beneath it.
        w.IntersectClip(QRect(0, 0, 100, 40)).TextOut(QPoint(10, 20), "HHHH");
        const QImage image = Render(w.Finish());
        bool green = false;
        for (int y = 20; y < 40; ++y)
            for (int x = 10; x < 90; ++x)
                green |= At(image, x, y) == Green;
        QVERIFY(green);
        for (int y = 40; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                QVERIFY(Untouched(image, x, y));
    }

    void wmfRegionClip() {
        // One scan from y 20 to 60 holding x 20 to 60, selected as the clip.
        WmfWriter w;
        // The fifth word, 34, is the length in bytes of these 17 words of 16 bits. The scan stores
        // its count of 2 edge values both before and after them.
        w.Record(0x06FF, {0, 6, 0, 0, 34, 1, 2, 20, 20, 60, 60, 2, 20, 60, 20, 60, 2});
        // The region occupies slot 0 of the object table, so the brush created after it is
        // selected as 1.
        w.Record(0x012C, {0}).CreateBrush(0, Red).Select(1).Rectangle(QRect(0, 0, 100, 100));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 40, 40), Red);
        QVERIFY(Untouched(image, 10, 40));
        QVERIFY(Untouched(image, 80, 80));
    }

    void wmfShiftJisText() {
        WmfWriter w;
        // WMF strings are plain bytes, and character set 128 marks them as Shift-JIS. Both the
        // face name and the text below contain two-byte characters, so they must be decoded with
        // that set rather than byte by byte.
        w.CreateFont(-30, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", 128).Select(0);
        w.SetTextColor(Green).SetBkMode(1).TextOut(QPoint(10, 20), "\x93\xfa\x96\x7b");
        const QImage image = Render(w.Finish());
        int green = 0;
        for (int y = 20; y < 55; ++y)
            for (int x = 10; x < 80; ++x)
                green += At(image, x, y) == Green;
        QVERIFY(green > 30);
    }

    void wmfStretchedDib() {
        WmfWriter w;
        w.StretchDib(QRect(0, 0, 100, 100), DibWriter::Quadrants(8, Red, Green, Blue, Yellow));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 25, 25), Red);
        QCOMPARE(At(image, 75, 25), Green);
        QCOMPARE(At(image, 25, 75), Blue);
        QCOMPARE(At(image, 75, 75), Yellow);
    }

    void brokenFilesFail_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Each later row damages one place in one of these two valid files, so a failure points to
        // that single check.
        const QByteArray emf = RedBrushNoPen().Rectangle(QRect(0, 0, 9, 9)).Finish();
        const QByteArray wmf = WmfWriter().Rectangle(QRect(0, 0, 9, 9)).Finish();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("png bytes") << QByteArray("\x89PNG\r\n\x1a\n0000000000000000000000", 30);
        QByteArray badKey = wmf;
        badKey[0] = 0;
        QTest::newRow("wmf bad key") << badKey;
        QByteArray badSum = wmf;
        // The checksum takes bytes 20 and 21, the last of the 22 byte placeable header. Flipping
        // one bit is enough for a mismatch.
        badSum[20] = char(badSum[20] ^ 1);
        QTest::newRow("wmf bad checksum") << badSum;
        QByteArray badVersion = wmf;
        // The standard header starts at byte 22, and its version field is 4 bytes in.
        badVersion[26] = 7;
        QTest::newRow("wmf bad standard header") << badVersion;
        QByteArray wmfPast = wmf;
        // The 18 byte standard header ends at 40, where the first record begins with its size in
        // 16-bit words.
        Put32(wmfPast, 40, 0x10000);
        QTest::newRow("wmf record past end") << wmfPast;
        // The end record is 6 bytes long, so taking 4 away leaves it incomplete.
        QTest::newRow("wmf cut in a record") << wmf.left(wmf.size() - 4);
        QByteArray emfPast = emf;
        // The first record after the 88 byte header keeps its type at 88 and its size at 92.
        Put32(emfPast, 92, 0x7FFFFFF0);
        QTest::newRow("emf record past end") << emfPast;
        QByteArray emfTiny = emf;
        // The size counts the record's own type and size fields, so less than 8 cannot be right.
        // Accepting 4 would put the next record inside this one.
        Put32(emfTiny, 92, 4);
        QTest::newRow("emf record size below header") << emfTiny;
        QTest::newRow("emf without end record") << emf.left(emf.size() - 20);
        QByteArray emfSignature = emf;
        emfSignature[41] = 'X';
        QTest::newRow("emf bad signature") << emfSignature;
        QByteArray emfDevice = emf;
        // Bytes 80 to 83 hold the device width in millimetres. The frame is given in physical
        // units, so without this value it cannot be converted to pixels.
        Put32(emfDevice, 80, 0);
        QTest::newRow("emf no device size") << emfDevice;
    }
    void brokenFilesFail() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(LoadFailure(bytes), QStringLiteral("メタファイルが不正です"));
    }

    void failedLoadKeepsPicture() {
        TMetafile metafile;
        metafile.LoadFromBytes(EmfWriter(QRect(0, 0, 30, 20)).Finish());
        // The load has to throw and leave the earlier picture in the same object, which the width
        // of 30 then shows.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, metafile.LoadFromBytes("junk"));
        QCOMPARE(metafile.Width(), 30);
    }

    void badRecordsDrawPartially_data() {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<quint32>("type");
        // Polygon16 whose point count would overflow 32-bit size arithmetic.
        QTest::newRow("overflowing point count")
            << QByteArray::fromHex("0000000000000000000000000000000000000040") << 86u;
        // The polygon count and the point total are both 0xFFFFFFFF while a single count follows,
        // so a reader has to compare them with the record's length before it uses them.
        QTest::newRow("overflowing polypolygon")
            << QByteArray::fromHex("00000000000000000000000000000000ffffffffffffffff01000000")
            << 91u;
        // ExtTextOutW with its string offset far outside the record.
        QByteArray text(68, '\0');
        // Offsets into the payload are 8 less than those counted from the start of the record,
        // because RawRecord is given the data without type and size.
        Put32(text, 36, 4);          // characters
        Put32(text, 40, 0x7FFFFFF0); // string offset
        QTest::newRow("string offset outside") << text << 84u;
        QByteArray blit(72, '\0');
        Put32(blit, 40, 0x7FFFFFF0); // bitmap info offset
        Put32(blit, 44, 40);
        Put32(blit, 48, 0);
        // The offset of the bits is 0 and their length the largest 32-bit value, so offset and
        // size both need checking against the record.
        Put32(blit, 52, 0xFFFFFFFF);
        QTest::newRow("bitmap outside") << blit << 81u;
        // A rectangle needs 16 bytes for its four coordinates and this record has 4.
        QTest::newRow("short rectangle") << QByteArray(4, '\0') << 43u;
    }
    void badRecordsDrawPartially() {
        QFETCH(QByteArray, bad);
        QFETCH(quint32, type);
        EmfWriter w = RedBrushNoPen();
        // The bad record sits between two good ones. The second rectangle proves that drawing goes
        // on after it, not only that the first was kept.
        w.Rectangle(QRect(10, 10, 30, 30)).RawRecord(type, bad).Rectangle(QRect(60, 60, 30, 30));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 20, 20), Red);
        QCOMPARE(At(image, 75, 75), Red);
    }

    void dataRoundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("emf") << RedBrushNoPen().Rectangle(QRect(10, 10, 80, 80)).Finish();
        QTest::newRow("wmf")
            << WmfWriter().CreateBrush(0, Red).Select(0).Rectangle(QRect(10, 10, 80, 80)).Finish();
    }
    void dataRoundTrip() {
        QFETCH(QByteArray, bytes);
        TMetafile original;
        original.LoadFromBytes(bytes);
        TMemoryStream stream;
        original.WriteData(stream);
        QCOMPARE(stream.Size(), original.DataSize());
        // The block starts with its length, which includes the four bytes of the length itself.
        // The file follows byte for byte as it was loaded.
        QCOMPARE(qFromLittleEndian<qint32>(stream.Bytes().constData()), qint32(bytes.size() + 4));
        QCOMPARE(stream.Bytes().mid(4), bytes);
        TMetafile copy;
        copy.ReadData(stream.Bytes());
        QCOMPARE(copy.Width(), original.Width());
        QCOMPARE(copy.Enhanced(), original.Enhanced());
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        copy.Draw(painter, image.rect());
        painter.end();
        QCOMPARE(At(image, 50, 50), Red);
    }

    void emptyDataStandsForEmptyMetafile_data() {
        QTest::addColumn<qint32>("length");
        // A length of 4 covers just the length field. Zero and negative lengths are read as an
        // empty picture too, not as errors.
        QTest::newRow("four") << 4;
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -7;
    }
    void emptyDataStandsForEmptyMetafile() {
        QFETCH(qint32, length);
        QByteArray data(4, '\0');
        qToLittleEndian(length, data.data());
        TMetafile metafile;
        // A picture is loaded first, so that ReadData has something to clear.
        metafile.LoadFromBytes(EmfWriter().Finish());
        metafile.ReadData(data);
        QVERIFY(metafile.Empty());
        TMemoryStream stream;
        metafile.WriteData(stream);
        // Whichever length was read, an empty metafile is written in one form: a length of 4 and
        // nothing after it.
        QCOMPARE(stream.Bytes(), QByteArray::fromHex("04000000"));
    }

    void dataLongerThanBlockFails() {
        // The bytes 00 01 00 00 read as 256, more than the small file behind them supplies. This
        // must throw, unlike the short lengths above, which mean an empty picture.
        QByteArray data = QByteArray::fromHex("00010000") + EmfWriter().Finish();
        TMetafile metafile;
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, metafile.ReadData(data));
    }

    void cloneDrawsTheSame() {
        TMetafile metafile;
        metafile.LoadFromBytes(RedBrushNoPen().Rectangle(QRect(10, 10, 80, 80)).Finish());
        // The copy is owned by the pointer and used through the base class, so class name and
        // drawing must both come from the metafile's own overrides.
        const std::unique_ptr<TGraphic> copy = metafile.Clone();
        QCOMPARE(copy->ClassName(), QStringLiteral("TMetafile"));
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        copy->Draw(painter, image.rect());
        painter.end();
        QCOMPARE(At(image, 50, 50), Red);
    }
};

// The moc file included after this is needed because the Q_OBJECT class is declared in a source
// file and not in a header.
PICBOARD_TEST_MAIN(MetafileTest)
#include "test_metafile.moc"
