// Pictures dropped onto the board, delivered as Qt delivers a drop to the window: files and
// picture data placed as the new-item command places them, one report for what failed,
// everything else refused.
#include "base/TList.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TButton.h"
#include "form/TForm1.h"
#include "streams/TMemoryStream.h"
#include "support/CodecWriters.h"
#include "support/ModalWatcher.h"
#include "support/PictureBytes.h"
#include "support/TestMain.h"
#include "support/ToolFixtures.h"
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <memory>

namespace {

QImage Gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
        }
    }
    return image;
}

QByteArray GifBytes(int width, int height) {
    CodecWriters::GifContent gif;
    gif.screenWidth = width;
    gif.screenHeight = height;
    gif.frame = QRect(0, 0, width, height);
    gif.palette = {qRgb(0, 0, 0), qRgb(255, 0, 0)};
    gif.indices = QVector<uchar>(width * height, 1);
    return CodecWriters::Gif(gif);
}

QByteArray TiffBytes(int width, int height) {
    fixtures::Tiff tiff;
    tiff.width = quint32(width);
    tiff.height = quint32(height);
    tiff.pixels = QByteArray(width * height * 3, char(0x40));
    return fixtures::TiffFile(tiff);
}

// Whether the board file stores an item's picture as exactly these file bytes (after its
// class name, and for some classes a length).
bool StoresBytes(const TImage& item, const QByteArray& bytes) {
    TMemoryStream stream;
    item.Picture().Graphic()->WriteData(stream);
    const QByteArray stored = stream.Bytes();
    return stored.endsWith(bytes) && stored.size() - bytes.size() <= 4;
}

// The pixels of the PNG a converted picture keeps, as the board file stores it.
QImage StoredPixels(const TImage& item) {
    TMemoryStream stream;
    item.Picture().Graphic()->WriteData(stream);
    return QImage::fromData(stream.Bytes(), "PNG");
}

// Whether an item shows a converted picture as the format's own decoder decodes it.
bool MatchesReference(const TImage& item, const ToolFixtures::Made& made) {
    const QImage pixels = StoredPixels(item);
    if (item.Picture().Graphic()->ClassName() != QLatin1String("TPngImage") ||
        pixels.hasAlphaChannel() != made.alpha) {
        return false;
    }
    return made.vector ? ToolFixtures::DifferingShare(pixels, made.reference) <= 0.02
                       : ToolFixtures::MaxDifference(pixels, made.reference) <= 2;
}

// The fixture kinds of a drop of every converted format: WebP, AVIF, HEIC, a HEIC file
// named .heif, and SVG.
const QStringList& ConvertedKinds() {
    static const QStringList kinds{QStringLiteral("webp lossy alpha"), QStringLiteral("avif alpha"),
                                   QStringLiteral("heic"), QStringLiteral("heic alpha"),
                                   QStringLiteral("svg")};
    return kinds;
}

QStringList MissingTools(const QStringList& kinds) {
    QStringList missing;
    for (const QString& kind : kinds) {
        for (const QString& tool : ToolFixtures::MissingTools(kind)) {
            if (!missing.contains(tool)) {
                missing << tool;
            }
        }
    }
    return missing;
}

} // namespace

class DropTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        TForm1* self = nullptr;
        form_ = std::make_unique<TForm1>(self);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        form_.reset();
        dir_.reset();
    }

    // Files become items in the order given, the first at the drop point, each further one
    // 16 pixels right and down, in front, self-sizing and transparent, and the next dialog
    // opens in the last file's folder.
    void filesPlacedAtDropPoint() {
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("a")));
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("b")));
        const QByteArray png = fixtures::Png(Gradient(30, 20));
        const QByteArray bmp = fixtures::Bmp24(Gradient(12, 40));
        const QString first = Write(QStringLiteral("a/first.png"), png);
        const QString second = Write(QStringLiteral("b/second.bmp"), bmp);
        const QString third = Write(QStringLiteral("b/third.png"), png);
        TImage* existing = PlaceThroughDrop({first}, QPoint(100, 100)).value(0);
        QVERIFY(existing != nullptr);

        const QList<TImage*> placed = PlaceThroughDrop({second, third, first}, QPoint(30, 40));
        QCOMPARE(placed.size(), 3);
        QCOMPARE(placed[0]->geometry(), QRect(30, 40, 12, 40));
        QCOMPARE(placed[1]->geometry(), QRect(46, 56, 30, 20));
        QCOMPARE(placed[2]->geometry(), QRect(62, 72, 30, 20));
        QCOMPARE(Panel()->children().last(), placed[2]);
        for (TImage* item : placed) {
            QVERIFY(item->AutoSize());
            QVERIFY(item->Transparent());
            QCOMPARE(item->parentWidget(), Panel());
        }
        QCOMPARE(placed[0]->Picture().Graphic()->ClassName(), QStringLiteral("TBitmap"));
        QVERIFY(StoresBytes(*placed[1], png));
        QCOMPARE(form_->PictDir(), QDir(dir_->path()).filePath(QStringLiteral("a")));
        // Dropped again on an item: the board takes it all the same.
        QCOMPARE(PlaceThroughDrop({second}, QPoint(105, 105)).size(), 1);
        QCOMPARE(form_->ImageDataList()->Count(), 5);
    }

    // Picture data without a file is checked by the reader of its type and kept as those
    // bytes, under that type's picture class.
    void pictureData_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("className");
        QTest::newRow("png") << "image/png" << fixtures::Png(Gradient(21, 13)) << "TPngImage";
        QTest::newRow("jpeg") << "image/jpeg" << CodecWriters::Jpeg(Gradient(21, 13))
                              << "TJPEGImage";
        QTest::newRow("gif") << "image/gif" << GifBytes(21, 13) << "TGIFImage";
        QTest::newRow("bmp") << "image/bmp" << fixtures::Bmp24(Gradient(21, 13)) << "TBitmap";
        QTest::newRow("tiff") << "image/tiff" << TiffBytes(21, 13) << "TWICImage";
    }
    void pictureData() {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, className);
        auto data = std::make_unique<QMimeData>();
        data->setData(type, bytes);
        data->setText(QStringLiteral("a caption the board does not use"));
        QVERIFY(Drop(std::move(data), QPoint(7, 9)));
        QTRY_COMPARE(form_->ImageDataList()->Count(), 1);
        TImage* item = (*form_->ImageDataList())[0];
        QCOMPARE(item->geometry(), QRect(7, 9, 21, 13));
        QCOMPARE(item->Picture().Graphic()->ClassName(), className);
        QVERIFY(StoresBytes(*item, bytes));
        QVERIFY(form_->PictDir().isEmpty());
    }

    // One report for the whole drop names every file that failed with its format's message;
    // every readable file is placed, one step apart, and no item is left for a failed one.
    void failuresReportedOnce() {
        const QString good = Write(QStringLiteral("good.png"), fixtures::Png(Gradient(10, 10)));
        QByteArray damaged = fixtures::Png(Gradient(10, 10));
        damaged.truncate(40);
        const QString broken = Write(QStringLiteral("broken.png"), damaged);
        const QString missing = QDir(dir_->path()).filePath(QStringLiteral("missing.jpg"));
        const QString text = Write(QStringLiteral("notes.txt"), "text");
        const QString alsoGood = Write(QStringLiteral("also.bmp"), fixtures::Bmp24(Gradient(4, 4)));
        QString report;
        ModalWatcher::AcceptNextMessageBox(nullptr, &report);
        const QList<TImage*> placed =
            PlaceThroughDrop({broken, good, missing, text, alsoGood}, QPoint(5, 5));
        QTRY_VERIFY(!report.isEmpty());
        QCOMPARE(placed.size(), 2);
        QCOMPARE(placed[0]->geometry(), QRect(5, 5, 10, 10));
        QCOMPARE(placed[1]->geometry(), QRect(21, 21, 4, 4));
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(broken + QStringLiteral(": ")), qPrintable(report));
        QVERIFY2(lines[1].startsWith(missing + QStringLiteral(": ")), qPrintable(report));
        QVERIFY2(lines[1].contains(QStringLiteral("開けません")), qPrintable(report));
        QVERIFY2(lines[2].contains(QStringLiteral("拡張子 .txt の画像形式は処理できません")),
                 qPrintable(report));
        QCOMPARE(form_->ImageDataList()->Count(), 2);
    }

    // A drop of WebP, AVIF, HEIC, HEIF and SVG files, among a PNG, places them in order one
    // step apart as PNG pictures of the decoders' pixels; saved and loaded again, the board
    // holds them as TPngImage records at their places with the same pixels.
    void convertedFormatsDroppedTogether() {
        const QStringList missing = MissingTools(ConvertedKinds());
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("not installed (scripts/deps.sh installs them): " +
                             missing.join(QLatin1Char(' '))));
        }
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("work")));
        const QString start = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QDir(dir_->path()).filePath(QStringLiteral("work"))));
        TForm1* self = nullptr;
        form_ = std::make_unique<TForm1>(self);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QDir::setCurrent(start);

        std::vector<ToolFixtures::Made> made;
        QStringList files;
        for (int i = 0; i < ConvertedKinds().size(); ++i) {
            made.push_back(ToolFixtures::Make(ConvertedKinds()[i], dir_->path(),
                                              QStringLiteral("p%1").arg(i)));
            if (ConvertedKinds()[i] == QLatin1String("heic alpha")) {
                const QString heif = QString(made.back().file).replace(".heic", ".HEIF");
                QVERIFY(QFile::rename(made.back().file, heif));
                made.back().file = heif;
            }
            files << made.back().file;
        }
        files.insert(2, Write(QStringLiteral("between.png"), fixtures::Png(Gradient(8, 6))));
        const QList<TImage*> placed = PlaceThroughDrop(files, QPoint(40, 20));
        QCOMPARE(placed.size(), 6);
        for (int i = 0; i < placed.size(); ++i) {
            QCOMPARE(placed[i]->pos(), QPoint(40 + 16 * i, 20 + 16 * i));
            QCOMPARE(placed[i]->Picture().Graphic()->ClassName(), QStringLiteral("TPngImage"));
        }
        QList<TImage*> converted = placed;
        converted.removeAt(2);
        for (size_t i = 0; i < made.size(); ++i) {
            QCOMPARE(converted[qsizetype(i)]->size(), made[i].reference.size());
            QVERIFY2(MatchesReference(*converted[qsizetype(i)], made[i]), qPrintable(made[i].file));
        }

        form_->Button1Click(form_->Button1);
        QVERIFY(QFile::exists(QDir(dir_->path()).filePath(QStringLiteral("ATest.dat"))));
        QVERIFY(QDir::setCurrent(QDir(dir_->path()).filePath(QStringLiteral("work"))));
        form_ = std::make_unique<TForm1>(self);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QDir::setCurrent(start);
        form_->Button2Click(form_->Button2);
        const TList<TImage>& loaded = *form_->ImageDataList();
        QCOMPARE(loaded.Count(), 6);
        for (int i = 0, m = 0; i < loaded.Count(); ++i) {
            QCOMPARE(loaded[i]->pos(), QPoint(40 + 16 * i, 20 + 16 * i));
            QCOMPARE(loaded[i]->Picture().Graphic()->ClassName(), QStringLiteral("TPngImage"));
            if (i != 2) {
                QVERIFY2(MatchesReference(*loaded[i], made[size_t(m)]),
                         qPrintable(made[size_t(m)].file));
                ++m;
            }
        }
    }

    // Picture data as a browser offers it: its remote address (not taken), its HTML and the
    // picture's bytes under its type; WebP above all, and the other converted types too.
    void convertedDataAsABrowserOffers_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind");
        QTest::newRow("webp") << "image/webp"
                              << "webp lossy";
        QTest::newRow("avif") << "image/avif"
                              << "avif opaque";
        QTest::newRow("heic") << "image/heic"
                              << "heic alpha";
        QTest::newRow("heif") << "image/heif"
                              << "heic";
        QTest::newRow("svg") << "image/svg+xml"
                             << "svg";
    }
    void convertedDataAsABrowserOffers() {
        QFETCH(QString, type);
        QFETCH(QString, kind);
        const QStringList missing = ToolFixtures::MissingTools(kind);
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("not installed: " + missing.join(QLatin1Char(' '))));
        }
        const ToolFixtures::Made made = ToolFixtures::Make(kind, dir_->path(), QStringLiteral("d"));
        QFile file(made.file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl(QStringLiteral("https://example.org/picture"))});
        data->setHtml(QStringLiteral("<img src=\"https://example.org/picture\">"));
        data->setData(type, file.readAll());
        QVERIFY(Drop(std::move(data), QPoint(11, 13)));
        QTRY_COMPARE(form_->ImageDataList()->Count(), 1);
        TImage* item = (*form_->ImageDataList())[0];
        QCOMPARE(item->geometry(), QRect(QPoint(11, 13), made.reference.size()));
        QVERIFY(MatchesReference(*item, made));
        QVERIFY(form_->PictDir().isEmpty());
    }

    // A damaged picture of a converted format is named in the drop's one report with its
    // library's message, and nothing is placed for it.
    void damagedConvertedFormatReported() {
        const QStringList missing = MissingTools({QStringLiteral("webp lossy")});
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("not installed: " + missing.join(QLatin1Char(' '))));
        }
        const ToolFixtures::Made made =
            ToolFixtures::Make(QStringLiteral("webp lossy"), dir_->path(), QStringLiteral("w"));
        QFile file(made.file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString broken = Write(QStringLiteral("broken.webp"), file.read(50));
        const QString svg = Write(QStringLiteral("broken.svg"), "<svg><g></svg>");
        QString report;
        ModalWatcher::AcceptNextMessageBox(nullptr, &report);
        const QList<TImage*> placed = PlaceThroughDrop({broken, made.file, svg}, QPoint(5, 5));
        QTRY_VERIFY(!report.isEmpty());
        QCOMPARE(placed.size(), 1);
        QCOMPARE(placed[0]->pos(), QPoint(5, 5));
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(broken + QStringLiteral(": WebP 画像が不正です (")),
                 qPrintable(report));
        QVERIFY2(lines[1].startsWith(svg + QStringLiteral(": SVG 画像が不正です (")),
                 qPrintable(report));
        QCOMPARE(form_->ImageDataList()->Count(), 1);
    }

    // Text, remote addresses, unknown types and drops outside the board are refused while
    // they are dragged, and dropping them changes nothing.
    void otherDataRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("onBoard");
        QTest::newRow("text") << "text" << true;
        QTest::newRow("remote url") << "remote" << true;
        QTest::newRow("unknown type") << "unknown" << true;
        QTest::newRow("picture over a button") << "png" << false;
    }
    void otherDataRefused() {
        QFETCH(QString, kind);
        QFETCH(bool, onBoard);
        auto data = std::make_unique<QMimeData>();
        if (kind == QLatin1String("text")) {
            data->setText(QStringLiteral("/etc/hostname"));
        } else if (kind == QLatin1String("remote")) {
            data->setUrls({QUrl(QStringLiteral("https://example.org/cat.png"))});
        } else if (kind == QLatin1String("unknown")) {
            data->setData(QStringLiteral("image/x-unknown"), fixtures::Png(Gradient(5, 5)));
        } else {
            data->setData(QStringLiteral("image/png"), fixtures::Png(Gradient(5, 5)));
        }
        const QPoint inWindow = onBoard ? Panel()->mapTo(form_.get(), QPoint(20, 20))
                                        : form_->Button1->geometry().center();
        QVERIFY(!DropInWindow(std::move(data), inWindow));
        QTest::qWait(20);
        QCOMPARE(form_->ImageDataList()->Count(), 0);
    }

    // A drop in the middle of an item drag places its picture and leaves the drag going.
    void dropDuringDrag() {
        const QString file = Write(QStringLiteral("p.png"), fixtures::Png(Gradient(10, 10)));
        TImage* dragged = PlaceThroughDrop({file}, QPoint(50, 50)).value(0);
        QVERIFY(dragged != nullptr);
        const QPoint inWindow = dragged->mapTo(form_.get(), QPoint(2, 2));
        QTest::mousePress(form_->windowHandle(), Qt::LeftButton, {}, inWindow);
        QVERIFY(form_->DragFlag());
        QCOMPARE(PlaceThroughDrop({file}, QPoint(120, 10)).size(), 1);
        QVERIFY(form_->DragFlag());
        QCOMPARE(form_->ImageItemUnderMouse(), dragged);
        QTest::mouseMove(form_->windowHandle(), inWindow + QPoint(10, 5));
        QTRY_COMPARE(dragged->pos(), QPoint(60, 55));
        QTest::mouseRelease(form_->windowHandle(), Qt::LeftButton, {}, inWindow + QPoint(10, 5));
        QVERIFY(!form_->DragFlag());
    }

    // A drop whose placement runs inside a save's or a load's message handling is placed as
    // a menu command run there would be: the save writes the items it counted at its start,
    // the load keeps it among the items read so far and puts them all on the board.
    void dropDuringSaveAndLoad() {
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("work")));
        const QString start = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QDir(dir_->path()).filePath(QStringLiteral("work"))));
        TForm1* self = nullptr;
        form_ = std::make_unique<TForm1>(self);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QDir::setCurrent(start);
        const QString file = Write(QStringLiteral("p.png"), fixtures::Png(Gradient(10, 10)));
        QCOMPARE(PlaceThroughDrop({file, file}, QPoint(0, 0)).size(), 2);
        QVERIFY(Drop(UrlsOf({file}), QPoint(50, 0)));
        form_->Button1Click(form_->Button1);
        QCOMPARE(form_->ImageDataList()->Count(), 3);

        QVERIFY(Drop(UrlsOf({file}), QPoint(90, 0)));
        form_->Button2Click(form_->Button2);
        const TList<TImage>& list = *form_->ImageDataList();
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list[1]->pos(), QPoint(90, 0));
        for (int i = 0; i < list.Count(); ++i) {
            QCOMPARE(list[i]->parentWidget(), Panel());
        }
    }

private:
    TPanel* Panel() const { return form_->Panel1; }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(dir_->path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    // Drags data over a board point and drops it there, as the window system delivers a
    // drop to the window; whether the board took the drop.
    bool Drop(std::unique_ptr<QMimeData> data, QPoint onBoard) {
        return DropInWindow(std::move(data), Panel()->mapTo(form_.get(), onBoard));
    }
    bool DropInWindow(std::unique_ptr<QMimeData> data, QPoint inWindow) {
        QWindow* window = form_->windowHandle();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(inWindow, actions, data.get(), Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(inWindow, actions, data.get(), Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        const bool wanted =
            enter.isAccepted() && move.isAccepted() && move.dropAction() == Qt::CopyAction;
        QDropEvent drop(inWindow, actions, data.get(), Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        if (!wanted) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(window, &leave);
        }
        return wanted && drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }

    static std::unique_ptr<QMimeData> UrlsOf(const QStringList& files) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& file : files) {
            urls << QUrl::fromLocalFile(file);
        }
        data->setUrls(urls);
        return data;
    }

    // Drops local files at a board point and returns the items the drop placed.
    QList<TImage*> PlaceThroughDrop(const QStringList& files, QPoint onBoard) {
        const int before = form_->ImageDataList()->Count();
        if (!Drop(UrlsOf(files), onBoard)) {
            return {};
        }
        // Placed once the drop has ended, from the event loop.
        QCoreApplication::processEvents();
        QList<TImage*> placed;
        const TList<TImage>& list = *form_->ImageDataList();
        for (int i = before; i < list.Count(); ++i) {
            placed << list[i];
        }
        return placed;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TForm1> form_;
};

PICBOARD_TEST_MAIN(DropTest)
#include "test_drop.moc"
