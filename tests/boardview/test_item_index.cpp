// The board's item index at the ends of the coordinate range: queries and places there
// neither overflow (the sanitizer build checks) nor find what does not lie there.
#include "boardview/PanelItemIndex.h"
#include "boardview/TImage.h"
#include "support/TestMain.h"
#include <QTest>
#include <limits>

class ItemIndexTest : public QObject {
    Q_OBJECT
private slots:
    void rangeEnds_data() {
        QTest::addColumn<QRect>("placed");
        QTest::addColumn<QRect>("query");
        QTest::addColumn<bool>("found");
        // Rectangles at the largest end are made from their corners: Qt's width and height
        // arithmetic itself overflows there.
        const int min = std::numeric_limits<int>::min();
        const int max = std::numeric_limits<int>::max();
        QTest::newRow("smallest corner")
            << QRect(min, min, 10, 10) << QRect(min, min, 1, 1) << true;
        QTest::newRow("largest corner") << QRect(QPoint(max - 9, max - 9), QPoint(max, max))
                                        << QRect(QPoint(max, max), QPoint(max, max)) << true;
        QTest::newRow("miss at the smallest")
            << QRect(min + 20, min, 10, 10) << QRect(min, min, 1, 1) << false;
        QTest::newRow("whole range")
            << QRect(0, 0, 5, 5) << QRect(QPoint(min, min), QPoint(max, max)) << true;
        QTest::newRow("large item at the end")
            << QRect(QPoint(min, min), QPoint(min + 100000, min + 100000))
            << QRect(min + 99999, min + 5, 1, 1) << true;
    }
    void rangeEnds() {
        QFETCH(QRect, placed);
        QFETCH(QRect, query);
        QFETCH(bool, found);
        TImage item;
        TImage other;
        PanelItemIndex index;
        index.Place(&other, QRect(1000, 1000, 3, 3));
        index.Place(&item, placed);
        QCOMPARE(index.ItemsMeeting(query).contains(&item), found);
        index.Remove(&item);
        QVERIFY(!index.ItemsMeeting(query).contains(&item));
    }
};

PICBOARD_TEST_MAIN(ItemIndexTest)
#include "test_item_index.moc"
