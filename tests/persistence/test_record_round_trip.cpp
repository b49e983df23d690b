// Records from other writers read, written back and read again: the item comes back as it
// was read, names and stored strings whose bytes UTF-8 cannot carry included.
#include "boardview/TImage.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include "support/LittleEndian.h"
#include "support/ReadRecord.h"
#include "support/RecordBytes.h"
#include "support/TestMain.h"
#include <QTest>

using namespace RecordBytes;

namespace {

void Read(const QByteArray& record, TImage& item) {
    TMemoryStream stream(record);
    ReadRecord(stream, item);
}

QByteArray Written(const TImage& item) {
    TMemoryStream stream;
    ComponentStream::WriteComponent(stream, item);
    return stream.Bytes();
}

// A stored WString: the value type, a count of UTF-16 units, the units.
QByteArray WideString(const QList<quint16>& units) {
    QByteArray b("\x12", 1);
    LittleEndian::Append32(b, quint32(units.size()));
    for (quint16 u : units) {
        LittleEndian::Append16(b, u);
    }
    return b;
}

} // namespace

class RecordRoundTripTest : public QObject {
    Q_OBJECT
private slots:
    void readBackAsRead_data() {
        QTest::addColumn<QByteArray>("record");
        // 255 bytes that are not UTF-8: each reads as a replacement character of three bytes.
        QTest::newRow("name not UTF-8, of 255 bytes")
            << Header("TImage", QByteArray(255, '\xff')) + Ends();
        QTest::newRow("hint with a lone surrogate")
            << Header() + Name("Hint") + WideString({0x0041, 0xDD6D, 0x0042}) + Ends();
        QTest::newRow("hint with a surrogate pair")
            << Header() + Name("Hint") + WideString({0xD83D, 0xDE00}) + Ends();
    }
    void readBackAsRead() {
        QFETCH(QByteArray, record);
        TImage first;
        Read(record, first);
        const QByteArray written = Written(first);
        TImage second;
        Read(written, second);
        QCOMPARE(second.objectName(), first.objectName());
        QCOMPARE(second.StoredProperties, first.StoredProperties);
        QCOMPARE(Written(second), written);
    }

    // The stored text itself is kept: the lone surrogate comes back, not a replacement.
    void loneSurrogateKept() {
        TImage item;
        Read(Header() + Name("Hint") + WideString({0x0041, 0xDD6D}) + Ends(), item);
        TImage back;
        Read(Written(item), back);
        const QChar kept[] = {QChar(0x0041), QChar(0xDD6D)};
        QCOMPARE(back.StoredProperties.value("Hint").toString(), QString(kept, 2));
    }
};

PICBOARD_TEST_MAIN(RecordRoundTripTest)
#include "test_record_round_trip.moc"
