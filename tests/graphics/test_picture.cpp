// The picture holder and the format table: the reader chosen by a file's extension, what a
// failed load leaves, Assign, the open dialog's filter, and the picture block of the board
// file with its class-name lookup.
#include "base/Exception.h"
#include "graphics/TBitmap.h"
#include "graphics/TPicture.h"
#include "graphics/TPictureFormatTable.h"
#include "streams/TMemoryStream.h"
#include "support/FakeGraphic.h"
#include "support/FifoWatchdog.h"
#include "support/PictureBytes.h"
#include "support/RenderGraphic.h"
#include "support/TestMain.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>

using namespace fixtures;

namespace {

// The message expected when no reader is registered. The extension goes in exactly as the file
// name spells it, without its dot.
QString Unregistered(const QString& extension) {
    return QStringLiteral("拡張子 .%1 の画像形式は処理できません").arg(extension);
}

// Builds the start of a picture block as the board file has it: one length byte, the class name,
// then the data. "TBitmap" thus begins with the byte 7. The single length byte limits names to 255
// bytes.
QByteArray Block(const QByteArray& name, const QByteArray& data) {
    return char(name.size()) + name + data;
}

} // namespace

// The slots share one temporary folder, so a name used twice is overwritten by the later test. The
// name missing.bmp must stay unwritten by the others, as failedLoadLeavesHolder relies on its
// absence.
class PictureTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        // Some names contain a folder, such as my.pictures/photo.png, which has to exist before
        // the file can be opened.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            // Qt Test's checks return without a value and so can't be used in a function that
            // returns a string; a fixture that can't be written ends the run instead.
            qFatal("cannot write a fixture");
        }
        return path;
    }

    // Turns a load into a text to compare. A load that unexpectedly succeeds gives "(loaded)",
    // which matches no expected message and reads clearly in the failure report.
    static QString FailureOf(TPicture& picture, const QString& path) {
        try {
            picture.LoadFromFile(path);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("(loaded)");
    }

private slots:
    // The real table with every class replaced by a fake of the same name.
    void choosesClassByExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("JPG") << "photo.JPG"
                             << "TJPEGImage";
        QTest::newRow("Jpeg") << "photo.Jpeg"
                              << "TJPEGImage";
        QTest::newRow("jpg") << "photo.jpg"
                             << "TJPEGImage";
        QTest::newRow("tif") << "scan.tif"
                             << "TWICImage";
        QTest::newRow("tiff") << "scan.tiff"
                              << "TWICImage";
        QTest::newRow("two dots") << "archive.old.png"
                                  << "TPngImage";
        QTest::newRow("GIF") << "anim.GIF"
                             << "TGIFImage";
        QTest::newRow("bmp") << "a.bmp"
                             << "TBitmap";
        QTest::newRow("ico") << "a.ico"
                             << "TIcon";
        QTest::newRow("emf") << "a.emf"
                             << "TMetafile";
        QTest::newRow("wmf") << "a.WMF"
                             << "TMetafile";
        QTest::newRow("dot in a folder name") << "my.pictures/photo.png"
                                              << "TPngImage";
    }
    void choosesClassByExtension() {
        QFETCH(QString, name);
        QFETCH(QString, chosen);
        TPictureFormatTable& table = TPictureFormatTable::Instance();
        // A copy of the entries, because Clear empties the table they are read from. It is needed
        // again at the end to restore the shared table.
        const std::vector<TPictureFormatTable::Entry> real = table.Entries();
        // The table holds pointers to these classes. Adding to the end of a deque leaves its
        // earlier elements where they are, while a vector could move them and leave those pointers
        // dangling.
        std::deque<TGraphicClass> fakes;
        table.Clear();
        for (const auto& entry : real) {
            const QString className = entry.graphicClass->name;
            fakes.push_back({className, [className] {
                                 // Any bytes, so the class an extension selects shows without its
                                 // reader.
                                 return std::make_unique<FakeGraphic>(FakeGraphic::Options{
                                     .className = className,
                                     .content = FakeGraphic::Content::kAnyBytes,
                                     .size = {1, 1}});
                             }});
            table.RegisterFileFormat(entry.extension, entry.description, &fakes.back());
        }
        TPicture picture;
        const QString path = Write(name, "content");
        // The outcome is kept and compared only after the table is restored. A failing QCOMPARE
        // returns at once and would otherwise leave the fakes registered for later tests. A load
        // error is turned into text for the same reason.
        QString result;
        try {
            picture.LoadFromFile(path);
            result = picture.Graphic()->ClassName();
        } catch (const Exception& e) {
            result = e.Message();
        }
        // The fakes go out of scope with this function, so their entries have to be gone before it
        // returns. The real ones are added back in their old sequence.
        table.Clear();
        for (const auto& entry : real) {
            table.RegisterFileFormat(entry.extension, entry.description, entry.graphicClass);
        }
        QCOMPARE(result, chosen);
    }

    void refusesUnregisteredExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("jpe") << "picture.jpe"
                             << "jpe";
        // Lookup ignores case, but the message repeats the extension as written.
        QTest::newRow("case kept") << "picture.JPE"
                                   << "JPE";
        QTest::newRow("no extension") << "README"
                                      << "";
        // The dot belongs to the folder, so the file counts as having no extension. Searching the
        // whole path for the last dot would give "pictures/photo".
        QTest::newRow("dot before the last slash") << "my.pictures/photo"
                                                   << "";
        QTest::newRow("trailing dot") << "photo."
                                      << "";
        QTest::newRow("png.bak") << "photo.png.bak"
                                 << "bak";
    }
    void refusesUnregisteredExtension() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        TPicture picture;
        QCOMPARE(FailureOf(picture, Write(name, "content")), Unregistered(extension));
        QVERIFY(picture.Graphic() == nullptr);
    }

    // The content never picks the reader: PNG bytes named .bmp meet the bitmap reader.
    void pngNamedBmpIsRefusedByBitmapReader() {
        TPicture picture;
        const QString path = Write(QStringLiteral("picture.bmp"), Png(Solid(2, 2, qRgb(1, 2, 3))));
        // This is the bitmap reader's own message, not the one for an unregistered extension, so
        // the file did reach that reader.
        QCOMPARE(FailureOf(picture, path), QStringLiteral("ビットマップイメージが不正です"));
    }

    void loadsAndSignalsChange() {
        TPicture picture;
        int changes = 0;
        // Set before the load, so that one load can be seen to signal exactly once.
        picture.OnChange = [&] { ++changes; };
        picture.LoadFromFile(Write(QStringLiteral("wide.BMP"), Bmp24(Solid(5, 3, qRgb(9, 9, 9)))));
        QCOMPARE(changes, 1);
        QCOMPARE(picture.Graphic()->ClassName(), QStringLiteral("TBitmap"));
        QCOMPARE(picture.Width(), 5);
        QCOMPARE(picture.Height(), 3);
    }

    // The end of a name tells the test what to create: "/" a folder, "|" a FIFO. A "%1" in a
    // message stands for the full path, which is known only once the temporary folder exists.
    void failedLoadLeavesHolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: no file is written
        QTest::addColumn<QString>("message");
        QTest::newRow("unregistered") << "x.jpe" << QByteArray("x") << Unregistered("jpe");
        QTest::newRow("broken bitmap")
            << "x.bmp" << QByteArray("BMxx") << QStringLiteral("ビットマップイメージが不正です");
        QTest::newRow("missing file") << "missing.bmp" << QByteArray()
                                      << QStringLiteral("ファイル %1 は開けません。 "
                                                        "指定されたファイルが見つかりません。 ");
        QTest::newRow("a folder") << "folder.bmp/" << QByteArray()
                                  << QStringLiteral("ファイル %1 は開けません。 "
                                                    "アクセスが拒否されました。 ");
        // Refused at once, with no writer of the FIFO ever coming.
        QTest::newRow("a FIFO") << "pipe.bmp|" << QByteArray()
                                << QStringLiteral("ファイル %1 は開けません。 "
                                                  "アクセスが拒否されました。 ");
    }
    void failedLoadLeavesHolder() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        TPicture picture;
        // A good picture goes in first, so there is something that a failed load could lose.
        picture.LoadFromFile(Write(QStringLiteral("good.bmp"), Bmp24(Solid(4, 2, qRgb(1, 1, 1)))));
        const TGraphic* before = picture.Graphic();
        int changes = 0;
        // Counting starts after the good load, so the failed one has to leave the count at 0.
        picture.OnChange = [&] { ++changes; };
        QString path = dir_.filePath(name);
        std::unique_ptr<FifoWatchdog> fifo;
        if (name.endsWith(QLatin1Char('/'))) {
            path.chop(1);
            QDir().mkpath(path);
        } else if (name.endsWith(QLatin1Char('|'))) {
            // The marker is not part of the real name and is removed before the path is used.
            path.chop(1);
            fifo = std::make_unique<FifoWatchdog>(path);
            QVERIFY(fifo->Made());
        } else if (!bytes.isEmpty()) {
            Write(name, bytes);
        }
        // The path is filled in just for messages with a place for it, since arg() on a text
        // without one prints a warning.
        QCOMPARE(FailureOf(picture, path),
                 message.contains(QLatin1String("%1")) ? message.arg(path) : message);
        // Opening a FIFO for reading normally blocks until a writer opens it, so a load that
        // doesn't check the file type first would hang here.
        QVERIFY2(fifo == nullptr || !fifo->Fired(), "the load waited for a writer of the FIFO");
        // Compares the pointers: the holder must keep the very same object, not an equal one
        // loaded again.
        QCOMPARE(picture.Graphic(), before);
        QCOMPARE(picture.Width(), 4);
        QCOMPARE(changes, 0);
    }

    void assignMakesIndependentCopy() {
        TPicture source;
        source.LoadFromFile(Write(QStringLiteral("a.bmp"), Bmp24(Solid(3, 3, qRgb(255, 0, 0)))));
        TPicture copy;
        copy.Assign(source);
        QVERIFY(copy.Graphic() != source.Graphic());
        QCOMPARE(copy.Graphic()->ClassName(), QStringLiteral("TBitmap"));
        // The source gets another size and colour. If the copy shared its graphic, its width would
        // turn to 7 and its pixel to green.
        source.LoadFromFile(Write(QStringLiteral("b.bmp"), Bmp24(Solid(7, 1, qRgb(0, 255, 0)))));
        QCOMPARE(copy.Width(), 3);
        QCOMPARE(RenderGraphic(*copy.Graphic()).pixel(1, 1), qRgb(255, 0, 0));
    }

    void dialogFilterText() {
        // The filter is a chain of text|pattern pairs. The first pair joins the ten patterns with
        // semicolons and one pair per extension follows, so .jpg and .jpeg appear separately under
        // the same description. Adding or reordering formats changes this text.
        const QString expected =
            QStringLiteral("すべて (*.png;*.gif;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf)|"
                           "*.png;*.gif;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf|"
                           "Portable Network Graphics (*.png)|*.png|"
                           "GIF 画像 (*.gif)|*.gif|"
                           "JPEG イメージファイル (*.jpg)|*.jpg|"
                           "JPEG イメージファイル (*.jpeg)|*.jpeg|"
                           "ビットマップ (*.bmp)|*.bmp|"
                           "TIFF 画像 (*.tif)|*.tif|"
                           "TIFF 画像 (*.tiff)|*.tiff|"
                           "アイコン (*.ico)|*.ico|"
                           "エンハンスメタファイル (*.emf)|*.emf|"
                           "メタファイル (*.wmf)|*.wmf");
        QCOMPARE(TPictureFormatTable::Instance().GraphicFilter().toUtf8(), expected.toUtf8());
    }

    // A later registration wins; class names match exactly; one entry gets no "all" pair.
    void tableLookups() {
        const TGraphicClass first{QStringLiteral("TFirst"), nullptr};
        const TGraphicClass second{QStringLiteral("TSecond"), nullptr};
        // A table of its own, so the shared one stays untouched. The classes have no creating
        // function, which is fine as lookups return the class without making a graphic.
        TPictureFormatTable table;
        table.RegisterFileFormat(QStringLiteral("Abc"), QStringLiteral("A"), &first);
        QCOMPARE(table.GraphicFilter(), QStringLiteral("A (*.abc)|*.abc"));
        // The same extension in another case. The new entry goes behind the old one instead of
        // replacing it, so the extension now finds TSecond while TFirst can still be found by
        // class name.
        table.RegisterFileFormat(QStringLiteral("ABC"), QStringLiteral("B"), &second);
        QCOMPARE(table.Entries().back().extension, QStringLiteral("abc"));
        QCOMPARE(table.FindByExtension(QStringLiteral("aBc")), &second);
        QCOMPARE(table.FindByClassName(QStringLiteral("TFirst")), &first);
        QVERIFY(table.FindByClassName(QStringLiteral("tfirst")) == nullptr);
        // An empty extension finds nothing, in line with the refusal of files without one.
        QVERIFY(table.FindByExtension(QString()) == nullptr);
    }

    void dataBlockRoundTrip() {
        const QByteArray file = Bmp24(Solid(2, 3, qRgb(0, 0, 255)));
        TPicture picture;
        picture.LoadFromFile(Write(QStringLiteral("c.bmp"), file));
        TMemoryStream stream;
        picture.WriteDataBlock(stream);
        QCOMPARE(stream.Size(), picture.DataBlockSize());
        QByteArray count;
        // Behind the name comes the byte count of the file and then the file itself, so 1 + 7 + 4
        // = 12 bytes precede the bitmap. The comparison also requires the bitmap to be written
        // back byte for byte as it was read.
        Append32(count, quint32(file.size()));
        QCOMPARE(stream.Bytes(), Block("TBitmap", count + file));

        TPicture back;
        int changes = 0;
        back.OnChange = [&] { ++changes; };
        // GraphicOfDataBlock builds the graphic without a holder; the change is signalled when
        // SetGraphic puts it into one.
        back.SetGraphic(TPicture::GraphicOfDataBlock(stream.Bytes()));
        QCOMPARE(changes, 1);
        QCOMPARE(back.Graphic()->ClassName(), QStringLiteral("TBitmap"));
        QCOMPARE(RenderGraphic(*back.Graphic()), RenderGraphic(*picture.Graphic()));
    }

    void unknownClassGivesEmptyPicture_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("unknown") << QByteArray("TFooImage");
        QTest::newRow("upper case") << QByteArray("TBITMAP");
        QTest::newRow("lower case") << QByteArray("tbitmap");
        QTest::newRow("empty") << QByteArray();
    }
    void unknownClassGivesEmptyPicture() {
        QFETCH(QByteArray, name);
        TPicture picture;
        // Starts from a loaded picture, so that the width going from 2 to 0 shows the old graphic
        // was dropped.
        picture.LoadFromFile(Write(QStringLiteral("d.bmp"), Bmp24(Solid(2, 2, 0))));
        QByteArray count;
        Append32(count, 4);
        // The block is well formed, with a count of 4 for the four bytes of "data". An unknown
        // class is therefore no error but gives a null graphic, and setting that empties the
        // holder.
        picture.SetGraphic(TPicture::GraphicOfDataBlock(Block(name, count + "data")));
        QVERIFY(picture.Graphic() == nullptr);
        QCOMPARE(picture.Width(), 0);
    }

    void blockShorterThanItsName_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("empty") << QByteArray();
        // The length byte announces seven characters but five follow. The empty row lacks even the
        // length byte.
        QTest::newRow("name cut") << QByteArray("\x07TBitm");
    }
    void blockShorterThanItsName() {
        QFETCH(QByteArray, block);
        try {
            static_cast<void>(TPicture::GraphicOfDataBlock(block));
            // QFAIL returns from the test and throws nothing, so the catch below doesn't swallow
            // it.
            QFAIL("read");
        } catch (const EReadError& e) {
            QCOMPARE(e.Message(), QStringLiteral("ストリームからの読み取りエラー"));
        }
    }

    void emptyHolderWritesEmptyName() {
        TPicture picture;
        TMemoryStream stream;
        picture.WriteDataBlock(stream);
        // An empty holder writes a zero length byte and nothing after it, not even a byte count,
        // and DataBlockSize has to agree.
        QCOMPARE(stream.Bytes(), QByteArray(1, '\0'));
        QCOMPARE(picture.DataBlockSize(), 1);
    }
};

PICBOARD_TEST_MAIN(PictureTest)
#include "test_picture.moc"
