// The list of picture items: identity, order-keeping moves and removals, range checks.
#include "base/TList.h"
#include "support/TestMain.h"
#include <QTest>
#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {
// Lists and models hold addresses, so two Items with the same name are still different entries.
struct Item {
    char name;
};

// A null entry prints as '-', so the string shows empty places as well as the order.
QString Names(const TList<Item>& list) {
    QString s;
    for (int i = 0; i < list.Count(); ++i) {
        s += QLatin1Char(list[i] ? list[i]->name : '-');
    }
    return s;
}

// The reference list the tests hold TList to: a plain vector searched from the front.
using Model = std::vector<Item*>;

// Gives the first match, or -1; a null item is searched for like any other pointer, which finds
// the first empty entry.
int ModelIndexOf(const Model& model, const Item* item) {
    const auto it = std::find(model.begin(), model.end(), item);
    return it == model.end() ? -1 : int(it - model.begin());
}

// The target counts positions after the item is taken out, so it is the item's final index: 1>3 on
// ABCDE leaves ACDE and inserts B at 3, giving ACDBE.
void ModelMove(Model& model, int from, int to) {
    Item* item = model[size_t(from)];
    model.erase(model.begin() + from);
    model.insert(model.begin() + to, item);
}

// Every entry read in order and from the back, and every item's index, as the model has them.
bool SameAs(const TList<Item>& list, const Model& model, const std::vector<Item>& pool) {
    if (list.Count() != int(model.size())) {
        return false;
    }
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i] != model[size_t(i)]) {
            return false;
        }
    }
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (list[i] != model[size_t(i)]) {
            return false;
        }
    }
    // The pool also holds items that are not in the list, so the -1 answers are compared too.
    for (const Item& item : pool) {
        if (list.IndexOf(&item) != ModelIndexOf(model, &item)) {
            return false;
        }
    }
    return list.IndexOf(nullptr) == ModelIndexOf(model, nullptr);
}

// Runs a script of steps on a list of the items A to F: "+A" adds A, "-A" removes it,
// "2>0" moves index 2 to 0, "1=C" sets index 1 to C ("1=-" to no item). Each step's
// result is held to the model's; the list's entries are returned as names.
QString RunScript(const QString& script) {
    std::array<Item, 6> items{{{'A'}, {'B'}, {'C'}, {'D'}, {'E'}, {'F'}}};
    // 'C' minus 'A' is 2, the third item. Scripts may name only A to F or '-', since other
    // characters would index outside the array.
    const auto named = [&](QChar c) -> Item* {
        return c == QLatin1Char('-') ? nullptr : &items[size_t(c.toLatin1() - 'A')];
    };
    TList<Item> list;
    Model model;
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The order of these tests matters: "--" begins with '-' and removes the first empty
        // entry, while "1=-" begins with a digit and gets as far as the assignment.
        if (step.startsWith(QLatin1Char('+'))) {
            model.push_back(named(step[1]));
            // The model has already grown, so its last index is the one Add must return.
            if (list.Add(named(step[1])) != int(model.size()) - 1) {
                return QStringLiteral("bad Add index at ") + step;
            }
        } else if (step.startsWith(QLatin1Char('-'))) {
            // Looked up before the erase, because Remove must return the index the item had, or -1
            // when it is not held.
            const int index = ModelIndexOf(model, named(step[1]));
            if (index >= 0) {
                model.erase(model.begin() + index);
            }
            if (list.Remove(named(step[1])) != index) {
                return QStringLiteral("bad Remove index at ") + step;
            }
        } else if (step.contains(QLatin1Char('>'))) {
            const int from = step.section(QLatin1Char('>'), 0, 0).toInt();
            const int to = step.section(QLatin1Char('>'), 1, 1).toInt();
            ModelMove(model, from, to);
            list.Move(from, to);
        } else {
            const int index = step.section(QLatin1Char('='), 0, 0).toInt();
            model[size_t(index)] = named(step.section(QLatin1Char('='), 1, 1)[0]);
            list.SetItems(index, model[size_t(index)]);
        }
        // Only the model's indexes are read here; a surplus entry in the list shows up in the
        // names returned at the end.
        for (int i = 0; i < int(model.size()); ++i) {
            if (list[i] != model[size_t(i)]) {
                return QStringLiteral("bad entry %1 after %2").arg(i).arg(step);
            }
        }
        for (const Item& item : items) {
            if (list.IndexOf(&item) != ModelIndexOf(model, &item)) {
                return QStringLiteral("bad IndexOf(%1) after %2").arg(QChar(item.name), step);
            }
        }
        if (list.IndexOf(nullptr) != ModelIndexOf(model, nullptr)) {
            return QStringLiteral("bad IndexOf(nullptr) after ") + step;
        }
    }
    return Names(list);
}
} // namespace

// The move rows check single moves, the scripts short chosen histories and againstVector long
// random ones; the last two tests cover return values, null entries and refused indexes.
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

    // Orders reached through interleaved steps, each step checked against a plain vector.
    void script_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("result");
        // The orders are BCDA, CDAB, BCDA, BDAC and finally CBDA.
        QTest::newRow("front and back, repeatedly") << "+A +B +C +D 0>3 0>3 3>0 1>3 3>0"
                                                    << "CBDA";
        QTest::newRow("back to front of two") << "+A +B 1>0 1>0 0>1"
                                              << "BA";
        QTest::newRow("middle, both directions") << "+A +B +C +D +E 1>3 3>1 4>2 0>2"
                                                 << "BEACD";
        // DABC loses B to become DAC, then CDA, CA, CAE and AEC, so the moves after a removal use
        // the shifted indexes.
        QTest::newRow("removes between moves") << "+A +B +C +D 3>0 -B 2>0 -D +E 0>2"
                                               << "AEC";
        QTest::newRow("remove the front, then the back") << "+A +B +C 2>0 -C -B +D"
                                                         << "AD";
        // ABACA loses its first A and becomes BACA; 3>0 brings the last A to the front as ABAC,
        // and the second removal must take that one, not the A behind it.
        QTest::newRow("duplicates: the first is found and removed") << "+A +B +A +C +A -A 3>0 -A"
                                                                    << "BAC";
        QTest::newRow("duplicates moved to the ends") << "+A +B +A +C 0>3 3>0 2>3"
                                                      << "ABCA";
        // CBA becomes CBAA, and overwriting index 2 must leave the A at index 3 as the first one
        // found.
        QTest::newRow("a duplicate overwritten") << "+A +B +A 0=C +A 2=D"
                                                 << "CBDA";
        // Both entries are emptied and C added, giving "--C"; removing a null takes the first, and
        // the move turns "-C" into "C-".
        QTest::newRow("no items, and removed again") << "+A +B 0=- 1=- +C -- 0>1"
                                                     << "C-";
        QTest::newRow("emptied by moves and removes, then filled") << "+A +B 0>1 -A -B +C +D 1>0"
                                                                   << "DC";
        // Neither removal finds its item, so both must return -1 and leave the entries alone.
        QTest::newRow("an item not held") << "+A -B +B -C 0>1"
                                          << "BA";
    }
    void script() {
        QFETCH(QString, script);
        QFETCH(QString, result);
        QCOMPARE(RunScript(script), result);
    }

    // Long interleavings past the list's growth and the closing of its gaps: a list filled to
    // a size, then mostly moves to the ends as the board makes them (or anywhere), with adds
    // (of items already held, too), removes, overwrites, and reads in order and backwards.
    void againstVector_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("middleMoves");
        QTest::addColumn<int>("duplicates");
        QTest::addColumn<int>("removes");
        // With removes at 5, once the list is filled, kinds 0 to 4 add if there is room, 5 to 9
        // remove, 10 to 94 move and 95 to 99 overwrite. In a full list, 0 to 4 remove as well.
        QTest::newRow("ends only") << 300 << 0 << 0 << 5;
        QTest::newRow("ends, many removes") << 300 << 0 << 0 << 12;
        QTest::newRow("anywhere") << 150 << 20 << 0 << 8;
        QTest::newRow("duplicates") << 150 << 10 << 30 << 8;
        QTest::newRow("small") << 5 << 10 << 30 << 10;
    }
    void againstVector() {
        QFETCH(int, items);
        QFETCH(int, middleMoves);
        QFETCH(int, duplicates);
        QFETCH(int, removes);
        // The list holds at most items entries, so at least half of this pool is free and the
        // search in pick for an unheld item comes to an end.
        std::vector<Item> pool(size_t(items) * 2, Item{'x'});
        // The seed depends only on the row, 2105 for the first, so a failing step number can be
        // reached again by running the same row.
        std::mt19937 random(uint32_t(items * 7 + removes));
        // Gives 0 to n - 1; n must be above zero, as it is the divisor.
        const auto below = [&](int n) { return int(random() % uint32_t(n)); };
        // A pool item, one the list does not hold unless duplicates are wanted.
        const auto pick = [&](const Model& model) {
            Item* item = &pool[size_t(below(int(pool.size())))];
            while (duplicates == 0 && ModelIndexOf(model, item) >= 0) {
                item = &pool[size_t(below(int(pool.size())))];
            }
            return item;
        };
        TList<Item> list;
        Model model;
        for (int step = 0; step < 8000; ++step) {
            const int kind = below(100);
            const int n = int(model.size());
            // An empty list always gets an add, which also keeps below(n) in the other branches
            // from dividing by zero.
            if (n == 0 || step < items || (kind < removes && n < items)) {
                // With duplicates at 30, about three adds in ten repeat an entry of the model,
                // which may be a null left by an overwrite.
                Item* item =
                    below(100) < duplicates && n > 0 ? model[size_t(below(n))] : pick(model);
                // n was taken before the add, so it is the index the new entry must get.
                QCOMPARE(list.Add(item), n);
                model.push_back(item);
            } else if (kind < 2 * removes) {
                // One removal in four draws from the whole pool and may name an item not held, for
                // which -1 is expected; the others take an existing entry.
                const Item* item = below(4) == 0 ? &pool[size_t(below(int(pool.size())))]
                                                 : model[size_t(below(n))];
                const int index = ModelIndexOf(model, item);
                if (index >= 0) {
                    model.erase(model.begin() + index);
                }
                QCOMPARE(list.Remove(item), index);
            } else if (kind < 95) {
                const int from = below(n);
                // The product is 0 or n - 1, the front or the back; with middleMoves at 20, about
                // one move in five may go to any index instead.
                const int to = below(100) < middleMoves ? below(n) : below(2) * (n - 1);
                list.Move(from, to);
                ModelMove(model, from, to);
            } else {
                const int index = below(n);
                Item* item = below(4) == 0 ? nullptr : pick(model);
                list.SetItems(index, item);
                model[size_t(index)] = item;
            }
            // A full comparison searches the model once for each pool item, which is slow for
            // hundreds of entries, so only the small row does it after every step and the others
            // after every 25th.
            if (items < 10 || step % 25 == 0) {
                QVERIFY2(SameAs(list, model, pool), qPrintable(QString::number(step)));
            }
        }
        QVERIFY(SameAs(list, model, pool));
        // After clearing, no pool item may still be found, and the next add must start again at
        // index 0.
        list.Clear();
        model.clear();
        QVERIFY(SameAs(list, model, pool));
        list.Add(&pool[0]);
        QCOMPARE(list.IndexOf(&pool[0]), 0);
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
        // Setting null empties the place but keeps it, so C stays at index 1.
        list.SetItems(0, nullptr);
        QCOMPARE(Names(list), QStringLiteral("-C"));
        list.Clear();
        QCOMPARE(list.Count(), 0);
    }

    void outOfRange() {
        Item a{'A'};
        TList<Item> list;
        list.Add(&a);
        // With one item held, -1 and 1 are the nearest indexes outside the range on either side.
        for (int index : {-1, 1}) {
            try {
                (void)list.Items(index);
                QFAIL("no failure");
            } catch (const EArgumentOutOfRangeException& e) {
                QCOMPARE(e.Message(), QStringLiteral("引数が範囲外です"));
            }
            QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRangeException, list.SetItems(index, &a));
        }
        // The target must be an existing index: 1 equals the count here and is refused, although
        // an insertion could use it.
        QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRangeException, list.Move(0, 1));
        list.Move(0, 0); // equal indexes: nothing to check
        // None of the refused calls may have added or dropped an entry.
        QCOMPARE(list.Count(), 1);
    }
};

PICBOARD_TEST_MAIN(ListTest)
#include "test_list.moc"
