// A record of very many small properties: read apart from its item, it takes memory near
// its size in the stream, whatever kinds of values it repeats, and gives the item what
// reading the values one by one gives.
#include "boardview/TImage.h"
#include "persistence/ItemRecord.h"
#include "streams/TMemoryStream.h"
#include "support/ProcessMemory.h"
#include "support/RecordBytes.h"
#include "support/TestMain.h"
#include <QTest>

using namespace RecordBytes;

namespace {

// About 12 MB of records: large enough that the memory they take shows over what the
// process allocates besides.
constexpr qsizetype kRecordBytes = qsizetype(12) << 20;

// A record that repeats the given properties, in turn, until it takes kRecordBytes.
QByteArray Repeated(const QList<QByteArray>& properties) {
    QByteArray record = Header("TImage", "Big");
    record.reserve(kRecordBytes + 64);
    for (qsizetype i = 0; record.size() < kRecordBytes; ++i) {
        record += properties[i % properties.size()];
    }
    return record + Ends();
}

// AddressSanitizer keeps freed blocks in quarantine (256 MB) and pads every block, so the
// short-lived allocations of a parse show in the process's memory there: the memory bound
// is checked in the plain builds only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
constexpr bool kMemoryMeasurable = true;
#endif

} // namespace

class LargeRecordTest : public QObject {
    Q_OBJECT
private slots:
    void memoryNearItsBytes_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("tag");
        // Six bytes a property, the fewest a value the item takes can have.
        QTest::newRow("one position value")
            << Repeated({Name("Top") + Int8(5)}) << QPoint(0, 5) << QString() << 0;
        QTest::newRow("position and size values")
            << Repeated({Name("Left") + Int8(-3), Name("Width") + Int8(40), Name("Top") + Int8(7),
                         Name("Height") + Int8(30), Name("AutoSize") + False()})
            << QPoint(-3, 7) << QString() << 0;
        QTest::newRow("values the item only keeps")
            << Repeated({Name("Tag") + Int8(9), Name("Hint") + String("a"),
                         Name("Cursor") + Ident("crHandPoint"), Name("OnClick") + "\x0D"})
            << QPoint(0, 0) << QStringLiteral("a") << 9;
        QTest::newRow("both") << Repeated({Name("Left") + Int8(1), Name("Hint") + String("text"),
                                           Name("Tag") + Int16(300)})
                              << QPoint(1, 0) << QStringLiteral("text") << 300;
    }
    // The parse takes at most twice the record's bytes (35 times once), and the item is as
    // reading every value into it in turn makes it.
    void memoryNearItsBytes() {
        QFETCH(QByteArray, record);
        QFETCH(QPoint, pos);
        QFETCH(QString, hint);
        QFETCH(int, tag);
        TMemoryStream stream(record);
        ProcessMemory::ResetPeak();
        const qint64 before = ProcessMemory::Resident();
        ItemRecord read = ItemRecord::Read(stream);
        const qint64 grown = ProcessMemory::Peak() - before;
        QVERIFY(!read.Failed());
        QVERIFY(read.Bytes() >= kRecordBytes);
        QVERIFY2(
            !kMemoryMeasurable || grown <= 2 * read.Bytes(),
            qPrintable(QStringLiteral("%1 bytes for a record of %2").arg(grown).arg(read.Bytes())));
        TImage item;
        read.ApplyTo(item);
        QCOMPARE(item.objectName(), QStringLiteral("Big"));
        QCOMPARE(item.pos(), pos);
        QCOMPARE(item.StoredProperties.value(QStringLiteral("Hint")).toString(), hint);
        QCOMPARE(item.StoredProperties.value(QStringLiteral("Tag"), 0).toInt(), tag);
    }
};

PICBOARD_TEST_MAIN(LargeRecordTest)
#include "test_large_record.moc"
