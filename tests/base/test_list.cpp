// The list of picture items: identity, order-keeping moves and removals, range checks.
#include "base/TList.h"
#include "support/TestMain.h"
#include <QTest>

namespace {
struct Item {
    char name;
};

QString Names(const TList<Item>& list) {
    QString s;
    for (int i = 0; i < list.Count(); ++i) {
        s += QLatin1Char(list[i] ? list[i]->name : '-');
    }
    return s;
}
} // namespace

class ListTest : public QObject {
    Q_OBJECT
private slots:
    void move_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("result");
        QTest::newRow("first to last") << 0 << 2 << "BCA";
        QTest::newRow("last to first") << 2 << 0 << "CAB";
        QTest::newRow("same index") << 1 << 1 << "ABC";
        QTest::newRow("middle to last") << 1 << 2 << "ACB";
    }
    void move() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, result);
        Item a{'A'}, b{'B'}, c{'C'};
        TList<Item> list;
        list.Add(&a);
        list.Add(&b);
        list.Add(&c);
        list.Move(from, to);
        QCOMPARE(Names(list), result);
    }

    void addRemoveIndexOf() {
        Item a{'A'}, b{'B'}, c{'C'}, twin{'B'};
        TList<Item> list;
        QCOMPARE(list.Add(&a), 0);
        QCOMPARE(list.Add(&b), 1);
        QCOMPARE(list.Add(&c), 2);
        QCOMPARE(list.IndexOf(&twin), -1); // identity, not equality
        QCOMPARE(list.Remove(&twin), -1);
        QCOMPARE(Names(list), QStringLiteral("ABC"));
        QCOMPARE(list.Remove(&b), 1);
        QCOMPARE(Names(list), QStringLiteral("AC"));
        list.SetItems(0, nullptr);
        QCOMPARE(Names(list), QStringLiteral("-C"));
        list.Clear();
        QCOMPARE(list.Count(), 0);
    }

    void outOfRange() {
        Item a{'A'};
        TList<Item> list;
        list.Add(&a);
        for (int index : {-1, 1}) {
            try {
                (void)list.Items(index);
                QFAIL("no failure");
            } catch (const EArgumentOutOfRangeException& e) {
                QCOMPARE(e.Message(), QStringLiteral("引数が範囲外です"));
            }
            QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRangeException, list.SetItems(index, &a));
        }
        QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRangeException, list.Move(0, 1));
        list.Move(0, 0); // equal indexes: nothing to check
        QCOMPARE(list.Count(), 1);
    }
};

PICBOARD_TEST_MAIN(ListTest)
#include "test_list.moc"
