// The GIF picture: the first frame on the logical screen with its transparent colour,
// interlacing, clipping to the screen, the two messages, the pixel limit and the data.
#include "base/Exception.h"
#include "graphics/TGIFImage.h"
#include "streams/TMemoryStream.h"
#include "support/CodecWriters.h"
#include "support/RenderGraphic.h"
#include "support/TestMain.h"
#include <QtEndian>

namespace {

// Builds small GIFs from a description of screen, frame, palette and indices, loads them into
// TGIFImage and checks size, drawn pixels, opacity and stored data. The same GifContent goes two
// ways: CodecWriters::Gif turns it into bytes for the picture, and Expected works out each pixel
// from it directly, which VerifyPixels compares with the drawing. Broken input is made by cutting
// a good file or patching its fields at offsets counted from the start or from ImageDescriptor.
const QVector<QRgb> Colours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};
const QRgb Clear = qRgba(0, 0, 0, 0);

// A 6 x 5 screen with a 4 x 3 frame at (1, 1); colour 2 (blue) is transparent.
CodecWriters::GifContent Sample() {
    CodecWriters::GifContent content;
    content.screenWidth = 6;
    content.screenHeight = 5;
    content.frame = QRect(1, 1, 4, 3);
    content.palette = Colours;
    // Row by row from the frame's top left, twelve indices for 4 x 3 pixels; the third one lands
    // on screen point (3, 1).
    content.indices = {0, 1, 2, 3, 2, 2, 0, 1, 3, 0, 2, 1};
    content.transparentIndex = 2;
    return content;
}

// Offset of the image descriptor in a GIF that CodecWriters::Gif wrote.
qsizetype ImageDescriptor(const QByteArray& gif) {
    // The low three bits of byte 10 hold n for a map of 2^(n+1) colours of three bytes. Four
    // colours give n = 1, so 3 << 2 = 12 bytes, and the map that starts at 13 ends at 25.
    const int mapSize = 3 << ((uchar(gif[10]) & 7) + 1);
    const qsizetype afterMap = 13 + mapSize;
    // A '!' opens the graphic control extension, 8 bytes with its terminator: the descriptor of a
    // four-colour file is then at 33, otherwise at 25. Any further extension before the image
    // would make this offset wrong.
    return gif[afterMap] == '!' ? afterMap + 8 : afterMap;
}

// Changes only the two size fields of the descriptor, in its own copy of the bytes; the compressed
// data still holds the old number of pixels.
QByteArray WithFrameSize(QByteArray gif, int width, int height) {
    const qsizetype desc = ImageDescriptor(gif);
    qToLittleEndian(quint16(width), gif.data() + desc + 5);
    qToLittleEndian(quint16(height), gif.data() + desc + 7);
    return gif;
}

QByteArray WithScreenSize(QByteArray gif, int width, int height) {
    qToLittleEndian(quint16(width), gif.data() + 6);
    qToLittleEndian(quint16(height), gif.data() + 8);
    return gif;
}

// What a GIF of this content should draw at a screen point.
QRgb Expected(const CodecWriters::GifContent& content, int x, int y) {
    if (!content.frame.contains(x, y)) {
        return Clear;
    }
    // The contains check above keeps this index inside the frame's indices, also where the frame
    // runs past the screen. A transparentIndex of -1 matches no index, so every frame pixel is
    // then opaque.
    const int index =
        content.indices[(y - content.frame.y()) * content.frame.width() + x - content.frame.x()];
    return index == content.transparentIndex ? Clear : content.palette[index];
}

// A failing QVERIFY2 returns from this helper only: the failure is recorded, but the calling test
// goes on to its next line.
void VerifyPixels(const TGIFImage& picture, const CodecWriters::GifContent& content) {
    const QImage drawn = RenderGraphic(picture);
    for (int y = 0; y < content.screenHeight; ++y) {
        for (int x = 0; x < content.screenWidth; ++x) {
            QVERIFY2(drawn.pixel(x, y) == Expected(content, x, y),
                     qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
        }
    }
}

// The first message stands for input whose first six bytes are not a GIF signature, the second for
// everything that goes wrong after them.
const QString BadSignature = QStringLiteral("GIF のシグネチャが無効です");
const QString BadData = QStringLiteral("GIF データが無効です");

} // namespace

class GifTest : public QObject {
    Q_OBJECT
private slots:
    void firstFrameOnTheScreen() {
        const CodecWriters::GifContent content = Sample();
        TGIFImage picture;
        picture.LoadFromBytes(CodecWriters::Gif(content));
        QCOMPARE(picture.Width(), 6);
        QCOMPARE(picture.Height(), 5);
        VerifyPixels(picture, content);
    }

    void transparentColourStaysTransparentWithTransparentOff() {
        const CodecWriters::GifContent content = Sample();
        TGIFImage picture;
        picture.LoadFromBytes(CodecWriters::Gif(content));
        picture.SetTransparent(false);
        // Screen point (3, 1) is frame pixel (2, 0) with index 2, the transparent one. The white
        // background must show through there, not the palette's blue.
        QCOMPARE(RenderGraphic(picture, QSize(), Qt::white).pixel(3, 1), qRgb(255, 255, 255));
    }

    void variants_data() {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<int>("transparentIndex");
        // Whether the picture covers all of its rectangle with opaque colour.
        QTest::addColumn<bool>("opaque");
        // Eleven rows give each of the four interlace passes something to store: rows 0 and 8,
        // then 4, then 2, 6 and 10, then the odd ones.
        QTest::newRow("interlaced") << 3 << 11 << QRect(0, 0, 3, 11) << true << -1 << true;
        QTest::newRow("interlaced, transparent")
            << 5 << 9 << QRect(1, 0, 3, 9) << true << 1 << false;
        // Only columns 2 to 3 and rows 1 to 3 of the frame fall on the screen; the rest of the
        // screen stays clear, so the picture is not opaque.
        QTest::newRow("frame past the right and bottom")
            << 4 << 4 << QRect(2, 1, 4, 5) << false << -1 << false;
        QTest::newRow("frame off the screen")
            << 4 << 4 << QRect(6, 6, 3, 3) << false << -1 << false;
        QTest::newRow("no transparent colour")
            << 2 << 2 << QRect(0, 0, 2, 2) << false << -1 << true;
        QTest::newRow("transparent colour over the screen")
            << 2 << 2 << QRect(0, 0, 2, 2) << false << 3 << false;
        // The frame's two pixels have the indices 0 and 1. Opaque must follow the pixels in use,
        // not the mere presence of a transparent index.
        QTest::newRow("transparent colour unused")
            << 1 << 2 << QRect(0, 0, 1, 2) << false << 3 << true;
    }
    void variants() {
        QFETCH(int, screenWidth);
        QFETCH(int, screenHeight);
        QFETCH(QRect, frame);
        QFETCH(bool, interlaced);
        QFETCH(int, transparentIndex);
        QFETCH(bool, opaque);
        CodecWriters::GifContent content;
        content.screenWidth = screenWidth;
        content.screenHeight = screenHeight;
        content.frame = frame;
        content.palette = Colours;
        content.interlaced = interlaced;
        content.transparentIndex = transparentIndex;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                // Neighbouring rows differ, so rows left in interlaced order show up: with three
                // columns, row 0 is 0, 2, 0 and row 1 is 1, 3, 1.
                content.indices.append(uchar((y + 2 * x) % 4));
            }
        }
        TGIFImage picture;
        picture.LoadFromBytes(CodecWriters::Gif(content));
        QCOMPARE(picture.Width(), screenWidth);
        VerifyPixels(picture, content);
        QCOMPARE(picture.Opaque(), opaque);
        QCOMPARE(picture.Clone()->Opaque(), opaque);
    }

    void screenOfNoSizeTakesTheFrame() {
        CodecWriters::GifContent content = Sample();
        TGIFImage picture;
        picture.LoadFromBytes(WithScreenSize(CodecWriters::Gif(content), 0, 0));
        QCOMPARE(picture.Width(), 5);
        QCOMPARE(picture.Height(), 4);
        // With a 0 x 0 screen the size reaches to the frame's far corner, 1 + 4 by 1 + 3, and the
        // frame keeps its offset: column 0 and row 0 stay clear.
        content.screenWidth = 5;
        content.screenHeight = 4;
        VerifyPixels(picture, content);
    }

    void errors_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray gif = CodecWriters::Gif(Sample());
        const qsizetype desc = ImageDescriptor(gif);
        QTest::newRow("empty") << QByteArray() << BadSignature;
        QTest::newRow("signature only") << QByteArray("GIF") << BadSignature;
        QTest::newRow("five bytes") << QByteArray("GIF89") << BadSignature;
        QTest::newRow("png data") << QByteArray("\x89PNG\r\n\x1a\n") << BadSignature;
        QTest::newRow("header only") << QByteArray("GIF89a") << BadData;
        // Nine bytes end in the middle of the screen height, which takes bytes 8 and 9.
        QTest::newRow("cut in the screen descriptor") << gif.left(9) << BadData;
        QTest::newRow("cut before the first image") << gif.left(desc) << BadData;
        QTest::newRow("trailer before any image") << gif.left(desc) + ";" << BadData;
        QTest::newRow("unknown record") << gif.left(desc) + "\x42" << BadData;
        // Ten bytes of descriptor, the code size and the length of the first data block remain,
        // but none of the data that length announces.
        QTest::newRow("cut in the image data") << gif.left(desc + 12) << BadData;
        QByteArray codeSize = gif;
        // The byte after the ten-byte descriptor is the minimum LZW code size, as the frame has no
        // colour map of its own.
        codeSize[desc + 10] = 12;
        QTest::newRow("code size over 8 bits") << codeSize << BadData;
        QTest::newRow("screen over the pixel limit")
            << WithScreenSize(gif, 65535, 65535) << BadData;
        // The screen stays 6 x 5 here; the frame alone claims 400 million pixels.
        QTest::newRow("frame over the pixel limit") << WithFrameSize(gif, 20000, 20000) << BadData;
    }
    void errors() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        TGIFImage picture;
        QCOMPARE(LoadFailure(picture, bytes), message);
        QVERIFY(picture.Empty());
    }

    void failedLoadKeepsThePicture() {
        const CodecWriters::GifContent content = Sample();
        TGIFImage picture;
        picture.LoadFromBytes(CodecWriters::Gif(content));
        // These six bytes pass the signature check and fail only afterwards, so the picture must
        // not be touched before the whole file has been read.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, picture.LoadFromBytes("GIF89a"));
        VerifyPixels(picture, content);
    }

    void dataRoundTrip() {
        const CodecWriters::GifContent content = Sample();
        const QByteArray gif = CodecWriters::Gif(content);
        TGIFImage picture;
        picture.LoadFromBytes(gif);
        TMemoryStream stream;
        picture.WriteData(stream);
        // The data form is the loaded file byte for byte, not a new encoding of the pixels.
        QCOMPARE(stream.Bytes(), gif);
        QCOMPARE(picture.DataSize(), gif.size());
        TGIFImage read;
        read.ReadData(stream.Bytes());
        VerifyPixels(read, content);
        // The cast to a reference throws std::bad_cast if Clone gives back another picture class.
        VerifyPixels(dynamic_cast<const TGIFImage&>(*picture.Clone()), content);
    }

    void emptyDataIsAnEmptyPicture() {
        TGIFImage picture;
        picture.LoadFromBytes(CodecWriters::Gif(Sample()));
        // ReadData takes no bytes as no picture and drops the one loaded before, whereas loading
        // an empty file fails with BadSignature.
        picture.ReadData(QByteArray());
        QVERIFY(picture.Empty());
        QCOMPARE(picture.Width(), 0);
    }
};

PICBOARD_TEST_MAIN(GifTest)
#include "test_gif.moc"
