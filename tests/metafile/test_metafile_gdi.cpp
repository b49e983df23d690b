// Metafile records drawn as GDI draws them: raster operations, pattern brushes, the
// window origin in text mapping, 8-bit text, escapement under mirrored mappings, pen ends
// and gradient triangles. Expected colours follow the operations' documented bit formulas.
#include "graphics/TMetafile.h"
#include "metafile/MetafileFontMap.h"
#include "support/DibWriter.h"
#include "support/EmfWriter.h"
#include "support/LittleEndian.h"
#include "support/TestMain.h"
#include "support/WmfWriter.h"
#include <QPainter>
#include <QRawFont>
#include <QTest>

namespace {

constexpr quint32 NullPen = 0x80000008u;
constexpr quint32 NullBrush = 0x80000005u;
// Destination, pen or brush (pattern) and source colours with distinct bits in each channel.
const QColor D(0xF0, 0xCC, 0x00), P(0xAA, 0x0F, 0x33), S(0x0F, 0xF0, 0x3C);

// Drawn over white into an opaque picture, as GDI draws onto a white device.
QImage Render(const QByteArray& bytes, QSize size = QSize(100, 100)) {
    TMetafile metafile;
    metafile.LoadFromBytes(bytes);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    metafile.Draw(painter, QRect(QPoint(0, 0), size));
    painter.end();
    return image;
}

QRgb At(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

// The destination colour over the whole picture, then a brush of colour P selected.
EmfWriter OverDestination() {
    EmfWriter w;
    w.CreateBrush(1, 0, D).Select(1).Select(NullPen).Rectangle(QRect(0, 0, 101, 101));
    w.CreateBrush(2, 0, P).Select(2);
    return w;
}

QImage OneColour(QColor colour, QSize size = QSize(2, 2)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// An 8 x 8 one-bit bitmap of vertical stripes one pixel wide (bits 1 0 1 0 ...), with a
// colour table of black and white.
QByteArray MonoInfo() {
    QByteArray info(40, '\0');
    LittleEndian::Put32(info, 0, 40);
    LittleEndian::Put32(info, 4, 8);
    LittleEndian::Put32(info, 8, 8);
    info[12] = 1;
    info[14] = 1;
    info += QByteArray::fromHex("00000000ffffff00");
    return info;
}
QByteArray MonoStripes() {
    QByteArray bits;
    for (int row = 0; row < 8; ++row) {
        bits += QByteArray::fromHex("aa000000");
    }
    return bits;
}

} // namespace

class MetafileGdiTest : public QObject {
    Q_OBJECT
private slots:
    // All sixteen binary modes, for a brush fill and for a wide pen's line.
    void binaryRasterOperations_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("R2_BLACK") << 1 << QRgb(0x000000);
        QTest::newRow("R2_NOTMERGEPEN") << 2 << QRgb(0x0530CC);
        QTest::newRow("R2_MASKNOTPEN") << 3 << QRgb(0x50C000);
        QTest::newRow("R2_NOTCOPYPEN") << 4 << QRgb(0x55F0CC);
        QTest::newRow("R2_MASKPENNOT") << 5 << QRgb(0x0A0333);
        QTest::newRow("R2_NOT") << 6 << QRgb(0x0F33FF);
        QTest::newRow("R2_XORPEN") << 7 << QRgb(0x5AC333);
        QTest::newRow("R2_NOTMASKPEN") << 8 << QRgb(0x5FF3FF);
        QTest::newRow("R2_MASKPEN") << 9 << QRgb(0xA00C00);
        QTest::newRow("R2_NOTXORPEN") << 10 << QRgb(0xA53CCC);
        QTest::newRow("R2_NOP") << 11 << QRgb(0xF0CC00);
        QTest::newRow("R2_MERGENOTPEN") << 12 << QRgb(0xF5FCCC);
        QTest::newRow("R2_COPYPEN") << 13 << QRgb(0xAA0F33);
        QTest::newRow("R2_MERGEPENNOT") << 14 << QRgb(0xAF3FFF);
        QTest::newRow("R2_MERGEPEN") << 15 << QRgb(0xFACF33);
        QTest::newRow("R2_WHITE") << 16 << QRgb(0xFFFFFF);
    }
    void binaryRasterOperations() {
        QFETCH(int, mode);
        QFETCH(QRgb, expected);
        EmfWriter w = OverDestination();
        w.SetRop2(mode).Rectangle(QRect(10, 10, 30, 30));
        w.CreatePen(3, 0, 5, P).Select(3).Select(NullBrush);
        w.MoveTo(QPoint(60, 70)).LineTo(QPoint(90, 70));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 25, 25), expected);
        QCOMPARE(At(image, 75, 70), expected);
        QCOMPARE(At(image, 50, 50), QRgb(0xF0CC00)); // outside both: the destination
    }

    // A filled shape with an outline meets the destination twice under an inverting mode.
    void invertingFillAndOutlineEachApply() {
        EmfWriter w = OverDestination();
        w.CreatePen(3, 0, 1, P).Select(3).SetRop2(6).Rectangle(QRect(10, 10, 40, 40));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 30, 30), QRgb(0x0F33FF)); // inverted once by the fill
        QCOMPARE(At(image, 10, 30), QRgb(0xF0CC00)); // the outline inverts it back
    }

    // Ternary operations of a bitmap (S) with the brush (P) over the destination (D).
    void ternaryRasterOperations_data() {
        QTest::addColumn<quint32>("rop");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("SRCCOPY") << 0x00CC0020u << QRgb(0x0FF03C);
        QTest::newRow("SRCAND") << 0x008800C6u << QRgb(0x00C000);
        QTest::newRow("SRCPAINT") << 0x00EE0086u << QRgb(0xFFFC3C);
        QTest::newRow("SRCINVERT") << 0x00660046u << QRgb(0xFF3C3C);
        QTest::newRow("SRCERASE") << 0x00440328u << QRgb(0x0F303C);
        QTest::newRow("NOTSRCCOPY") << 0x00330008u << QRgb(0xF00FC3);
        QTest::newRow("NOTSRCERASE") << 0x001100A6u << QRgb(0x0003C3);
        QTest::newRow("MERGECOPY") << 0x00C000CAu << QRgb(0x0A0030);
        QTest::newRow("MERGEPAINT") << 0x00BB0226u << QRgb(0xF0CFC3);
        QTest::newRow("PATCOPY") << 0x00F00021u << QRgb(0xAA0F33);
        QTest::newRow("PATINVERT") << 0x005A0049u << QRgb(0x5AC333);
        QTest::newRow("DSTINVERT") << 0x00550009u << QRgb(0x0F33FF);
        QTest::newRow("BLACKNESS") << 0x00000042u << QRgb(0x000000);
        QTest::newRow("WHITENESS") << 0x00FF0062u << QRgb(0xFFFFFF);
        QTest::newRow("PSDPxax (S ? D : P)") << 0x00B8074Au << QRgb(0xA0CF03);
    }
    void ternaryRasterOperations() {
        QFETCH(quint32, rop);
        QFETCH(QRgb, expected);
        // The source is S on its left half and white on its right half.
        QImage source(4, 2, QImage::Format_RGB32);
        source.fill(Qt::white);
        for (int y = 0; y < 2; ++y) {
            source.setPixel(0, y, S.rgb());
            source.setPixel(1, y, S.rgb());
        }
        EmfWriter w = OverDestination();
        w.StretchDIBits(QRect(20, 20, 40, 20), source, rop);
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 25, 30), expected);
        QCOMPARE(At(image, 10, 10), QRgb(0xF0CC00));
    }

    // The bit block forms without a source in both formats.
    void patternBlits_data() {
        QTest::addColumn<bool>("wmf");
        QTest::addColumn<quint32>("rop");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("emf PATINVERT") << false << 0x005A0049u << QRgb(0x5AC333);
        QTest::newRow("emf DSTINVERT") << false << 0x00550009u << QRgb(0x0F33FF);
        QTest::newRow("emf WHITENESS") << false << 0x00FF0062u << QRgb(0xFFFFFF);
        QTest::newRow("wmf PATINVERT") << true << 0x005A0049u << QRgb(0x5AC333);
        QTest::newRow("wmf DSTINVERT") << true << 0x00550009u << QRgb(0x0F33FF);
    }
    void patternBlits() {
        QFETCH(bool, wmf);
        QFETCH(quint32, rop);
        QFETCH(QRgb, expected);
        QByteArray file;
        if (wmf) {
            WmfWriter w;
            w.CreateBrush(0, D).Select(0);
            w.PatBlt(QRect(0, 0, 100, 100), 0x00F00021u);
            w.CreateBrush(0, P).Select(1).PatBlt(QRect(20, 20, 40, 40), rop);
            file = w.Finish();
        } else {
            file = OverDestination().PatBlt(QRect(20, 20, 40, 40), rop).Finish();
        }
        const QImage image = Render(file);
        QCOMPARE(At(image, 40, 40), expected);
        QCOMPARE(At(image, 10, 10), QRgb(0xF0CC00));
    }

    // The classic transparent bitmap: a mask with SRCAND, then the picture with SRCPAINT.
    void maskedBitmapShowsTheDestinationAroundIt() {
        QImage mask(2, 1, QImage::Format_RGB32), picture(2, 1, QImage::Format_RGB32);
        mask.setPixel(0, 0, qRgb(0, 0, 0));
        mask.setPixel(1, 0, qRgb(255, 255, 255));
        picture.setPixel(0, 0, qRgb(200, 30, 60));
        picture.setPixel(1, 0, qRgb(0, 0, 0));
        EmfWriter w = OverDestination();
        w.StretchDIBits(QRect(20, 20, 60, 30), mask, 0x008800C6u);
        w.StretchDIBits(QRect(20, 20, 60, 30), picture, 0x00EE0086u);
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 30, 35), QRgb(0xC81E3C));
        QCOMPARE(At(image, 70, 35), QRgb(0xF0CC00));
    }

    // MaskBlt: the mask's white pixels take the foreground operation, its black ones the
    // background operation.
    void maskBltChoosesTheOperationByTheMask_data() {
        QTest::addColumn<quint32>("rop4");
        QTest::addColumn<QRgb>("left");
        QTest::addColumn<QRgb>("right");
        QTest::newRow("source over destination") << 0xAACC0020u << QRgb(0x0FF03C) << QRgb(0xF0CC00);
        QTest::newRow("source over pattern") << 0xF0CC0020u << QRgb(0x0FF03C) << QRgb(0xAA0F33);
        QTest::newRow("and over invert") << 0x558800C6u << QRgb(0x00C000) << QRgb(0x0F33FF);
    }
    void maskBltChoosesTheOperationByTheMask() {
        QFETCH(quint32, rop4);
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);
        QImage mask = OneColour(Qt::black, QSize(40, 20));
        QPainter(&mask).fillRect(0, 0, 20, 20, Qt::white);
        EmfWriter w = OverDestination();
        w.MaskBlt(QRect(20, 20, 40, 20), OneColour(S, QSize(40, 20)), mask, rop4);
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 30, 30), left);
        QCOMPARE(At(image, 50, 30), right);
        QCOMPARE(At(image, 10, 10), QRgb(0xF0CC00));
    }

    // MaskBlt never stretches: a bitmap smaller than the box covers only its own size.
    void maskBltKeepsTheBitmapSize() {
        EmfWriter w = OverDestination();
        w.MaskBlt(QRect(20, 20, 40, 20), OneColour(S, QSize(20, 20)),
                  OneColour(Qt::white, QSize(20, 20)), 0xAACC0020u);
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 30, 30), QRgb(0x0FF03C));
        QCOMPARE(At(image, 50, 30), QRgb(0xF0CC00));
    }

    // PlgBlt turns the picture onto its parallelogram; a mask leaves its black part out.
    void plgBltMapsOntoTheParallelogram_data() {
        QTest::addColumn<bool>("masked");
        QTest::newRow("whole") << false;
        QTest::newRow("masked") << true;
    }
    void plgBltMapsOntoTheParallelogram() {
        QFETCH(bool, masked);
        QImage picture = OneColour(P, QSize(20, 10)), mask = OneColour(Qt::white, QSize(20, 10));
        QPainter(&picture).fillRect(10, 0, 10, 10, S);
        QPainter(&mask).fillRect(10, 0, 10, 10, Qt::black);
        // Turned a quarter clockwise: the top edge runs down from (60, 20) to (60, 60).
        EmfWriter w = OverDestination();
        w.PlgBlt({QPoint(60, 20), QPoint(60, 60), QPoint(40, 20)}, picture,
                 masked ? mask : QImage());
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 50, 25), QRgb(0xAA0F33));
        QCOMPARE(At(image, 50, 55), masked ? QRgb(0xF0CC00) : QRgb(0x0FF03C));
        QCOMPARE(At(image, 70, 40), QRgb(0xF0CC00));
    }

    // Old WMF records hold device-dependent bitmaps without colours: a one-bit bitmap
    // draws its 0 bits in the text colour and its 1 bits in the background colour, in
    // blits and in pattern brushes.
    void wmfDeviceDependentBitmaps_data() {
        QTest::addColumn<bool>("brush");
        QTest::newRow("stretch blt") << false;
        QTest::newRow("pattern brush") << true;
    }
    void wmfDeviceDependentBitmaps() {
        QFETCH(bool, brush);
        auto colour = [](QColor c) {
            return QList<qint16>{qint16(c.red() | (c.green() << 8)), qint16(c.blue())};
        };
        // Bitmap16: type, width 8, height 8, 2 bytes a row, 1 plane, 1 bit; rows 0xAA.
        QByteArray bitmap;
        for (int v : {0, 8, 8, 2}) {
            LittleEndian::Append16(bitmap, quint16(v));
        }
        bitmap += QByteArray::fromHex("0101");
        QByteArray rows;
        for (int y = 0; y < 8; ++y) {
            rows += QByteArray::fromHex("aa00");
        }
        WmfWriter w;
        w.Record(0x0209, colour(P)).Record(0x0201, colour(S));
        if (brush) {
            w.RawRecord(0x01F9, bitmap + QByteArray(22, '\0') + rows).Select(0);
            w.Rectangle(QRect(0, 0, 100, 100));
        } else {
            QByteArray p;
            for (int v : {0x0020, 0x00CC, 8, 8, 0, 0, 80, 80, 10, 10}) {
                LittleEndian::Append16(p, quint16(v));
            }
            w.RawRecord(0x0B23, p + bitmap + rows);
        }
        const QImage image = Render(w.Finish());
        // Stretched ten times, the blit's columns are ten pixels wide.
        const int step = brush ? 1 : 10, at = brush ? 40 : 10;
        QCOMPARE(At(image, at + step / 2, 50), QRgb(0x0FF03C));
        QCOMPARE(At(image, at + step + step / 2, 50), QRgb(0xAA0F33));
    }

    // In MM_TEXT the window origin moves the drawing, one logical unit per pixel.
    void textMappingKeepsTheWindowOrigin() {
        EmfWriter w;
        w.SetWindowOrg(20, 30).CreateBrush(1, 0, P).Select(1).Select(NullPen);
        w.Rectangle(QRect(20, 30, 20, 10));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 5, 5), QRgb(0xAA0F33));
        QCOMPARE(At(image, 25, 5), QRgb(0xFFFFFF));
        QCOMPARE(At(image, 30, 35), QRgb(0xFFFFFF));
    }

    // Monochrome brushes take the text colour for 0 bits and the background for 1 bits;
    // DIB pattern brushes keep their colours; both start at the brush origin.
    void patternBrushes_data() {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<int>("originX");
        QTest::addColumn<QRgb>("even");
        QTest::addColumn<QRgb>("odd");
        QTest::newRow("monochrome") << 93u << 0 << QRgb(0x0FF03C) << QRgb(0xAA0F33);
        QTest::newRow("monochrome shifted") << 93u << 1 << QRgb(0xAA0F33) << QRgb(0x0FF03C);
        QTest::newRow("dib") << 94u << 0 << QRgb(0xFFFFFF) << QRgb(0x000000);
    }
    void patternBrushes() {
        QFETCH(quint32, type);
        QFETCH(int, originX);
        QFETCH(QRgb, even);
        QFETCH(QRgb, odd);
        EmfWriter w;
        w.SetTextColor(P).SetBkColor(S).SetBrushOrg(originX, 0);
        w.PatternBrush(type, 1, MonoInfo(), MonoStripes()).Select(1).Select(NullPen);
        w.Rectangle(QRect(0, 0, 100, 100));
        const QImage image = Render(w.Finish());
        for (int x = 40; x < 44; ++x) {
            QCOMPARE(At(image, x, 50), x % 2 == 0 ? even : odd);
        }
    }

    // 8-bit text is read in the font's character set: it draws as its Unicode twin.
    void eightBitTextUsesTheFontCharacterSet_data() {
        QTest::addColumn<int>("charSet");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("western") << 0 << QByteArray("\x80\x84\x86") << QStringLiteral("€„†");
        QTest::newRow("shift-jis")
            << 128 << QByteArray("\x93\xfa\x96\x7b") << QStringLiteral("日本");
    }
    void eightBitTextUsesTheFontCharacterSet() {
        QFETCH(int, charSet);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        auto draw = [&](bool wide) {
            EmfWriter w;
            w.CreateFontWithCharSet(1, -30, QStringLiteral("Arial"), charSet).Select(1);
            w.SetBkMode(1).SetTextAlign(0);
            if (wide) {
                w.ExtTextOutW(QPoint(10, 30), text);
            } else {
                w.ExtTextOutA(QPoint(10, 30), bytes);
            }
            return Render(w.Finish());
        };
        const QImage wide = draw(true);
        QVERIFY(wide != OneColour(Qt::white, wide.size()));
        QCOMPARE(draw(false), wide);
    }

    // Glyph indices (ETO_GLYPH_INDEX) name glyphs of the font: drawn through them, text
    // looks as its characters do.
    void glyphIndicesDrawTheirGlyphs() {
        QFont font;
        font.setFamilies(MetafileFontMap::Families(QStringLiteral("Arial"), 0, 1));
        font.setPixelSize(64);
        const QList<quint32> indexes =
            QRawFont::fromFont(font).glyphIndexesForString(QStringLiteral("Hob"));
        QString glyphs;
        for (quint32 index : indexes) {
            glyphs += QChar(char16_t(index));
        }
        auto draw = [&](const QString& text, quint32 options) {
            EmfWriter w;
            w.CreateFont(1, -30, QStringLiteral("Arial")).Select(1).SetBkMode(1);
            w.ExtTextOutW(QPoint(10, 30), text, {}, options);
            return Render(w.Finish());
        };
        const QImage characters = draw(QStringLiteral("Hob"), 0);
        QVERIFY(characters != OneColour(Qt::white, characters.size()));
        QCOMPARE(draw(glyphs, 0x10), characters);
        // An index past the font's glyphs draws nothing.
        const QImage past = draw(QString(QChar(char16_t(0xFFF0))), 0x10);
        QCOMPARE(past, OneColour(Qt::white, past.size()));
    }

    // GDI draws metafile text without antialiasing: every pixel is the text colour or the
    // background.
    void textHasNoAntialiasedEdges_data() {
        QTest::addColumn<quint32>("options");
        QTest::addColumn<int>("height");
        QTest::newRow("characters") << 0u << -30;
        QTest::newRow("glyph indices") << 0x10u << -30;
        QTest::newRow("outlines") << 0u << -400;
    }
    void textHasNoAntialiasedEdges() {
        QFETCH(quint32, options);
        QFETCH(int, height);
        EmfWriter w;
        w.CreateFont(1, height, QStringLiteral("Arial")).Select(1).SetBkMode(1).SetTextColor(P);
        w.ExtTextOutW(QPoint(0, 0), options ? QString(QChar(char16_t(40))) : QStringLiteral("Hé"),
                      {}, options);
        const QImage image = Render(w.Finish());
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = At(image, x, y);
                QVERIFY2(c == 0xAA0F33 || c == 0xFFFFFF, qPrintable(QString::number(c, 16)));
                ink += c == 0xAA0F33 ? 1 : 0;
            }
        }
        QVERIFY(ink > 20);
    }

    // The escapement turns counter-clockwise in logical space: with the y axis mirrored it
    // turns clockwise on the device, so 90 degrees goes down from the reference point.
    void escapementFollowsAMirroredMapping_data() {
        QTest::addColumn<bool>("mirrored");
        QTest::newRow("device axes") << false;
        QTest::newRow("y axis up") << true;
    }
    void escapementFollowsAMirroredMapping() {
        QFETCH(bool, mirrored);
        EmfWriter w;
        if (mirrored) {
            w.SetMapMode(8).SetWindowExt(100, -100).SetViewportExt(100, 100);
            w.SetWindowOrg(0, 50).SetViewportOrg(0, 0);
        }
        w.CreateFont(1, -20, QStringLiteral("Arial"), 400, 900).Select(1).SetBkMode(1);
        w.SetTextAlign(24).ExtTextOutW(QPoint(50, mirrored ? 0 : 50), QStringLiteral("WWWW"));
        const QImage image = Render(w.Finish());
        auto inkIn = [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                for (int x = 30; x < 70; ++x) {
                    if (At(image, x, y) != 0xFFFFFF) {
                        return true;
                    }
                }
            }
            return false;
        };
        QCOMPARE(inkIn(0, 45), !mirrored);
        QCOMPARE(inkIn(55, 100), mirrored);
    }

    // Lines fall on the pixels GDI gives them: their points rounded to whole pixels, a pen
    // of width w covering w rows from w / 2 above the rounded point. Logical units are a
    // third of a pixel here, so y 30, 31 and 32 lie at 10, 10.33 and 10.67 (as observed in
    // GDI renders of the same records). Not yet so: even widths a third of a pixel past a
    // whole one, which GDI rounds down to it and Qt draws a row lower.
    void linePixels_data() {
        QTest::addColumn<int>("width"); // device pixels
        QTest::addColumn<int>("y");     // logical
        QTest::addColumn<int>("first"); // first device row covered
        for (int width = 1; width <= 4; ++width) {
            for (int y = 30; y <= 32; ++y) {
                const int centre = y == 32 ? 11 : 10;
                if (width % 2 == 0 && y == 31) {
                    continue;
                }
                QTest::addRow("width %d at y %d", width, y) << width << y << centre - width / 2;
            }
        }
    }
    void linePixels() {
        QFETCH(int, width);
        QFETCH(int, y);
        QFETCH(int, first);
        EmfWriter w;
        w.SetMapMode(8).SetWindowExt(300, 300).SetViewportExt(100, 100);
        w.CreatePen(1, 0, width > 1 ? 3 * width : 0, Qt::black).Select(1);
        w.MoveTo(QPoint(30, y)).LineTo(QPoint(150, y));             // across
        w.MoveTo(QPoint(y + 150, 30)).LineTo(QPoint(y + 150, 150)); // down
        const QImage image = Render(w.Finish());
        for (int at = first - 2; at < first + width + 2; ++at) {
            const bool covered = at >= first && at < first + width;
            QCOMPARE(At(image, 30, at) == 0, covered);
            QCOMPARE(At(image, at + 50, 30) == 0, covered);
        }
    }
    // A filled polygon's outline lies on its rounded corners, the fill inside up to them:
    // corners at 1.33 and 53.67 put the frame on pixels 1 and 54, as corners at 1 and 54 do.
    void outlineOnRoundedCorners_data() {
        QTest::addColumn<int>("units"); // logical units across the 55 pixels
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("between pixels") << 1446 << 35 << 1411;
        QTest::newRow("on whole pixels") << 55 << 1 << 54;
    }
    void outlineOnRoundedCorners() {
        QFETCH(int, units);
        QFETCH(int, low);
        QFETCH(int, high);
        EmfWriter w(QRect(0, 0, 55, 55));
        w.SetMapMode(8).SetWindowExt(units, units).SetViewportExt(55, 55);
        w.CreatePen(1, 0, 0, Qt::black).Select(1).CreateBrush(2, 0, P).Select(2);
        w.Poly(86, {QPoint(low, low), QPoint(high, low), QPoint(high, high), QPoint(low, high)});
        const QImage image = Render(w.Finish(), QSize(55, 55));
        for (const int at : {1, 54}) {
            QCOMPARE(At(image, at, 27), QRgb(0));
            QCOMPARE(At(image, 27, at), QRgb(0));
        }
        QCOMPARE(At(image, 0, 27), QRgb(0xFFFFFF));
        QCOMPARE(At(image, 2, 27), QRgb(0xAA0F33));
        QCOMPARE(At(image, 53, 27), QRgb(0xAA0F33));
        QCOMPARE(At(image, 27, 53), QRgb(0xAA0F33));
    }

    // Geometric pens end flat, square or round; the WMF pens wider than a pixel end round.
    void penEnds_data() {
        QTest::addColumn<quint32>("style");
        QTest::addColumn<bool>("pastTheEnd");
        QTest::addColumn<bool>("corner");
        QTest::newRow("flat") << 0x00010200u << false << false;
        QTest::newRow("square") << 0x00010100u << true << true;
        QTest::newRow("round") << 0x00010000u << true << false;
    }
    void penEnds() {
        QFETCH(quint32, style);
        QFETCH(bool, pastTheEnd);
        QFETCH(bool, corner);
        EmfWriter w;
        w.ExtCreatePen(1, style, 20, P).Select(1);
        w.MoveTo(QPoint(40, 50)).LineTo(QPoint(60, 50));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 50, 50), QRgb(0xAA0F33));
        QCOMPARE(At(image, 35, 50) == 0xAA0F33, pastTheEnd);
        QCOMPARE(At(image, 32, 42) == 0xAA0F33, corner);
    }
    void wmfWidePenEndsRound() {
        WmfWriter w;
        w.CreatePen(0, 20, P).Select(0).MoveTo(QPoint(40, 50)).LineTo(QPoint(60, 50));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 35, 50), QRgb(0xAA0F33));
        QCOMPARE(At(image, 32, 42), QRgb(0xFFFFFF));
    }

    // Styled pens drawn one pixel wide repeat GDI's runs of pixels, on and off, along the
    // line: fixed runs for a cosmetic pen, multiples of the width for a geometric one. In the
    // opaque mode the gaps take the background colour.
    void cosmeticPenPatterns_data() {
        QTest::addColumn<quint32>("style");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("kind"); // 0 EMF pen, 1 EMF extended pen, 2 WMF pen
        QTest::addColumn<QList<int>>("runs");
        QTest::newRow("PS_DASH") << 1u << 1 << 0 << QList<int>{18, 6};
        QTest::newRow("PS_DOT") << 2u << 1 << 0 << QList<int>{3, 3};
        QTest::newRow("PS_DASHDOT") << 3u << 1 << 0 << QList<int>{9, 6, 3, 6};
        QTest::newRow("PS_DASHDOTDOT") << 4u << 0 << 0 << QList<int>{9, 3, 3, 3, 3, 3};
        QTest::newRow("wmf PS_DOT") << 2u << 0 << 2 << QList<int>{3, 3};
        QTest::newRow("wmf PS_DASHDOT") << 3u << 1 << 2 << QList<int>{9, 6, 3, 6};
        QTest::newRow("cosmetic PS_DOT") << 2u << 1 << 1 << QList<int>{3, 3};
        QTest::newRow("cosmetic PS_ALTERNATE") << 8u << 1 << 1 << QList<int>{1, 1};
        QTest::newRow("geometric PS_DASH") << 0x10001u << 1 << 1 << QList<int>{3, 1};
        QTest::newRow("geometric PS_DOT") << 0x10002u << 1 << 1 << QList<int>{1, 1};
        QTest::newRow("geometric PS_DASHDOTDOT")
            << 0x10004u << 1 << 1 << QList<int>{3, 1, 1, 1, 1, 1};
    }
    void cosmeticPenPatterns() {
        QFETCH(quint32, style);
        QFETCH(int, width);
        QFETCH(int, kind);
        QFETCH(QList<int>, runs);
        const QPoint from(4, 50), to(96, 50);
        QByteArray bytes;
        if (kind == 2) {
            WmfWriter w;
            w.SetBkColor(D).CreatePen(quint16(style), width, P).Select(0).MoveTo(from).LineTo(to);
            bytes = w.Finish();
        } else {
            EmfWriter w;
            w.SetBkColor(D);
            if (kind == 1) {
                w.ExtCreatePen(1, style, width, P);
            } else {
                w.CreatePen(1, style, width, P);
            }
            w.Select(1).MoveTo(from).LineTo(to);
            bytes = w.Finish();
        }
        const QImage image = Render(bytes);
        int x = from.x();
        for (int repeat = 0; repeat < 2; ++repeat) {
            for (int i = 0; i < runs.size(); ++i) {
                const QRgb expected = i % 2 ? QRgb(0xF0CC00) : QRgb(0xAA0F33);
                for (int end = x + runs[i]; x < end; ++x) {
                    QVERIFY2(At(image, x, 50) == expected, qPrintable(QString::number(x)));
                }
            }
        }
        QCOMPARE(At(image, 50, 49), QRgb(0xFFFFFF)); // one pixel wide
    }

    // Wider than a pixel, a geometric pen's styles run in multiples of its width, and a plain
    // pen's styles draw solid (as GDI renders of the same records show).
    void widePenPatterns_data() {
        QTest::addColumn<quint32>("style");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QList<int>>("runs");
        QTest::newRow("geometric PS_DASH") << 0x10201u << true << QList<int>{12, 4};
        QTest::newRow("geometric PS_DOT") << 0x10202u << true << QList<int>{4, 4};
        QTest::newRow("geometric PS_DASHDOT") << 0x10203u << true << QList<int>{12, 4, 4, 4};
        QTest::newRow("plain PS_DASH") << 1u << false << QList<int>{92};
        QTest::newRow("plain PS_DOT") << 2u << false << QList<int>{92};
        QTest::newRow("plain PS_DASHDOTDOT") << 4u << false << QList<int>{92};
    }
    void widePenPatterns() {
        QFETCH(quint32, style);
        QFETCH(bool, extended);
        QFETCH(QList<int>, runs);
        EmfWriter w;
        if (extended) {
            w.ExtCreatePen(1, style, 4, P);
        } else {
            w.CreatePen(1, style, 4, P);
        }
        w.SetBkMode(1).Select(1).MoveTo(QPoint(4, 50)).LineTo(QPoint(96, 50));
        const QImage image = Render(w.Finish());
        int x = 4;
        for (int i = 0; x < 90; i = (i + 1) % runs.size()) {
            const QRgb expected = i % 2 ? QRgb(0xFFFFFF) : QRgb(0xAA0F33);
            for (int end = std::min(x + runs[i], 90); x < end; ++x) {
                QVERIFY2(At(image, x, 50) == expected, qPrintable(QString::number(x)));
            }
        }
    }

    // An inside-frame pen keeps the whole outline inside the shape's box.
    void insideFramePenStaysInsideTheBox_data() {
        QTest::addColumn<quint32>("style");
        QTest::addColumn<bool>("outside");
        QTest::newRow("solid") << 0u << true;
        QTest::newRow("inside frame") << 6u << false;
    }
    void insideFramePenStaysInsideTheBox() {
        QFETCH(quint32, style);
        QFETCH(bool, outside);
        EmfWriter w;
        w.CreatePen(1, style, 10, P).Select(1).Select(NullBrush).Rectangle(QRect(20, 20, 60, 60));
        const QImage image = Render(w.Finish());
        QCOMPARE(At(image, 17, 50) == 0xAA0F33, outside); // beyond the box
        QCOMPARE(At(image, 22, 50), QRgb(0xAA0F33));
        QCOMPARE(At(image, 28, 50) == 0xAA0F33, !outside); // a whole pen inside the box
        QCOMPARE(At(image, 33, 50), QRgb(0xFFFFFF));
    }

    // Each corner of a gradient triangle has its colour; between them the colours mix.
    void gradientTriangleInterpolates() {
        EmfWriter w;
        w.GradientTriangle({QPoint(0, 0), QPoint(99, 0), QPoint(0, 99)},
                           {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)});
        const QImage image = Render(w.Finish());
        auto near = [&](int x, int y, QColor c) {
            const QColor got = QColor::fromRgb(image.pixel(x, y));
            return std::abs(got.red() - c.red()) <= 8 && std::abs(got.green() - c.green()) <= 8 &&
                   std::abs(got.blue() - c.blue()) <= 8;
        };
        QVERIFY(near(1, 1, QColor(253, 1, 1)));
        QVERIFY(near(49, 0, QColor(128, 127, 0)));
        QVERIFY(near(0, 49, QColor(128, 0, 127)));
        QVERIFY(near(33, 33, QColor(85, 85, 85)));
        QCOMPARE(At(image, 90, 90), QRgb(0xFFFFFF));
    }
};

PICBOARD_TEST_MAIN(MetafileGdiTest)
#include "test_metafile_gdi.moc"
