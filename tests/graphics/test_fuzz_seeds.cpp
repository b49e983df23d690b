// Every file of the fuzz corpus (fuzz/seeds/<target>/, the seeds and the findings kept
// there) replayed through the reader its fuzz target feeds: it loads, or fails with the
// exact failure class and one of the format's own messages; no other exception, no crash.
// What loads is then used as the target uses it: drawn and its data read back, or played.
#include "FuzzBoard.h"
#include "FuzzConverted.h"
#include "FuzzDraw.h"
#include "FuzzMetafile.h"
#include "base/Exception.h"
#include "codecs/ExifOrientation.h"
#include "graphics/TBitmap.h"
#include "graphics/TGIFImage.h"
#include "graphics/TIcon.h"
#include "graphics/TJPEGImage.h"
#include "graphics/TMetafile.h"
#include "graphics/TPngImage.h"
#include "graphics/TWICImage.h"
#include "support/TestMain.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <typeinfo>
#include <vector>

namespace {

const QString kBitmapMessage = QStringLiteral("ビットマップイメージが不正です");
const QString kIconMessage = QStringLiteral("アイコンイメージが不正です");
const QString kMetafileMessage = QStringLiteral("メタファイルが不正です");
const QString kTiffMessage = QStringLiteral("画像が不正です");
const QString kJpegMessages = QStringLiteral("JPEG エラー #\\d+");
const QString kGifMessages = QStringLiteral("GIF (のシグネチャ|データ)が無効です");
const QString kPngMessages = QStringLiteral(
    "\"Portable Network Graphics\" 画像(のシグネチャが無効です|のデータが途中で終わっています|"
    "の最初のチャンクが IHDR ではありません|のチェックサムが一致しません|のデータが不正です)");

// Any picture class's own failure, as a board record's picture data may end in.
QString AnyPictureMessage() {
    return QStringList{QRegularExpression::escape(kBitmapMessage),
                       QRegularExpression::escape(kIconMessage),
                       QRegularExpression::escape(kMetafileMessage),
                       QRegularExpression::escape(kTiffMessage),
                       kJpegMessages,
                       kGifMessages,
                       kPngMessages}
        .join(QLatin1Char('|'));
}

// The board reader's failures: the stream's own, or one arising inside a stored property,
// wrapped with the item's name (or class) and the property path.
QString BoardMessages() {
    const QString inner =
        QStringLiteral("ストリームからの読み取りエラー|プロパティ .* は存在しません|"
                       "プロパティ値が無効です|プロパティのパスが無効です|") +
        AnyPictureMessage();
    return QStringLiteral("ストリーム形式が無効です|ストリームからの読み取りエラー|"
                          ".+\\..+ の読み取り中のエラー : (%1)")
        .arg(inner);
}

// One fuzz target: what it feeds a seed to, and the failures it may end in. replay sets
// loaded once the reader has accepted the seed, before the target goes on to use it.
struct Target {
    QString name;
    const std::type_info* failure;
    QString messages; // a pattern matching the whole message
    std::function<void(const QByteArray&, bool& loaded)> replay;
};

template <typename Picture> void ReplayPicture(const QByteArray& bytes, bool& loaded) {
    Picture picture;
    picture.LoadFromBytes(bytes);
    loaded = true;
    Picture read;
    FuzzDrawAndRoundTrip(picture, read, size_t(bytes.size()));
}

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"fuzz_bitmap", &typeid(EInvalidGraphic), QRegularExpression::escape(kBitmapMessage),
         ReplayPicture<TBitmap>},
        {"fuzz_icon", &typeid(EInvalidGraphic), QRegularExpression::escape(kIconMessage),
         ReplayPicture<TIcon>},
        {"fuzz_tiff", &typeid(EInvalidGraphic), QRegularExpression::escape(kTiffMessage),
         ReplayPicture<TWICImage>},
        {"fuzz_jpeg", &typeid(EInvalidGraphic), kJpegMessages, ReplayPicture<TJPEGImage>},
        {"fuzz_gif", &typeid(EInvalidGraphic), kGifMessages, ReplayPicture<TGIFImage>},
        {"fuzz_png", &typeid(EInvalidGraphic), kPngMessages, ReplayPicture<TPngImage>},
        {"fuzz_emf", &typeid(EInvalidGraphic), QRegularExpression::escape(kMetafileMessage),
         [](const QByteArray& bytes, bool& loaded) { FuzzReplayMetafile(bytes, false, loaded); }},
        {"fuzz_wmf", &typeid(EInvalidGraphic), QRegularExpression::escape(kMetafileMessage),
         [](const QByteArray& bytes, bool& loaded) { FuzzReplayMetafile(bytes, true, loaded); }},
        {"fuzz_webp", &typeid(EInvalidGraphic), "WebP 画像が不正です \\(.+\\)",
         [](const QByteArray& bytes, bool& loaded) {
             FuzzReplayConverted(ConvertedPicture::Format::WebP, bytes, loaded);
         }},
        {"fuzz_avif", &typeid(EInvalidGraphic), "AVIF 画像が不正です \\(.+\\)",
         [](const QByteArray& bytes, bool& loaded) {
             FuzzReplayConverted(ConvertedPicture::Format::Avif, bytes, loaded);
         }},
        {"fuzz_heif", &typeid(EInvalidGraphic), "HEIF 画像が不正です \\(.+\\)",
         [](const QByteArray& bytes, bool& loaded) {
             FuzzReplayConverted(ConvertedPicture::Format::Heif, bytes, loaded);
         }},
        {"fuzz_svg", &typeid(EInvalidGraphic), "SVG 画像が不正です \\(.+\\)",
         [](const QByteArray& bytes, bool& loaded) {
             FuzzReplayConverted(ConvertedPicture::Format::Svg, bytes, loaded);
         }},
        {"fuzz_exif", &typeid(EInvalidGraphic), QString(),
         [](const QByteArray& bytes, bool& loaded) {
             const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
             for (const int orientation : {ExifOrientation::FromApp1(data, bytes.size()),
                                           ExifOrientation::FromTiffHeader(data, bytes.size())}) {
                 QVERIFY(orientation >= 1 && orientation <= 8);
             }
             loaded = true;
         }},
        {"fuzz_boardfile", &typeid(EReadError), BoardMessages(),
         [](const QByteArray& bytes, bool& loaded) {
             FuzzBoardRoad(bytes);
             loaded = true;
         }},
    };
    return targets;
}

const Target* FindTarget(const QString& name) {
    for (const Target& target : Targets()) {
        if (target.name == name) {
            return &target;
        }
    }
    return nullptr;
}

QString SeedsDir() {
    return qEnvironmentVariable("PICBOARD_FUZZ_SEEDS");
}

} // namespace

class FuzzSeedsTest : public QObject {
    Q_OBJECT
private slots:
    // Every target has seeds, and every seed folder belongs to a target.
    void everyTargetHasSeeds() {
        const QDir seeds(SeedsDir());
        QVERIFY2(seeds.exists(), qPrintable("no seeds folder: " + SeedsDir()));
        QStringList targetNames;
        for (const Target& target : Targets()) {
            targetNames << target.name;
            QVERIFY2(!QDir(seeds.filePath(target.name)).isEmpty(QDir::Files),
                     qPrintable(target.name));
        }
        for (const QString& folder : seeds.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QVERIFY2(targetNames.contains(folder), qPrintable(folder));
        }
    }

    void replays_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        const QDir seeds(SeedsDir());
        for (const QString& target : seeds.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir folder(seeds.filePath(target));
            for (const QString& file : folder.entryList(QDir::Files, QDir::Name)) {
                QTest::newRow(qPrintable(target + "/" + file)) << target << folder.filePath(file);
            }
        }
    }
    void replays() {
        QFETCH(QString, target);
        QFETCH(QString, path);
        const Target* replayed = FindTarget(target);
        QVERIFY2(replayed != nullptr, qPrintable("no target named " + target));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        bool loaded = false;
        try {
            replayed->replay(bytes, loaded);
        } catch (const Exception& e) {
            QVERIFY2(!loaded, qPrintable("failed after loading: " + e.Message()));
            QVERIFY2(
                typeid(e) == *replayed->failure,
                qPrintable(QStringLiteral("%1 instead of %2: %3")
                               .arg(typeid(e).name(), replayed->failure->name(), e.Message())));
            // Stored names and paths may hold any characters, line breaks among them.
            const QRegularExpression messages(
                QRegularExpression::anchoredPattern(replayed->messages),
                QRegularExpression::DotMatchesEverythingOption);
            QVERIFY2(messages.match(e.Message()).hasMatch(),
                     qPrintable("not the format's message: " + e.Message()));
            return;
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QStringLiteral("std::exception: %1").arg(e.what())));
        }
        QVERIFY(loaded);
    }
};

PICBOARD_TEST_MAIN(FuzzSeedsTest)
#include "test_fuzz_seeds.moc"
