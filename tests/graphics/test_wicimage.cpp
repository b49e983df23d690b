// The TIFF picture: colours and alpha through libtiff's RGBA path, broken files failing with
// the image message and printing nothing, and the board-file data form.
#include "base/Exception.h"
#include "graphics/TWICImage.h"
#include "streams/TMemoryStream.h"
#include "support/PictureBytes.h"
#include "support/RenderGraphic.h"
#include "support/StderrCapture.h"
#include "support/TestMain.h"
#include <QTest>

using namespace fixtures;

namespace {

// Describes tiny TIFF files with the Tiff structure, turns them into bytes with TiffFile and loads
// them as TWICImage, then compares the drawn result. Most cases start from Rgb2x2 and change one
// field, so a failure points to that field. Broken files must all give this one message, and both
// they and files that merely cause a warning must leave stderr empty. The last tests check that a
// failed load keeps the old picture and that the data form returns the file's own bytes.
const QString Invalid = QStringLiteral("画像が不正です");

// Takes int because 255 in a braced list of char would be a narrowing error where char is signed.
// Each value must lie in 0 to 255 to keep its meaning as a byte.
QByteArray Samples(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(char(v));
    }
    return out;
}

Tiff Rgb2x2() {
    Tiff t;
    // Three bytes a pixel, row by row: red and green above, blue and white below. The other fields
    // keep the defaults of Tiff.
    t.pixels = Samples({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    return t;
}

} // namespace

class WicImageTest : public QObject {
    Q_OBJECT
private slots:
    void decodesColours_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImage>("expected");
        const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255);
        const QRgb W = qRgb(255, 255, 255);
        QTest::newRow("RGB") << TiffFile(Rgb2x2()) << PictureOfRows({{R, G}, {B, W}});

        Tiff grey;
        grey.samplesPerPixel = 1;
        grey.photometric = 1; // black is zero
        grey.pixels = Samples({0, 255, 255, 0});
        QTest::newRow("grey") << TiffFile(grey)
                              << PictureOfRows({{qRgb(0, 0, 0), W}, {W, qRgb(0, 0, 0)}});

        Tiff alpha;
        alpha.samplesPerPixel = 4;
        alpha.extraSamples = 2; // unassociated
        // Four bytes a pixel, alpha last: opaque red, green with alpha 0, opaque blue, black with
        // alpha 0. The green must vanish, so 0 is expected there.
        alpha.pixels = Samples({255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0});
        QTest::newRow("unassociated alpha") << TiffFile(alpha) << PictureOfRows({{R, 0}, {B, 0}});

        // The same bytes, now declared as already multiplied by alpha. The second pixel has green
        // 255 over alpha 0, more than such data should hold, and must still draw as fully
        // transparent.
        Tiff associated = alpha;
        associated.extraSamples = 1;
        QTest::newRow("associated alpha")
            << TiffFile(associated) << PictureOfRows({{R, 0}, {B, 0}});
    }
    void decodesColours() {
        QFETCH(QByteArray, file);
        QFETCH(QImage, expected);
        const TWICImage image = LoadedPicture<TWICImage>(file);
        QCOMPARE(image.Width(), expected.width());
        // Exact equality works here because every sample is 0 or 255, which leaves nothing to
        // round.
        QCOMPARE(RenderGraphic(image), expected);
    }

    void rejectsBrokenFiles_data() {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = TiffFile(Rgb2x2());
        QTest::newRow("empty") << QByteArray();
        // A well-formed picture of another format, so it is the file type that must be refused.
        QTest::newRow("not a TIFF") << Bmp24(Solid(2, 2, qRgb(1, 2, 3)));
        // Eight bytes are the complete TIFF header; the directory it points to is gone.
        QTest::newRow("header only") << good.left(8);
        Tiff noDirectory = Rgb2x2();
        noDirectory.directoryOffsetZero = true;
        QTest::newRow("first directory at 0") << TiffFile(noDirectory);
        Tiff stripOutside = Rgb2x2();
        stripOutside.stripOffset = 100000;
        QTest::newRow("strip outside the file") << TiffFile(stripOutside);
        Tiff huge = Rgb2x2();
        // The file still holds 12 bytes of pixels while claiming 10^10 pixels, a count that does
        // not fit in 32 bits.
        huge.width = 100000;
        huge.height = 100000;
        QTest::newRow("100000 x 100000") << TiffFile(huge);
        Tiff vast = Rgb2x2(); // a pixel count beyond even 64-bit signed arithmetic
        // The product is about 1.45 * 10^19, above the signed 64-bit limit of about 9.22 * 10^18.
        // Wrapped, it would be negative and pass a simple upper limit.
        vast.width = 3590324226u;
        vast.height = 4043309058u;
        QTest::newRow("sides near 2^32") << TiffFile(vast);
        Tiff badPhotometric = Rgb2x2();
        badPhotometric.photometric = 99;
        QTest::newRow("unknown photometric") << TiffFile(badPhotometric);
        QByteArray cutDirectory = good;
        cutDirectory.chop(40);
        QTest::newRow("directory cut short") << cutDirectory;
    }
    void rejectsBrokenFiles() {
        QFETCH(QByteArray, file);
        // Must exist before the load, as libtiff's default handlers print errors to stderr while
        // it reads.
        StderrCapture capture;
        QCOMPARE(LoadFailure<TWICImage>(file), Invalid);
        QCOMPARE(capture.Text(), QByteArray());
    }

    void warningsStaySilent() {
        Tiff tagged = Rgb2x2();
        // A tag libtiff does not know brings a warning, not an error, so the load has to succeed
        // and the pixels have to be right.
        tagged.unknownTag = true;
        StderrCapture capture;
        const TWICImage image = LoadedPicture<TWICImage>(TiffFile(tagged));
        QCOMPARE(capture.Text(), QByteArray());
        QCOMPARE(RenderGraphic(image).pixel(1, 0), qRgb(0, 255, 0));
    }

    void failedLoadKeepsPicture() {
        TWICImage image = LoadedPicture<TWICImage>(TiffFile(Rgb2x2()));
        // These three bytes are the little-endian mark and the first half of the number 42, so the
        // data begin like a TIFF but end inside the header.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, image.LoadFromBytes(QByteArray("II*")));
        QCOMPARE(image.Width(), 2);
        QCOMPARE(RenderGraphic(image).pixel(0, 0), qRgb(255, 0, 0));
    }

    void dataRoundTrip() {
        const QByteArray file = TiffFile(Rgb2x2());
        const TWICImage image = LoadedPicture<TWICImage>(file);
        TMemoryStream stream;
        image.WriteData(stream);
        // The bytes must match the loaded file exactly, so WriteData may not encode the picture
        // again.
        QCOMPARE(stream.Bytes(), file);
        QCOMPARE(image.DataSize(), file.size());
        TWICImage back;
        back.ReadData(stream.Bytes());
        QCOMPARE(RenderGraphic(back), RenderGraphic(image));
        // Reuses the loaded picture to show that empty board data clear it, while an empty file is
        // an error in rejectsBrokenFiles.
        back.ReadData(QByteArray());
        QVERIFY(back.Empty());
    }
};

PICBOARD_TEST_MAIN(WicImageTest)
#include "test_wicimage.moc"
