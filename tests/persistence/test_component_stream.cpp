// One picture item as one record of the binary component stream: the bytes written, and
// reading records back, damaged ones included.
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include "support/FakeGraphic.h"
#include "support/ReadRecord.h"
#include "support/RecordBytes.h"
#include "support/TestMain.h"
#include <QTest>
#include <limits>

using namespace RecordBytes;

namespace {

// A 1 x 1 GIF of 43 bytes.
const QByteArray kGif = QByteArray::fromHex("474946383961010001008000000000"
                                            "00ffffff21f90401000000002c000000"
                                            "000100010000020244010"
                                            "03b");

// Starting from an empty stream makes the returned bytes exactly one record, so tests can compare
// them whole and use their size as the expected end position.
QByteArray WriteRecord(const TImage& item) {
    TMemoryStream stream;
    ComponentStream::WriteComponent(stream, item);
    return stream.Bytes();
}

// The data is decoded before the item takes ownership. If ReadData throws, the item keeps the
// picture it had.
void GivePicture(TImage& item, const QString& className, const QByteArray& data) {
    auto graphic = std::make_unique<FakeGraphic>(className);
    graphic->ReadData(data);
    item.Picture().SetGraphic(std::move(graphic));
}

// An item as the new-item command makes it: transparent, self-sizing, with handlers.
void MakePictureItem(TImage& item, const QString& className, const QByteArray& data) {
    // Both flags differ from a fresh item's, so they show up in the record. AutoSize is on before
    // the picture arrives, and the item then takes the picture's size: 1 x 1 for kGif.
    item.SetTransparent(true);
    item.SetAutoSize(true);
    // The handlers are assigned so that writing can be checked against them: the expected bytes in
    // testVectorByteForByte hold no OnMouse property.
    item.OnMouseDown = [](QObject*, TMouseButton, TShiftState, int, int) {};
    item.OnMouseMove = [](QObject*, TShiftState, int, int) {};
    item.OnMouseUp = [](QObject*, TMouseButton, TShiftState, int, int) {};
    GivePicture(item, className, data);
}

// Returns the message of the EReadError that reading raises, or an empty string when the record
// reads whole. Another kind of exception is not caught here and so fails the test, which means
// damaged input has to end in EReadError.
QString ReadFailure(const QByteArray& bytes) {
    TMemoryStream stream(bytes);
    TImage item;
    try {
        ReadRecord(stream, item);
    } catch (const EReadError& e) {
        return e.Message();
    }
    return QString();
}

// Builds the record by hand rather than through the writer, so the reading tests don't depend on
// it. The positions take the four-byte form even for small values such as 10; the damaged rows
// rely on that when they cut inside a position.
QByteArray PictureRecord(int left, int top, const QByteArray& data) {
    return Header() + Name("Left") + Int32(left) + Name("Top") + Int32(top) + Name("AutoSize") +
           True() + Name("Picture.Data") + Binary(PictureBlock("TTestPicture", data)) +
           Name("Transparent") + True() + Ends();
}

// The text says "error while reading TImage.%1 : %2". %1 is the property path as the record spells
// it and %2 the underlying cause. It fits unnamed items only, since a named one is reported under
// its own name.
const char* const kWrapped = "TImage.%1 の読み取り中のエラー : %2";

} // namespace

// Each slot builds its own items and streams, so the tests can run alone or in any order. What
// they share is the picture classes registered in initTestCase. A slot whose name ends in _data
// supplies the rows for the slot of the same name without the suffix.
class ComponentStreamTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots. The reader finds picture classes by their
    // stored name, and a name it doesn't know gives an item without a picture, so the round trips
    // below need both registrations.
    void initTestCase() {
        FakeGraphic::Register({.className = QStringLiteral("TGIFImage")});
        FakeGraphic::Register({.className = QStringLiteral("TTestPicture")});
    }

    void testVectorByteForByte() {
        // Checks the hex literal itself first: the block length in the expected record, 0x35 = 53,
        // is the 10 bytes of the length-prefixed class name plus these 43.
        QCOMPARE(kGif.size(), 43);
        TImage item;
        MakePictureItem(item, QStringLiteral("TGIFImage"), kGif);
        // 40000 is above 32767 and needs the four-byte form, tag 04 with 40 9c 00 00 (0x9C40, low
        // byte first). The -300 below fits two bytes: tag 03 with d4 fe (0xFED4).
        item.SetLeft(40000);
        item.SetTop(-300);
        // Names carry a length byte in front, and a true boolean is the single byte 09. The
        // literal "\x08" stands apart from "AutoSize" because a hex escape takes in every hex
        // digit after it, and the A would become part of the number. The two closing zeros end the
        // property list and the child list.
        const QByteArray expected =
            QByteArray("TPF0") + "\x06TImage" + '\0' + "\x04Left" +
            QByteArray::fromHex("04409c0000") + "\x03Top" + QByteArray::fromHex("03d4fe") +
            "\x05Width" + QByteArray::fromHex("0201") + "\x06Height" + QByteArray::fromHex("0201") +
            "\x08"
            "AutoSize" +
            "\x09" + "\x0CPicture.Data" + QByteArray::fromHex("0a35000000") + "\x09TGIFImage" +
            kGif + "\x0BTransparent" + "\x09" + QByteArray(2, '\0');
        QCOMPARE(expected.size(), 142);
        QCOMPARE(WriteRecord(item).toHex(' '), expected.toHex(' '));
    }

    void testVectorReadsBack() {
        TImage source;
        MakePictureItem(source, QStringLiteral("TGIFImage"), kGif);
        source.SetLeft(40000);
        source.SetTop(-300);
        TMemoryStream stream(WriteRecord(source));
        TImage item;
        ReadRecord(stream, item);
        // The reader has to consume both closing zeros and nothing more, or a following record
        // would start at the wrong byte.
        QCOMPARE(stream.Position(), 142);
        QCOMPARE(item.geometry(), QRect(40000, -300, 1, 1));
        QVERIFY(item.AutoSize());
        QVERIFY(item.Transparent());
        auto* graphic = dynamic_cast<FakeGraphic*>(item.Picture().Graphic());
        QVERIFY(graphic != nullptr);
        QCOMPARE(graphic->ClassName(), QStringLiteral("TGIFImage"));
        // The picture gets only the bytes after the class name in the block, so the name and its
        // length byte must not turn up in the data.
        QCOMPARE(graphic->Data(), kGif);
    }

    // The rows sit on both sides of each width limit. One byte (tag 02) holds -128 to 127 and two
    // bytes (tag 03) hold -32768 to 32767; beyond that the value takes four (tag 04). For example,
    // 128 as one byte would read back as -128, so it is written 80 00.
    void integerWidths_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("-129") << -129 << QByteArray::fromHex("037fff");
        QTest::newRow("-128") << -128 << QByteArray::fromHex("0280");
        QTest::newRow("127") << 127 << QByteArray::fromHex("027f");
        QTest::newRow("128") << 128 << QByteArray::fromHex("038000");
        QTest::newRow("-32769") << -32769 << QByteArray::fromHex("04ff7fffff");
        QTest::newRow("32767") << 32767 << QByteArray::fromHex("03ff7f");
        QTest::newRow("32768") << 32768 << QByteArray::fromHex("0400800000");
    }
    // Position values in the smallest integer form, negative ones included, and back.
    void integerWidths() {
        QFETCH(int, value);
        QFETCH(QByteArray, encoded);
        TImage item;
        item.SetLeft(value);
        // Top takes the negated value, which tests the opposite limit too: in the -128 row, Left
        // fits one byte while Top is 128 and needs two.
        item.SetTop(-value);
        const QByteArray record = WriteRecord(item);
        QVERIFY2(record.contains("\x04Left" + encoded), record.toHex(' ').constData());
        TMemoryStream stream(record);
        TImage read;
        ReadRecord(stream, read);
        QCOMPARE(read.Left(), value);
        QCOMPARE(read.Top(), -value);
        QCOMPARE(stream.Position(), record.size());
    }

    // A stored position anywhere in the integer range reads without overflow and is kept
    // exactly: written back, the record is the same bytes. Qt's geometry holds it clamped,
    // far off the board either way.
    void extremePositionsKept_data() {
        // At the largest left, adding the width of 105 would overflow an int, so the edges can't
        // be worked out from the stored value directly.
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        const int max = std::numeric_limits<int>::max();
        const int min = std::numeric_limits<int>::min();
        QTest::newRow("largest") << max << max;
        QTest::newRow("smallest") << min << min;
        QTest::newRow("mixed") << max - 4 << min + 1;
        // The nearest values the clamp changes, where an off-by-one in its comparison would show.
        QTest::newRow("just beyond the clamp") << TImage::kFarAway + 1 << -TImage::kFarAway - 1;
    }
    void extremePositionsKept() {
        QFETCH(int, left);
        QFETCH(int, top);
        // Writes the four-byte form whatever the value. The writer picks the smallest form, so the
        // comparison with the written-back record holds only for rows outside the 16-bit range.
        const auto int32 = [](int value) {
            return QByteArray(1, '\x04') + QByteArray(reinterpret_cast<const char*>(&value), 4);
        };
        // Width and Height are the 105 of a fresh item and stand in the writer's order. The writer
        // puts them out in any case, so leaving them off would break the byte comparison below.
        const QByteArray record = Header() + Name("Left") + int32(left) + Name("Top") + int32(top) +
                                  Name("Width") + Int8(105) + Name("Height") + Int8(105) + Ends();
        TImage item;
        TMemoryStream stream(record);
        ReadRecord(stream, item);
        QCOMPARE(stream.Position(), record.size());
        QCOMPARE(item.Left(), left);
        QCOMPARE(item.Top(), top);
        // Left and Top give the stored numbers while pos() gives Qt's clamped ones. The sign picks
        // the side, which works because no row uses zero.
        QCOMPARE(item.pos(), QPoint(left > 0 ? TImage::kFarAway : -TImage::kFarAway,
                                    top > 0 ? TImage::kFarAway : -TImage::kFarAway));
        QCOMPARE(WriteRecord(item).toHex(' '), record.toHex(' '));
        // Changing one coordinate keeps the other exact; a move through Qt wins.
        item.SetTop(7);
        // Were Left derived from the geometry again when Top changes, it would come back as the
        // clamped value here.
        QCOMPARE(item.Left(), left);
        // The x differs from the clamped one Qt holds, so the exact stored Left no longer applies
        // and has to give way to 3.
        item.move(3, item.y());
        QCOMPARE(item.Left(), 3);
        QCOMPARE(item.Top(), 7);
    }

    void widestSideIsClamped() {
        TImage far;
        far.SetLeft(TImage::kFarAway);
        // With the item already at kFarAway, an unclamped width would push the right edge past the
        // int range.
        far.SetWidth(std::numeric_limits<int>::max());
        QCOMPARE(far.Width(), QWIDGETSIZE_MAX);
    }

    // A fresh control writes only its position and size.
    void defaultsAreNotWritten() {
        // Left and Top are written even though they are zero, whereas AutoSize, Transparent and
        // the empty picture leave no trace.
        TImage item;
        const QByteArray expected = Header() + Name("Left") + Int8(0) + Name("Top") + Int8(0) +
                                    Name("Width") + Int8(105) + Name("Height") + Int8(105) + Ends();
        QCOMPARE(WriteRecord(item).toHex(' '), expected.toHex(' '));
    }

    void damagedRecords_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The first text means "stream read error" and is expected where bytes run out; the second
        // means "invalid stream format" and is for bytes that are there but can't start or
        // continue a record. Failures while a property's value is read are wrapped with its path;
        // those outside a value come bare.
        const QString readError = QStringLiteral("ストリームからの読み取りエラー");
        const QString invalid = QStringLiteral("ストリーム形式が無効です");
        const QString wrapped = QString::fromUtf8(kWrapped);
        const QByteArray whole = PictureRecord(10, 20, FakeGraphic::DataOfSize(3, 4));
        QTest::newRow("empty") << QByteArray() << readError;
        QTest::newRow("inside signature") << QByteArray("TPF") << readError;
        // The explicit size of 11 covers the four signature bytes, the length byte and the six
        // letters. Four bytes are present but differ, hence the format error rather than the read
        // error of a short signature.
        QTest::newRow("other signature") << QByteArray("TPF1\x06TImage", 11) << invalid;
        QTest::newRow("inside class name") << QByteArray("TPF0\x06TIm") << readError;
        // The cut leaves "Le" of a four-letter name. No property is known yet, so the message has
        // no path.
        QTest::newRow("inside property name") << whole.left(whole.indexOf("Left") + 2) << readError;
        // Six bytes from the start of the name keep "Left", the type tag and one of the four value
        // bytes. The name is complete by then, so the error is wrapped with it.
        QTest::newRow("inside position")
            << whole.left(whole.indexOf("Left") + 6) << wrapped.arg("Left", readError);
        QTest::newRow("inside picture block") << whole.left(whole.indexOf("TTestPicture") + 4)
                                              << wrapped.arg("Picture.Data", readError);
        // Drops both closing zeros, where the next row drops only the last one. Each list needs
        // its own end, even when it is empty.
        QTest::newRow("no property end") << whole.left(whole.size() - 2) << readError;
        QTest::newRow("no child end") << whole.left(whole.size() - 1) << readError;
        QTest::newRow("unknown property")
            << Header() + Name("Foo") + Int8(1) + Ends()
            << wrapped.arg("Foo", QStringLiteral("プロパティ Foo は存在しません"));
        // Margins exists but Middle doesn't; the whole dotted path is reported, not just the part
        // that failed.
        QTest::newRow("unknown member")
            << Header() + Name("Margins.Middle") + Int8(1) + Ends()
            << wrapped.arg("Margins.Middle",
                           QStringLiteral("プロパティ Margins.Middle は存在しません"));
        // Values aren't converted between kinds: the text "10" is refused for an integer, just as
        // the integer 1 is for a boolean in the next row.
        QTest::newRow("string for integer")
            << Header() + Name("Left") + String("10") + Ends()
            << wrapped.arg("Left", QStringLiteral("プロパティ値が無効です"));
        QTest::newRow("integer for boolean")
            << Header() + Name("AutoSize") + Int8(1) + Ends()
            << wrapped.arg("AutoSize", QStringLiteral("プロパティ値が無効です"));
        QTest::newRow("integer for picture data")
            << Header() + Name("Picture.Data") + Int8(1) + Ends()
            << wrapped.arg("Picture.Data", QStringLiteral("プロパティ値が無効です"));
        QTest::newRow("value for the picture object")
            << Header() + Name("Picture") + Int8(1) + Ends()
            << wrapped.arg("Picture", QStringLiteral("プロパティ値が無効です"));
        QTest::newRow("unknown enumeration name")
            << Header() + Name("Align") + Ident("alMiddle") + Ends()
            << wrapped.arg("Align", QStringLiteral("プロパティ値が無効です"));
        // A handler's name is refused, while the nil value 0D is accepted; see the unset handler
        // row in acceptedRecords_data.
        QTest::newRow("a handler by name")
            << Header() + Name("OnMouseDown") + Ident("Panel1MouseDown") + Ends()
            << wrapped.arg("OnMouseDown", QStringLiteral("プロパティ値が無効です"));
        QTest::newRow("unknown value type")
            << Header() + Name("Left") + QByteArray("\x40", 1) + Ends()
            << wrapped.arg("Left", QStringLiteral("プロパティ値が無効です"));
        // Left has no members to descend into. In the next row PopupMenu could have them, but a
        // fresh item's reference is empty; both give the same "invalid property path" text.
        QTest::newRow("path through an integer")
            << Header() + Name("Left.Value") + Int8(1) + Ends()
            << wrapped.arg("Left.Value", QStringLiteral("プロパティのパスが無効です"));
        QTest::newRow("path through an empty reference")
            << Header() + Name("PopupMenu.Items") + Int8(1) + Ends()
            << wrapped.arg("PopupMenu.Items", QStringLiteral("プロパティのパスが無効です"));
        // The length is 0x7FFFFFFF, about 2 GB, with three bytes behind it. It has to end as a
        // read error, so a failed allocation of that size would not pass.
        QTest::newRow("binary longer than the rest")
            << Header() + Name("Picture.Data") + QByteArray::fromHex("0affffff7f") + "abc"
            << wrapped.arg("Picture.Data", readError);
        // Read as a signed number, ffffffff is -1, which a check against the remaining bytes alone
        // would let through.
        QTest::newRow("negative binary length")
            << Header() + Name("Picture.Data") + QByteArray::fromHex("0affffffff") + Ends()
            << wrapped.arg("Picture.Data", readError);
        QTest::newRow("long string longer than the rest")
            << Header() + Name("Hint") + QByteArray::fromHex("0cffffff7f") + Ends()
            << wrapped.arg("Hint", readError);
        // The length counts characters, not bytes: 0x3FFFFFFF two-byte characters make 2147483646
        // bytes, just under the int limit.
        QTest::newRow("wide string longer than the rest")
            << Header() + Name("Hint") + QByteArray::fromHex("12ffffff3f") + Ends()
            << wrapped.arg("Hint", readError);
        // The cause here is the picture's own message, which the reader wraps like its own errors.
        QTest::newRow("undecodable picture")
            << Header() + Name("Picture.Data") + Binary(PictureBlock("TTestPicture", "BAD!")) +
                   Ends()
            << wrapped.arg("Picture.Data", QStringLiteral("fake picture cannot be decoded"));
        // The first zero ends the properties, and a class name follows where the child list should
        // end. An item can't take children, so the format is refused, without a path.
        QTest::newRow("a child component")
            << Header() + QByteArray(1, '\0') + "\x06TImage" + QByteArray(3, '\0') << invalid;
        // The component's name replaces the class name at the front of the message, so kWrapped
        // can't be used.
        QTest::newRow("named item")
            << Header("TImage", "Image1") + Name("Foo") + Int8(1) + Ends()
            << QStringLiteral("Image1.Foo の読み取り中のエラー : プロパティ Foo は存在しません");
    }
    void damagedRecords() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QCOMPARE(ReadFailure(bytes), message);
    }

    void acceptedRecords_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Every row ends up at the same position, so one check serves them all. A prefix or name
        // read wrongly would shift the bytes that follow and miss it.
        const QByteArray tail = Name("Left") + Int16(-500) + Name("Top") + Int8(7) + Ends();
        // The class name is read but not matched against the item's class.
        QTest::newRow("unknown class name") << Header("TUnknownThing") + tail;
        QTest::newRow("class name in other case") << Header("timage") + tail;
        QTest::newRow("another class") << Header("TPanel") + tail;
        QTest::newRow("names in other case")
            << Header() + Name("LEFT") + Int16(-500) + Name("top") + Int8(7) + Ends();
        // A byte such as F1 may stand between the signature and the class name. With F2, in the
        // next row, an integer follows it (300, in two-byte form) and must be skipped as well.
        QTest::newRow("inherited prefix") << "TPF0\xF1" + Name("TImage") + Name("") + tail;
        QTest::newRow("child position prefix")
            << "TPF0\xF2" + Int16(300) + Name("TImage") + Name("") + tail;
        QTest::newRow("an unset handler")
            << Header() + Name("OnClick") + QByteArray("\x0D", 1) + tail;
    }
    void acceptedRecords() {
        QFETCH(QByteArray, bytes);
        TMemoryStream stream(bytes);
        TImage item;
        ReadRecord(stream, item);
        QCOMPARE(item.pos(), QPoint(-500, 7));
        QCOMPARE(stream.Position(), bytes.size());
    }

    void caseDifferingPicturePath() {
        const QByteArray bytes =
            Header() + Name("AUTOSIZE") + True() + Name("picture.data") +
            Binary(PictureBlock("TTestPicture", FakeGraphic::DataOfSize(8, 9))) + Ends();
        TMemoryStream stream(bytes);
        TImage item;
        ReadRecord(stream, item);
        // The record gives no Width or Height, so 8 x 9 can only come from AutoSize and the
        // picture both having been recognised.
        QCOMPARE(item.size(), QSize(8, 9));
    }

    // An unregistered picture class is no failure: the item has no picture.
    void unknownGraphicClassGivesEmptyPicture() {
        const QByteArray bytes = Header() + Name("Picture.Data") +
                                 Binary(PictureBlock("TNoSuchImage", "whatever bytes")) +
                                 Name("Left") + Int8(5) + Ends();
        TMemoryStream stream(bytes);
        TImage item;
        ReadRecord(stream, item);
        QVERIFY(item.Picture().Graphic() == nullptr);
        // Left is stored after the picture, so reaching 5 shows that the unusable block was
        // skipped by its exact length.
        QCOMPARE(item.Left(), 5);
        QCOMPARE(stream.Position(), bytes.size());
    }

    // Records follow each other; the position ends exactly after each one, and what follows
    // the last whole record decides the failure.
    void recordSequence_data() {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("message");
        // Up to three leftover bytes can't fill the signature and give a read error; from four on
        // it can be compared and gives the format error.
        QTest::newRow("none") << QByteArray() << QString();
        QTest::newRow("one byte") << QByteArray("T") << "ストリームからの読み取りエラー";
        QTest::newRow("three bytes") << QByteArray("TPF") << "ストリームからの読み取りエラー";
        QTest::newRow("four bytes") << QByteArray("abcd") << "ストリーム形式が無効です";
        QTest::newRow("many bytes") << QByteArray(100, 'z') << "ストリーム形式が無効です";
    }
    void recordSequence() {
        QFETCH(QByteArray, extra);
        QFETCH(QString, message);
        const QByteArray first = PictureRecord(-40, -50, FakeGraphic::DataOfSize(2, 2));
        // The 300 bytes of picture data make this record longer than the first, so an end position
        // taken from the wrong record wouldn't match.
        const QByteArray second = PictureRecord(60, 70, FakeGraphic::DataOfSize(5, 6, 300));
        TMemoryStream stream(first + second + extra);
        QList<QPoint> read;
        QString failure;
        try {
            while (stream.Position() < stream.Size()) {
                // A new item for each record keeps one record's properties from carrying over into
                // the next.
                TImage item;
                ReadRecord(stream, item);
                read << item.pos();
                if (read.size() == 1) {
                    QCOMPARE(stream.Position(), first.size());
                }
            }
        } catch (const EReadError& e) {
            failure = e.Message();
        }
        // Whatever the extra bytes are, both whole records must have been read; the failing one
        // throws before its position is added.
        QCOMPARE(read, (QList<QPoint>{{-40, -50}, {60, 70}}));
        QCOMPARE(failure, message);
    }

    // Properties of the wider set are kept and written back as they were stored.
    void widerPropertiesWrittenBack() {
        // The properties stand in the order the writer uses, since the result is compared byte for
        // byte. Hint is UTF-8 under tag 14 with its length in bytes: five characters of three
        // bytes each, 0f. The Anchors set is a list of names closed by an empty one. AutoSize is
        // absent, so the 10 x 10 picture leaves the size at 50 x 40.
        const QByteArray bytes =
            Header() + Name("Tag") + Int8(7) + Name("Left") + Int8(1) + Name("Top") + Int8(2) +
            Name("Width") + Int8(50) + Name("Height") + Int8(40) + Name("Cursor") +
            Ident("crHandPoint") + Name("Hint") + "\x14" + QByteArray::fromHex("0f000000") +
            QStringLiteral("こんにちは").toUtf8() + Name("Margins.Left") + Int8(5) +
            Name("Anchors") + "\x0B" + Name("akRight") + Name("akBottom") + Name("") +
            Name("Center") + True() + Name("Enabled") + False() + Name("Picture.Data") +
            Binary(PictureBlock("TTestPicture", FakeGraphic::DataOfSize(10, 10))) +
            Name("Proportional") + True() + Name("Stretch") + True() + Name("Visible") + False() +
            Name("ExplicitLeft") + Int8(1) + Ends();
        TMemoryStream stream(bytes);
        TImage item;
        ReadRecord(stream, item);
        QVERIFY(item.Stretch());
        QVERIFY(item.Center());
        QVERIFY(item.Proportional());
        QVERIFY(!item.Visible());
        QCOMPARE(item.StoredProperties.value("Tag").toInt(), 7);
        QCOMPARE(item.StoredProperties.value("Hint").toString(), QStringLiteral("こんにちは"));
        QCOMPARE(WriteRecord(item).toHex(' '), bytes.toHex(' '));
    }

    // Stretch, Center and Proportional place the picture; Visible keeps it off the screen.
    void drawingProperties() {
        QWidget board;
        TImage item;
        GivePicture(item, QStringLiteral("TTestPicture"), FakeGraphic::DataOfSize(10, 20));
        // AutoSize is off, so the item stays 40 x 40 around a 10 x 20 picture and the two shapes
        // differ enough to tell the drawing modes apart.
        item.resize(40, 40);
        const QByteArray stretch = Header() + Name("Stretch") + True() + Ends();
        TMemoryStream stream(stretch);
        ReadRecord(stream, item);
        QCOMPARE(item.DestRect(), QRect(0, 0, 40, 40));
        const QByteArray centred = Header() + Name("Center") + True() + Name("Proportional") +
                                   True() + Name("Visible") + False() + Ends();
        TMemoryStream second(centred);
        // Read into the same item, whose Stretch was set by the first record and isn't mentioned
        // in this one.
        ReadRecord(second, item);
        // Proportional scales by the smaller of 40/10 and 40/20, so 2, giving 20 x 40. Center then
        // halves the spare width: (40 - 20) / 2 = 10.
        QCOMPARE(item.DestRect(), QRect(10, 0, 20, 40));
        // The board is shown before the item joins it, so a hidden item can't be put down to a
        // hidden parent.
        board.show();
        item.SetParent(&board);
        QVERIFY(item.isHidden());
        // A Qt parent deletes the children it still has, and this item lives on the stack, so it
        // is detached first.
        item.setParent(nullptr);
    }
};

// The .moc include after this must stay: the Q_OBJECT class is defined in a .cpp, and its
// generated code has to be compiled together with it.
PICBOARD_TEST_MAIN(ComponentStreamTest)
#include "test_component_stream.moc"
