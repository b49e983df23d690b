// The board's item index at the ends of the coordinate range: queries and places there
// neither overflow (the sanitizer build checks) nor find what does not lie there. Its
// stacking order through raising, lowering, stacking under, removing and placing again,
// for items in one cell, over several cells and too large for the grid alike, and the walk
// from the front that stops at an item hiding the area.
#include "boardview/PanelItemIndex.h"
#include "boardview/TImage.h"
#include "support/TestMain.h"
#include <QTest>
#include <array>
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
        // The item begins 20 columns right of the queried pixel, so a hit here would mean that the
        // coordinates had been clamped or wrapped.
        QTest::newRow("miss at the smallest")
            << QRect(min + 20, min, 10, 10) << QRect(min, min, 1, 1) << false;
        // This query spans 2^32 columns, more than an int can hold, so its width cannot be used to
        // count or compare anything.
        QTest::newRow("whole range")
            << QRect(0, 0, 5, 5) << QRect(QPoint(min, min), QPoint(max, max)) << true;
        // The item's last column is min + 100000, so the queried pixel at min + 99999 lies just
        // inside it.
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
        // A second item keeps the index from being empty after the removal. The whole-range query
        // meets it too, which is why the checks use contains instead of comparing whole lists.
        index.Place(&other, QRect(1000, 1000, 3, 3));
        index.Place(&item, placed);
        QCOMPARE(index.ItemsMeeting(query).contains(&item), found);
        index.Remove(&item);
        QVERIFY(!index.ItemsMeeting(query).contains(&item));
    }

    void stackingOrder_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("order");
        QTest::newRow("as placed") << ""
                                   << "ABCD";
        QTest::newRow("raised and lowered") << "raise A, lower D, raise C"
                                            << "DBAC";
        QTest::newRow("stacked under") << "under A D, under D B, under C A"
                                       << "DBCA";
        QTest::newRow("under the back-most") << "lower C, under B C"
                                             << "BCAD";
        QTest::newRow("under the front-most") << "under A D"
                                              << "BCAD";
        QTest::newRow("removed and placed again")
            << "raise A, remove B, lower C, place B, under D A"
            << "CDAB";
        QTest::newRow("under itself") << "under B B, lower A"
                                      << "ABCD";
    }
    // Every step is checked against a plain list; the result against the expected one.
    void stackingOrder() {
        QFETCH(QString, script);
        QFETCH(QString, order);
        // One cell, four cells, too large for the grid, one cell: all hold (9, 9).
        std::array<TImage, 4> items;
        const std::array<QRect, 4> places{QRect(0, 0, 10, 10), QRect(5, 5, 100, 100),
                                          QRect(-5000, -5000, 10000, 10000), QRect(8, 8, 3, 3)};
        PanelItemIndex index;
        QString expected;
        for (int i = 0; i < 4; ++i) {
            index.Place(&items[size_t(i)], places[size_t(i)]);
            expected += QChar('A' + i);
        }
        const auto item = [&](QChar name) { return &items[size_t(name.toLatin1() - 'A')]; };
        const auto names = [&](const QList<TImage*>& found) {
            QString s;
            for (TImage* it : found) {
                s += QChar('A' + int(it - items.data()));
            }
            return s;
        };
        for (const QString& raw : script.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList step = raw.trimmed().split(QLatin1Char(' '));
            const QChar name = step[1][0];
            const qsizetype was = expected.indexOf(name);
            expected.remove(name);
            if (step[0] == QLatin1String("raise") || step[0] == QLatin1String("place")) {
                expected.append(name);
            } else if (step[0] == QLatin1String("lower")) {
                expected.prepend(name);
            } else if (step[0] == QLatin1String("under")) {
                const QChar above = step[2][0];
                expected.insert(above == name ? was : expected.indexOf(above), name);
            }
            if (step[0] == QLatin1String("raise")) {
                index.Raise(item(name));
            } else if (step[0] == QLatin1String("lower")) {
                index.Lower(item(name));
            } else if (step[0] == QLatin1String("under")) {
                index.StackUnder(item(name), item(step[2][0]));
            } else if (step[0] == QLatin1String("remove")) {
                index.Remove(item(name));
            } else {
                index.Place(item(name), places[size_t(name.toLatin1() - 'A')]);
            }
            QCOMPARE(names(index.ItemsMeeting(QRect(9, 9, 1, 1))), expected);
            QCOMPARE(names(index.ItemsMeeting(QRect(0, 0, 300, 300))), expected);
            QCOMPARE(names(index.AllItems()), expected);
            // Walking from the front, the items behind the one that hides the area are left.
            for (const QChar hiding : expected) {
                const auto hides = [&](const TImage* it) { return it == item(hiding); };
                const QString shown = expected.mid(expected.indexOf(hiding));
                QCOMPARE(names(index.ItemsShowing(QRect(9, 9, 1, 1), hides)), shown);
                // More cells than items: every item is checked, the large one too.
                QCOMPARE(names(index.ItemsShowing(QRect(0, 0, 3000, 3000), hides)), shown);
            }
        }
        QCOMPARE(names(index.AllItems()), order);
    }
};

PICBOARD_TEST_MAIN(ItemIndexTest)
#include "test_item_index.moc"
