// Pictures with an embedded ICC profile are drawn in sRGB: Adobe RGB (a real profile) in
// JPEG's APP2 chunks, PNG's iCCP and TIFF's tag, CMYK JPEGs and TIFFs through a CMYK
// profile instead of the naive inks; and untagged pictures, sRGB/gAMA PNGs, grey, damaged
// and incomplete profiles drawn as stored.
#include "codecs/IccTransform.h"
#include "codecs/JpegDecoder.h"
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
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <lcms2.h>

namespace {

// colord's copy of the Adobe RGB (1998) profile (package colord-data).
const char kAdobeRgbPath[] = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
// No channel is at 0 or 255, and red moves most in the conversion, from 60 to 0, because the
// colour lies outside sRGB. A tolerance of 2 therefore cannot confuse a converted picture with one
// drawn as stored.
const QRgb kAdobeColour = qRgb(60, 140, 200);
// That colour in sRGB, as colour-managed viewers draw it.
const QRgb kAdobeInSrgb = qRgb(0, 141, 202);

// A file that cannot be opened gives an empty array instead of a failure, so callers check for
// emptiness before they trust a colour result.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray AdobeRgb() {
    return FileBytes(QString::fromLatin1(kAdobeRgbPath));
}

// One flat colour gives JPEG compression no edges to blur, so a single pixel can stand for the
// whole picture.
QImage Solid(QRgb colour, int width = 32, int height = 16) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Goes through the picture's own drawing rather than its decoder, so the tests see what a user
// sees. A drawing of 32 x 16 is sampled at (16, 8).
QRgb Centre(const TGraphic& picture) {
    const QImage drawn = RenderGraphic(picture);
    return drawn.pixel(drawn.width() / 2, drawn.height() / 2);
}

QString Text(QRgb c) {
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// A macro, not a function, because QVERIFY2 returns from the function it stands in and reports
// that line. The arguments appear twice in it, so they must be expressions that can be evaluated
// again without harm.
#define VERIFY_NEAR(actual, expected, tolerance)                                                   \
    QVERIFY2(NearColour((actual), (expected), (tolerance)),                                        \
             qPrintable(Text(actual) + " is not near " + Text(expected)))

// Takes over the profile handle and closes it, so a caller must not use or close the handle
// afterwards.
QByteArray SavedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    // With no buffer the first call only reports the size needed; the second call fills an array
    // of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// A grey profile of gamma 2.2.
QByteArray GreyProfile() {
    // The curve stays the caller's: the profile keeps its own copy, so the curve is freed here
    // once the bytes are made.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const QByteArray bytes = SavedProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    return bytes;
}

// A CMYK profile of our own whose every ink mix is the neutral grey of lightness
// 100 * (1 - K): no naive conversion of coloured inks gives that.
int GreyOfBlackInk(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    // Only in[3], the black ink, counts. Samples run from 0 to 65535, so no black gives lightness
    // 100 and full black gives 0; a and b stay 0, which keeps the result neutral whatever the
    // other inks are.
    cmsCIELab lab{100.0 * (1.0 - in[3] / 65535.0), 0, 0};
    cmsFloat2LabEncoded(out, &lab);
    // Little CMS stops sampling at a zero, so a nonzero result is needed for the grid to be filled
    // to its end.
    return 1;
}

QByteArray CmykProfileOfBlackInk() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // Version 4 goes with the Lab encoding that GreyOfBlackInk writes and with the lut layout
    // built below; under version 2 the same numbers would mean other colours.
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    // Five points for each of four inks make 625 nodes of three values. Lightness falls in a
    // straight line with K, so interpolating between so few nodes adds no more than rounding.
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
    cmsStageSampleCLut16bit(grid, GreyOfBlackInk, nullptr, 0);
    // A v4 lut of A curves, the grid and B curves; the curves are identities.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // The pipeline takes ownership of the stages inserted in it, so they are not freed one by one;
    // cmsPipelineFree below releases them. Order matters: the grid turns four channels into three,
    // so the four curves must precede it and the three follow.
    cmsPipelineInsertStage(lut, cmsAT_END, grid);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    // A media white equal to the white of the connection space, so white paper needs no further
    // adjustment.
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // Writing the tag stored a copy in the profile, so the pipeline can go before the profile is
    // saved.
    cmsPipelineFree(lut);
    return SavedProfile(profile);
}

// The sRGB grey of CIE lightness l.
int SrgbGreyOfLightness(double l) {
    // Asks Little CMS for the expected grey instead of keeping a table of numbers. Lightness goes
    // in as a double, so the only rounding is in the 8-bit result.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCIELab in{l, 0, 0};
    uchar out[3] = {};
    cmsDoTransform(transform, &in, out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    // A neutral colour comes out with its three channels alike, so green stands for all of them.
    return out[1];
}

QByteArray TiffOf(QRgb colour, const QByteArray& profile) {
    TiffWriter::Content tiff;
    // The 8 x 4 pixels must agree with the 32 turns of the loop below, each adding one pixel of
    // three samples. Photometric 2 is TIFF's code for RGB.
    tiff.width = 8;
    tiff.height = 4;
    tiff.samplesPerPixel = 3;
    tiff.photometric = 2;
    tiff.iccProfile = profile;
    for (int i = 0; i < 32; ++i) {
        tiff.samples.insert(tiff.samples.end(), {quint64(qRed(colour)), quint64(qGreen(colour)),
                                                 quint64(qBlue(colour))});
    }
    return TiffWriter::Tiff(tiff);
}

} // namespace

// The tests share no fields: each builds its own pictures, so they can run singly or in any order.
// What they need from outside is the installed colord profiles and, for one test, exiftool.
class ColourProfilesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs no other test when this one fails. Without it, a missing package would show up
    // as colour mismatches that say nothing of the cause.
    void initTestCase() {
        QVERIFY2(!AdobeRgb().isEmpty(),
                 "no Adobe RGB profile: scripts/deps.sh installs colord-data for it");
    }

    // The same stored (60, 140, 200) in each format, tagged Adobe RGB.
    void adobeRgbBecomesSrgb_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("untagged");
        QTest::addColumn<QByteArray>("tagged");
        // The tagged JPEGs wrap these same bytes, so any difference in drawing comes from the
        // profile alone. Quality 100 keeps the flat colour within the one level allowed below.
        const QByteArray jpeg = CodecWriters::Jpeg(Solid(kAdobeColour), 100);
        QTest::newRow("JPEG, one chunk")
            << "jpeg" << jpeg << TaggedPictures::JpegWithIcc(jpeg, AdobeRgb());
        // Chunk 19 comes first and 3 before 1, so the profile must be joined by sequence number,
        // not by place in the file. Nineteen chunks of 1000 bytes fit a profile of 18001 to 19000
        // bytes; one of another size needs another list.
        QTest::newRow("JPEG, chunks of 1000 bytes out of order")
            << "jpeg" << jpeg
            << TaggedPictures::JpegWithIcc(
                   jpeg, AdobeRgb(), 1000,
                   {19, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
        const QByteArray png = fixtures::Png(Solid(kAdobeColour));
        QTest::newRow("PNG iCCP") << "png" << png
                                  << TaggedPictures::PngWithChunk(
                                         png, "iCCP", TaggedPictures::IccpData(AdobeRgb()));
        // The inner call adds sRGB and the outer one iCCP, so the file carries both. The expected
        // colour is the converted one: the embedded profile has to win over the sRGB mark.
        QTest::newRow("PNG iCCP beside sRGB")
            << "png" << png
            << TaggedPictures::PngWithChunk(
                   TaggedPictures::PngWithChunk(png, "sRGB", QByteArray(1, '\0')), "iCCP",
                   TaggedPictures::IccpData(AdobeRgb()));
        // Tag 34675 is where TIFF keeps an ICC profile. The untagged file is built with an empty
        // one.
        QTest::newRow("TIFF tag 34675")
            << "tiff" << TiffOf(kAdobeColour, {}) << TiffOf(kAdobeColour, AdobeRgb());
    }
    void adobeRgbBecomesSrgb() {
        QFETCH(QString, format);
        QFETCH(QByteArray, untagged);
        QFETCH(QByteArray, tagged);
        // Each format is loaded by the picture class that handles it; what is neither JPEG nor PNG
        // here is TIFF, which goes to TWICImage.
        const auto centre = [&](const QByteArray& bytes) {
            if (format == "jpeg") {
                return Centre(LoadedPicture<TJPEGImage>(bytes));
            }
            if (format == "png") {
                return Centre(LoadedPicture<TPngImage>(bytes));
            }
            return Centre(LoadedPicture<TWICImage>(bytes));
        };
        // The untagged picture comes first: if it is off, the fixture or decoder is at fault and
        // not the conversion.
        VERIFY_NEAR(centre(untagged), kAdobeColour, 1);
        VERIFY_NEAR(centre(tagged), kAdobeInSrgb, 2);
    }

    // The conversion agrees with Little CMS's own within a level over the whole cube of
    // colours, for opaque and for premultiplied partly transparent pixels, with the
    // matrix-and-curves profiles of colord-data: Adobe RGB and ProPhoto's wide gamut.
    void conversionAgreesWithLittleCms_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("Adobe RGB") << QString::fromLatin1(kAdobeRgbPath);
        // So wide a gamut puts many of the colours outside sRGB, which also tests how channels are
        // clipped at 0 and 255.
        QTest::newRow("ProPhoto RGB")
            << QStringLiteral("/usr/share/color/icc/colord/ProPhotoRGB.icc");
    }
    void conversionAgreesWithLittleCms() {
        QFETCH(QString, path);
        const QByteArray profile = FileBytes(path);
        // initTestCase looks only for Adobe RGB, so the ProPhoto file needs its own check.
        QVERIFY2(!profile.isEmpty(), "scripts/deps.sh installs colord-data for the profiles");
        const auto transform = IccTransform::ToSrgb(profile, IccTransform::Input::Rgb32);
        const auto premultiplied =
            IccTransform::ToSrgb(profile, IccTransform::Input::Argb32Premultiplied);
        QVERIFY(transform && premultiplied);
        cmsHPROFILE source =
            cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        // BGRA is the byte order of a QRgb on a little-endian machine. Without optimisation Little
        // CMS computes each colour through the full pipeline, which makes it a fair reference for
        // a faster conversion.
        cmsHTRANSFORM reference = cmsCreateTransform(source, TYPE_BGRA_8, srgb, TYPE_BGRA_8,
                                                     INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
        int worst = 0;
        // Steps of 5 reach both 0 and 255, giving 52 values a channel and 140608 colours.
        for (int r = 0; r < 256; r += 5) {
            for (int g = 0; g < 256; g += 5) {
                for (int b = 0; b < 256; b += 5) {
                    QRgb pixel = qRgb(r, g, b);
                    QRgb expected = pixel;
                    // Converting in place keeps the alpha byte, which Little CMS does not write
                    // unless asked to copy it.
                    cmsDoTransform(reference, &expected, &expected, 1);
                    transform->Convert(reinterpret_cast<uchar*>(&pixel), 1);
                    worst = std::max({worst, std::abs(qRed(pixel) - qRed(expected)),
                                      std::abs(qGreen(pixel) - qGreen(expected)),
                                      std::abs(qBlue(pixel) - qBlue(expected))});
                    QCOMPARE(qAlpha(pixel), 255);
                    QRgb half = qPremultiply(qRgba(r, g, b, 128));
                    // The reference starts from the premultiplied pixel, not from r, g and b,
                    // because rounding has already changed the colour. At alpha 128 a channel of 5
                    // is stored as 3 and comes back as 6; both conversions must start from that 6.
                    QRgb halfExpected = qUnpremultiply(half);
                    cmsDoTransform(reference, &halfExpected, &halfExpected, 1);
                    premultiplied->Convert(reinterpret_cast<uchar*>(&half), 1);
                    QVERIFY(NearColour(half, qPremultiply(halfExpected), 1));
                }
            }
        }
        cmsDeleteTransform(reference);
        cmsCloseProfile(srgb);
        cmsCloseProfile(source);
        // The largest difference is judged after the loops, so a failure reports how far off the
        // conversion is, not just the first colour to miss.
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
    }

    // A tagged JPEG decoded in bands, or a small part first, draws its whole decode.
    void bandsAndPartsOfTaggedJpegs() {
        QImage pattern(400, 240, QImage::Format_RGB32);
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 400; ++x) {
                // Smooth ramps in red and green with fine detail in blue make a shifted row or
                // column visible. Pixel (100, 50), for instance, is (63, 53, 86).
                pattern.setPixel(x, y, qRgb(x * 255 / 400, y * 255 / 240, (x ^ y) & 0xFF));
            }
        }
        const QByteArray jpeg =
            TaggedPictures::JpegWithIcc(CodecWriters::Jpeg(pattern, 90), AdobeRgb());
        const JpegDecoder::Header header = JpegDecoder::ReadHeader(jpeg, {TGraphic::kMaxPixels});
        const QImage whole = JpegDecoder::Decode(jpeg, header);
        // Black must stay black through the profile; this also shows that the whole decode, the
        // yardstick for what follows, holds the picture.
        QVERIFY(NearColour(whole.pixel(0, 0), qRgb(0, 0, 0), 2));
        QImage bands(whole.size(), whole.format());
        JpegDecoder::RowReader reader(jpeg, header);
        // The bands of 96 and 144 rows add up to all 240. A gap would leave rows of the new image
        // uninitialised and spoil the comparison.
        QVERIFY(reader.Read(0, 96, bands.scanLine(0), bands.bytesPerLine()));
        QVERIFY(reader.Read(96, 144, bands.scanLine(96), bands.bytesPerLine()));
        QCOMPARE(bands, whole);
        const QImage part = JpegDecoder::DecodeRegion(jpeg, header, QRect(100, 50, 60, 40));
        // The decoder may return more than the rectangle asked for; offset() says where the part
        // lies in the picture, so it is compared with that same area.
        QCOMPARE(part, whole.copy(QRect(part.offset(), part.size())));
        const QByteArray plain = CodecWriters::Jpeg(pattern, 90);
        // Without this check the comparisons above would also pass if every way of decoding
        // ignored the profile.
        QVERIFY(JpegDecoder::Decode(
                    plain, JpegDecoder::ReadHeader(plain, {TGraphic::kMaxPixels})) != whole);
    }

    // Untagged pictures draw exactly as before; profiles that cannot apply leave the
    // stored numbers as they are.
    void storedWhereNoProfileApplies_data() {
        QTest::addColumn<QByteArray>("jpeg");
        const QByteArray plain = CodecWriters::Jpeg(Solid(kAdobeColour), 100);
        const QByteArray adobe = AdobeRgb();
        QTest::newRow("grey profile") << TaggedPictures::JpegWithIcc(plain, GreyProfile());
        // The first 300 bytes hold the 128-byte ICC header but not the whole profile, so a check
        // of the header alone would not find the fault.
        QTest::newRow("cut profile") << TaggedPictures::JpegWithIcc(plain, adobe.left(300));
        QTest::newRow("garbage profile")
            << TaggedPictures::JpegWithIcc(plain, QByteArray(2000, '\x5A'));
        // Number 4 is absent between 3 and 5; joining what is there would give a profile with a
        // hole.
        QTest::newRow("chunk missing")
            << TaggedPictures::JpegWithIcc(plain, adobe, 1000, {1, 2, 3, 5});
        // Chunks of 10000 bytes split the profile in two. Both are present, but the second copy of
        // chunk 1 makes the set ambiguous.
        QTest::newRow("chunk repeated")
            << TaggedPictures::JpegWithIcc(plain, adobe, 10000, {1, 1, 2});
        QTest::newRow("counts disagree")
            << TaggedPictures::JpegWithIcc(plain, adobe, 10000, {1, 2}, 3);
        // Sequence numbers start at 1. With 60000 bytes to a chunk the profile is whole, so only
        // its number is wrong.
        QTest::newRow("chunk 0") << TaggedPictures::JpegWithIcc(plain, adobe, 60000, {0});
        // The profile itself is usable, as cmykThroughItsProfile shows, but it wants four channels
        // where the picture has three.
        QTest::newRow("CMYK profile on RGB")
            << TaggedPictures::JpegWithIcc(plain, CmykProfileOfBlackInk());
    }
    void storedWhereNoProfileApplies() {
        QFETCH(QByteArray, jpeg);
        const QByteArray plain = CodecWriters::Jpeg(Solid(kAdobeColour), 100);
        // The comparison is exact, with no tolerance: a profile that is dropped must not move any
        // pixel by even one level.
        QCOMPARE(RenderGraphic(LoadedPicture<TJPEGImage>(jpeg)),
                 RenderGraphic(LoadedPicture<TJPEGImage>(plain)));
    }

    // sRGB, gAMA and cHRM without iCCP count as sRGB; a grey iCCP leaves RGB as stored.
    void pngWithoutUsableIccpIsStored() {
        const QImage solid = Solid(kAdobeColour);
        const QByteArray png = fixtures::Png(solid);
        // PNG stores gamma times 100000 as four big-endian bytes. A gamma of 1.0 would change the
        // middle tones strongly if it were applied.
        QByteArray gamma(4, '\0');
        qToBigEndian(quint32(100000), gamma.data()); // gamma 1.0
        QByteArray chromaticities(32, '\0');
        qToBigEndian(quint32(64000), chromaticities.data() + 8); // a red far from sRGB's
        // The last picture's iCCP holds a name, its terminator, the compression method and a zlib
        // stream that breaks off after three bytes. Its length is given because the data contains
        // zero bytes.
        for (const QByteArray& tagged :
             {TaggedPictures::PngWithChunk(png, "sRGB", QByteArray(1, '\0')),
              TaggedPictures::PngWithChunk(TaggedPictures::PngWithChunk(png, "gAMA", gamma), "cHRM",
                                           chromaticities),
              TaggedPictures::PngWithChunk(png, "iCCP", TaggedPictures::IccpData(GreyProfile())),
              TaggedPictures::PngWithChunk(png, "iCCP", QByteArray("p\0\0\x78\x9C\x01", 6))}) {
            QCOMPARE(RenderGraphic(LoadedPicture<TPngImage>(tagged)),
                     RenderGraphic(LoadedPicture<TPngImage>(png)));
        }
    }

    // CMYK inks go through the file's CMYK profile, Adobe's inverted inks too.
    void cmykThroughItsProfile_data() {
        QTest::addColumn<bool>("adobe");
        QTest::newRow("plain inks") << false;
        QTest::newRow("Adobe's inverted inks") << true;
    }
    void cmykThroughItsProfile() {
        QFETCH(bool, adobe);
        // Shows first that the home-made profile is accepted for CMYK; otherwise a failure below
        // could as well lie in the profile.
        QVERIFY(IccTransform::ToSrgb(CmykProfileOfBlackInk(), IccTransform::Input::Cmyk));
        const std::array<uchar, 4> inks = {0, 200, 255, 64};
        // Adobe's files store 255 minus each ink.
        const std::array<uchar, 4> stored = adobe ? std::array<uchar, 4>{255, 55, 0, 191} : inks;
        const QByteArray plain = CodecWriters::CmykJpeg(16, 16, stored, adobe);
        const QRgb naive = Centre(LoadedPicture<TJPEGImage>(plain));
        // By the usual formula these inks give red 255 - 64 = 191 and green 55 * 191 / 255, about
        // 41, so the margin of 100 is met. The profile's answer is a neutral grey, far from this.
        QVERIFY(qRed(naive) > qGreen(naive) + 100); // a red, as the naive conversion draws it
        const QRgb managed = Centre(
            LoadedPicture<TJPEGImage>(TaggedPictures::JpegWithIcc(plain, CmykProfileOfBlackInk())));
        // Ink 64 of 255 leaves a lightness of about 74.9; the other three inks do not enter into
        // it.
        const int grey = SrgbGreyOfLightness(100.0 * (1.0 - 64.0 / 255.0));
        VERIFY_NEAR(managed, qRgb(grey, grey, grey), 3);

        TiffWriter::Content tiff;
        tiff.width = 4;
        tiff.height = 4;
        tiff.samplesPerPixel = 4;
        tiff.photometric = 5; // separated
        tiff.iccProfile = CmykProfileOfBlackInk();
        for (int i = 0; i < 16; ++i) {
            // The TIFF takes the inks themselves in both rows, not the inverted ones. Its samples
            // suffer no JPEG loss, so a tolerance of 1 is enough where the JPEG gets 3.
            tiff.samples.insert(tiff.samples.end(), inks.begin(), inks.end());
        }
        VERIFY_NEAR(Centre(LoadedPicture<TWICImage>(TiffWriter::Tiff(tiff))),
                    qRgb(grey, grey, grey), 1);
    }

    // A profile embedded by exiftool, as cameras and editors write it.
    void exiftoolEmbeddedProfile() {
        const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        // The tool is optional, so its absence skips the test instead of failing it.
        if (exiftool.isEmpty()) {
            QSKIP("exiftool is not installed (scripts/deps.sh installs it)");
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("adobe.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(CodecWriters::Jpeg(Solid(kAdobeColour), 100));
        // Closing writes out the buffered bytes; exiftool, a separate process, would otherwise
        // find an incomplete file.
        file.close();
        // No shell is involved, so "<=" reaches exiftool, which reads the tag's value from the
        // named file. The call returns the exit code, or a negative number if the tool cannot
        // start or crashes.
        QCOMPARE(QProcess::execute(
                     exiftool,
                     {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                      QStringLiteral("-icc_profile<=") + QString::fromLatin1(kAdobeRgbPath), path}),
                 0);
        VERIFY_NEAR(Centre(LoadedPicture<TJPEGImage>(FileBytes(path))), kAdobeInSrgb, 2);
    }
};

// Q_OBJECT is used in a .cpp file, so the code moc generates is included here, after the class is
// complete.
PICBOARD_TEST_MAIN(ColourProfilesTest)
#include "test_colour_profiles.moc"
