// Pictures turned upright by their Exif orientation: the Exif parser on damaged blocks, the
// eight orientations of JPEG (against the stored pixels and against TIFF's orientation tag)
// and PNG's eXIf chunk, upright sizes for items that size themselves, and parts and bands
// of a turned picture drawing what the whole draws.
#include "boardview/TImage.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegDecoder.h"
#include "graphics/DecodeJob.h"
#include "graphics/TJPEGImage.h"
#include "graphics/TPngImage.h"
#include "graphics/TWICImage.h"
#include "support/CodecWriters.h"
#include "support/PictureBytes.h"
#include "support/RenderGraphic.h"
#include "support/TaggedPictures.h"
#include "support/TestMain.h"
#include "support/TiffWriter.h"
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

namespace {

// A picture no turn or mirror maps onto itself.
QImage Asymmetric(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red grows to the right and green downwards, so a mirrored or swapped axis changes
            // the colours, and blue mixes both. At 40 by 24 the last pixel (39, 23) gets red 39 *
            // 255 / 40 = 248, green 23 * 255 / 24 = 244 and blue (273 + 69) % 256 = 86.
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * 7 + y * 3) % 256));
        }
    }
    return image;
}

// The upright picture of stored as the Exif definitions place each stored pixel.
QImage UprightByDefinition(const QImage& stored, int orientation) {
    const int w = stored.width(), h = stored.height();
    // Orientations 5 to 8 exchange rows and columns, so the upright picture of 40 by 24 stored
    // pixels is 24 wide and 40 high.
    const bool transposed = orientation >= 5;
    QImage upright(transposed ? h : w, transposed ? w : h, stored.format());
    // The loops run over the upright pixels and look up where each comes from, so each target
    // pixel is set exactly once. The formulas below are therefore the inverse mapping, from
    // upright to stored.
    for (int y = 0; y < upright.height(); ++y) {
        for (int x = 0; x < upright.width(); ++x) {
            QPoint from;
            switch (orientation) {
            case 2:
                from = {w - 1 - x, y};
                break;
            case 3:
                from = {w - 1 - x, h - 1 - y};
                break;
            case 4:
                from = {x, h - 1 - y};
                break;
            case 5:
                from = {y, x};
                break;
            // A clockwise quarter turn. With 40 by 24 stored pixels, upright (0, 0) reads stored
            // (0, 23), the bottom left, and upright (23, 0) reads stored (0, 0), so the stored top
            // left ends up at the top right.
            case 6:
                from = {y, h - 1 - x};
                break;
            case 7:
                from = {w - 1 - y, h - 1 - x};
                break;
            // The opposite quarter turn: upright (0, 0) reads stored (39, 0), the top right of a
            // 40 by 24 picture.
            case 8:
                from = {w - 1 - y, x};
                break;
            default:
                from = {x, y};
                break;
            }
            upright.setPixel(x, y, stored.pixel(from));
        }
    }
    return upright;
}

// Draws the picture at its full size but lets paint through in clip alone, so a graphic can see
// from the painter that a part is enough. The canvas stays black outside clip, which is why
// callers compare just the clipped area when clip is smaller than the picture.
QImage RenderClipped(const TGraphic& picture, const QRect& clip) {
    QImage canvas(picture.Width(), picture.Height(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setClipRect(clip);
    picture.Draw(painter, QRect(0, 0, picture.Width(), picture.Height()));
    return canvas;
}

// QImage's comparison takes images of different formats as unequal even when they look the same,
// so both sides are brought to one format first.
QImage Opaque(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// The Exif block with the 16-bit number at offset replaced (little-endian blocks).
QByteArray Patched16(QByteArray block, int offset, quint16 value) {
    // The block is passed by value and data() detaches it, so the caller's fixture stays as it
    // was. The offset is not checked and has to leave two bytes inside the block.
    qToLittleEndian(value, block.data() + offset);
    return block;
}

QByteArray Patched32(QByteArray block, int offset, quint32 value) {
    qToLittleEndian(value, block.data() + offset);
    return block;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the rows for the
// slot named without that ending, which then runs once per row.
class OrientationTest : public QObject {
    Q_OBJECT

private slots:
    void exifBlocks_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("orientation");
        // The valid block the damaged rows start from, 26 bytes long: byte order at 0, magic
        // number at 2, directory offset at 4, entry count at 8, then one entry with its tag at 10,
        // type at 12, count at 14 and value at 18. Blocks that can't be read are expected to give
        // 1, the orientation that leaves a picture as stored.
        const QByteArray six = TaggedPictures::Orientation(6);
        QTest::newRow("little-endian") << six << 6;
        QTest::newRow("big-endian") << TaggedPictures::Orientation(8, true) << 8;
        // The length is given because the text holds zero bytes; without it the array would end
        // after "Exif".
        QTest::newRow("behind Exif\\0\\0") << QByteArray("Exif\0\0", 6) + six << 6;
        QTest::newRow("empty") << QByteArray() << 1;
        QTest::newRow("header only") << six.left(8) << 1;
        // The entry spans bytes 10 to 21, so this cut falls inside its four-byte value field. The
        // two bytes of the 6 are still there, yet an incomplete entry must not count.
        QTest::newRow("cut in the entry") << six.left(20) << 1;
        QTest::newRow("cut before the count") << six.left(9) << 1;
        QTest::newRow("not a TIFF header") << QByteArray("XX*\0\x08\0\0\0", 8) + six.mid(8) << 1;
        QTest::newRow("wrong magic") << Patched16(six, 2, 43) << 1;
        // Adding to this offset in 32 bits would wrap: 0xFFFFFFF0 + 22 gives 6, which looks as if
        // it lay inside the block. A bounds check must hold for such offsets too.
        QTest::newRow("IFD past the end") << Patched32(six, 4, 0xFFFFFFF0u) << 1;
        QTest::newRow("IFD inside the header") << Patched32(six, 4, 2) << 1;
        QTest::newRow("IFD at the header (loops onto itself)") << Patched32(six, 4, 0) << 1;
        // The one real entry is intact and comes first, but a count that doesn't fit the block
        // makes the whole directory void.
        QTest::newRow("count beyond the block") << Patched16(six, 8, 0xFFFF) << 1;
        QTest::newRow("no entries") << Patched16(six, 8, 0) << 1;
        QTest::newRow("value 0") << Patched16(six, 18, 0) << 1;
        QTest::newRow("value 9") << Patched16(six, 18, 9) << 1;
        QTest::newRow("value 0xFFFF") << Patched16(six, 18, 0xFFFF) << 1;
        // The value bytes still say 6 in this row and the next two, so they pass only if type,
        // count and tag are checked before the value is used.
        QTest::newRow("type LONG") << Patched16(six, 12, 4) << 1;
        QTest::newRow("count 2") << Patched32(six, 14, 2) << 1;
        QTest::newRow("other tag") << Patched16(six, 10, 0x110) << 1;
    }
    void exifBlocks() {
        QFETCH(QByteArray, block);
        QFETCH(int, orientation);
        QCOMPARE(ExifOrientation::FromTiffHeader(block), orientation);
        const QByteArray app1 = QByteArray("Exif\0\0", 6) + block;
        // The row that already carries the Exif prefix is left out here, since it would get the
        // prefix twice. The empty row does go through, as a segment with nothing behind its
        // prefix.
        if (!block.startsWith("Exif")) {
            QCOMPARE(ExifOrientation::FromApp1(reinterpret_cast<const uchar*>(app1.constData()),
                                               app1.size()),
                     orientation);
        }
    }

    void jpegOrientations_data() {
        QTest::addColumn<int>("orientation");
        for (int orientation = 1; orientation <= 8; ++orientation) {
            QTest::addRow("%d", orientation) << orientation;
        }
    }
    // Drawn as the definitions place the stored pixels, and as a TIFF of the same pixels
    // with that orientation tag draws; the size is the upright picture's.
    void jpegOrientations() {
        QFETCH(int, orientation);
        const QByteArray plain = CodecWriters::Jpeg(Asymmetric(40, 24), 95);
        // JPEG is lossy, so the expected pixels come from decoding the untagged file and not from
        // the picture that was encoded. The tagged file holds the same image data, which allows an
        // exact comparison.
        const QImage stored = Opaque(RenderGraphic(LoadedPicture<TJPEGImage>(plain)));
        TJPEGImage picture;
        // The second argument selects big-endian, so odd orientations are written big-endian and
        // even ones little-endian, and both byte orders get covered.
        picture.LoadFromBytes(TaggedPictures::JpegWithExif(
            plain, TaggedPictures::Orientation(orientation, orientation % 2)));
        QCOMPARE(picture.Orientation(), orientation);
        const QSize upright = orientation >= 5 ? QSize(24, 40) : QSize(40, 24);
        QCOMPARE(QSize(picture.Width(), picture.Height()), upright);
        const QImage drawn = Opaque(RenderGraphic(picture));
        QCOMPARE(drawn, UprightByDefinition(stored, orientation));

        TiffWriter::Content tiff;
        tiff.width = 40;
        tiff.height = 24;
        tiff.samplesPerPixel = 3;
        tiff.photometric = 2;
        tiff.orientation = orientation;
        // The decoded JPEG pixels become the TIFF's samples, row by row as red, green, blue: 40 *
        // 24 * 3 = 2880 numbers. They stay in stored order, because the TIFF reader has to do the
        // turning from its tag.
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 40; ++x) {
                const QRgb pixel = stored.pixel(x, y);
                tiff.samples.insert(
                    tiff.samples.end(),
                    {quint64(qRed(pixel)), quint64(qGreen(pixel)), quint64(qBlue(pixel))});
            }
        }
        QCOMPARE(drawn, Opaque(RenderGraphic(LoadedPicture<TWICImage>(TiffWriter::Tiff(tiff)))));
    }

    // PNG's eXIf chunk turns the picture as JPEG's segment does; after the image data it
    // does not count, as the chunk's definition has it.
    void pngOrientations_data() { jpegOrientations_data(); }
    void pngOrientations() {
        QFETCH(int, orientation);
        // PNG is lossless, so the source picture itself serves as the stored pixels.
        const QImage stored = Asymmetric(40, 24);
        const QByteArray png = fixtures::Png(stored);
        for (const QByteArray& block :
             {TaggedPictures::Orientation(orientation),
              QByteArray("Exif\0\0", 6) + TaggedPictures::Orientation(orientation, true)}) {
            TPngImage picture;
            picture.LoadFromBytes(TaggedPictures::PngWithChunk(png, "eXIf", block));
            const QSize upright = orientation >= 5 ? QSize(24, 40) : QSize(40, 24);
            QCOMPARE(QSize(picture.Width(), picture.Height()), upright);
            QCOMPARE(Opaque(RenderGraphic(picture)), UprightByDefinition(stored, orientation));
        }
        // Moved after IDAT: not read.
        const QByteArray tagged =
            TaggedPictures::PngWithChunk(png, "eXIf", TaggedPictures::Orientation(orientation));
        // A chunk starts with its four-byte length, ahead of the type name that is searched for.
        const qsizetype exif = tagged.indexOf("eXIf") - 4;
        // Length, type and checksum take 12 bytes and the Exif block 26. The checksum covers just
        // type and data, so the chunk stays valid when it is moved whole.
        const QByteArray chunk = tagged.mid(exif, 12 + 26);
        QByteArray late = tagged;
        late.remove(exif, chunk.size());
        // IEND is searched for after the removal, as its position has shifted by then. Going back
        // 4 puts the chunk ahead of IEND's length field.
        late.insert(late.indexOf("IEND") - 4, chunk);
        TPngImage picture;
        picture.LoadFromBytes(late);
        QCOMPARE(picture.Width(), 40);
        QCOMPARE(Opaque(RenderGraphic(picture)), stored);
    }

    // A damaged Exif segment loads and draws as stored.
    void damagedExifIsIgnored() {
        const QByteArray plain = CodecWriters::Jpeg(Asymmetric(40, 24), 95);
        const QByteArray six = TaggedPictures::Orientation(6);
        // In order: a cut inside the entry, an offset far past the end, a count too large for the
        // block, a value outside 1 to 8, and seven bytes that can't even hold the eight-byte TIFF
        // header.
        for (const QByteArray& block :
             {six.left(12), Patched32(six, 4, 0x7FFFFFFF), Patched16(six, 8, 5000),
              Patched16(six, 18, 77), QByteArray("garbage")}) {
            TJPEGImage picture;
            picture.LoadFromBytes(TaggedPictures::JpegWithExif(plain, block));
            QCOMPARE(picture.Orientation(), 1);
            QCOMPARE(picture.Width(), 40);
            QCOMPARE(RenderGraphic(picture), RenderGraphic(LoadedPicture<TJPEGImage>(plain)));
        }
    }

    // An item that sizes itself to its picture takes the upright size.
    void autoSizeTakesTheUprightSize() {
        TImage item;
        item.SetAutoSize(true);
        auto picture = std::make_unique<TJPEGImage>();
        picture->LoadFromBytes(TaggedPictures::JpegWithExif(
            CodecWriters::Jpeg(Asymmetric(400, 300)), TaggedPictures::Orientation(6)));
        // Auto size is already on when the graphic arrives, so handing it over must be what
        // resizes the item: 400 by 300 stored becomes 300 by 400.
        item.Picture().SetGraphic(std::move(picture));
        QCOMPARE(QSize(item.Width(), item.Height()), QSize(300, 400));
    }

    // A turned picture decoded in bands (each from a decoder of its own, or going on with
    // the one above), or drawn in a small corner first (a part decoded alone), draws the
    // pixels of its whole decode.
    void bandsAndCornersOfTurnedPictures_data() {
        QTest::addColumn<int>("orientation");
        for (int orientation = 1; orientation <= 8; ++orientation) {
            QTest::addRow("%d", orientation) << orientation;
        }
    }
    void bandsAndCornersOfTurnedPictures() {
        QFETCH(int, orientation);
        const QByteArray jpeg = TaggedPictures::JpegWithExif(
            CodecWriters::Jpeg(Asymmetric(400, 240), 90), TaggedPictures::Orientation(orientation));
        TJPEGImage reference;
        reference.LoadFromBytes(jpeg);
        const QRect rect(0, 0, reference.Width(), reference.Height());
        const QImage whole = RenderClipped(reference, rect);

        // One flag per band: 1 goes on with the decoder of the band above, 0 starts its own. The
        // first band has none above it, so its flag is 0 in both lists.
        for (const std::vector<char>& continued : {std::vector<char>{0, 1, 1}, {0, 0, 0}}) {
            TJPEGImage banded;
            banded.LoadFromBytes(jpeg);
            // The four bounds enclose three bands, hence three jobs and three flags.
            const std::vector<std::shared_ptr<DecodeJob>> jobs =
                banded.DecodeAheadInBands(rect, rect, {0, 0.3, 0.6, 1}, continued);
            QCOMPARE(jobs.size(), size_t(3));
            for (const std::shared_ptr<DecodeJob>& job : jobs) {
                DecodeJob::Queue(job, DecodeJob::Priority::Paint);
            }
            // Drawn straight after queueing, without waiting for the jobs here, so the result must
            // not depend on how far they have come.
            QCOMPARE(RenderClipped(banded, rect), whole);
        }

        TJPEGImage cornered;
        cornered.LoadFromBytes(jpeg);
        const QRect corner(0, 0, 40, 30);
        QCOMPARE(RenderClipped(cornered, corner).copy(corner), whole.copy(corner));
        // Without this check the comparison above would also pass if the whole picture had been
        // decoded.
        QVERIFY(cornered.PartDecoded());
        TJPEGImage far;
        far.LoadFromBytes(jpeg);
        // The corner is given in upright coordinates and comes from another stored corner
        // depending on the orientation. For 6, the upright bottom right is the stored top right.
        const QRect farCorner(rect.width() - 30, rect.height() - 20, 30, 20);
        QCOMPARE(RenderClipped(far, farCorner).copy(farCorner), whole.copy(farCorner));
        QVERIFY(far.PartDecoded());
        QVERIFY(far.PartArea().contains(farCorner));

        // A reduced decode is turned as the whole one is.
        const QByteArray plain = CodecWriters::Jpeg(Asymmetric(400, 240), 90);
        const JpegDecoder::Header plainHeader = JpegDecoder::ReadHeader(plain, {qint64(1) << 28});
        const JpegDecoder::Header header = JpegDecoder::ReadHeader(jpeg, {qint64(1) << 28});
        // 400 by 240 divides evenly by both, giving 200 by 120 and 50 by 30, so no rounding
        // enters. The expected picture is reduced first and turned afterwards.
        for (const int denominator : {2, 8}) {
            QCOMPARE(Opaque(JpegDecoder::DecodeScaled(jpeg, header, denominator)),
                     UprightByDefinition(
                         Opaque(JpegDecoder::DecodeScaled(plain, plainHeader, denominator)),
                         orientation));
        }
    }

    // Orientations written by exiftool, as cameras store them.
    void exiftoolOrientations() {
        const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        if (exiftool.isEmpty()) {
            QSKIP("exiftool is not installed (scripts/deps.sh installs it)");
        }
        QTemporaryDir dir;
        const QByteArray plain = CodecWriters::Jpeg(Asymmetric(40, 24), 95);
        const QImage stored = Opaque(RenderGraphic(LoadedPicture<TJPEGImage>(plain)));
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const QString path =
                dir.filePath(QStringLiteral("hopper_orientation_%1.jpg").arg(orientation));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(plain);
            // Closing writes out the buffered bytes before the other process opens the file.
            file.close();
            // With -n the orientation is taken as a number and not as a description, and
            // -overwrite_original keeps no backup copy. The call blocks until exiftool ends; a
            // failed start gives a negative result and fails the comparison as well.
            QCOMPARE(QProcess::execute(exiftool,
                                       {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                        QStringLiteral("-n"),
                                        QStringLiteral("-Orientation=%1").arg(orientation), path}),
                     0);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const TJPEGImage picture = LoadedPicture<TJPEGImage>(file.readAll());
            QCOMPARE(picture.Orientation(), orientation);
            QCOMPARE(Opaque(RenderGraphic(picture)), UprightByDefinition(stored, orientation));
        }
    }
};

PICBOARD_TEST_MAIN(OrientationTest)
#include "test_orientation.moc"
