// The plan of one paint's decodes: every band of every picture queued once, edges from the
// top to the bottom, unsplittable pictures whole, never a later modelled end than decoding
// every picture whole (also for random boards), and the bands that each cost the same.
#include "boardview/BandSchedule.h"
#include "support/TestMain.h"
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

using Pictures = std::vector<BandSchedule::Picture>;
Q_DECLARE_METATYPE(Pictures)

namespace {

constexpr double k12Mp = 48e6; // the pixel bytes of a 12 MP picture

Pictures Same(int count, double skip, double cost = k12Mp) {
    return Pictures(size_t(count), BandSchedule::Picture{cost, skip});
}

double WholeEnd(Pictures pictures, int workers) {
    for (BandSchedule::Picture& picture : pictures) {
        picture.skip = -1;
    }
    return BandSchedule::Make(pictures, workers).end;
}

} // namespace

class BandScheduleTest : public QObject {
    Q_OBJECT
private slots:
    void plansEveryBandOnceAndNoLaterThanWhole_data() {
        QTest::addColumn<Pictures>("pictures");
        QTest::addColumn<int>("workers");
        QTest::newRow("one picture, 15 workers") << Same(1, 0.6) << 15;
        QTest::newRow("5 pictures, 15 workers") << Same(5, 0.6) << 15;
        QTest::newRow("20 pictures, 15 workers") << Same(20, 0.6) << 15;
        QTest::newRow("3 small, 2 workers") << Same(3, 0.3, 32000) << 2;
        QTest::newRow("200 pictures, 4 workers") << Same(200, 0.5) << 4;
        QTest::newRow("one worker") << Same(7, 0.6) << 1;
        Pictures mixed = Same(6, 0.4);
        mixed[1] = {3 * k12Mp, -1};
        mixed[4] = {k12Mp / 3, 0.65};
        mixed.push_back({2 * k12Mp, -1});
        QTest::newRow("mixed sizes, some whole only") << mixed << 8;
        QTest::newRow("nothing splits") << Same(5, -1) << 15;
        // Pictures of any cost (some of none), some that cannot be split, on 1 to 16 workers.
        QRandomGenerator random(13);
        for (int row = 0; row < 60; ++row) {
            Pictures pictures(size_t(random.bounded(1, 41)));
            for (BandSchedule::Picture& picture : pictures) {
                picture.cost =
                    random.bounded(10) == 0 ? 0 : std::pow(10.0, 3 + 5 * random.generateDouble());
                picture.skip = random.bounded(4) == 0 ? -1 : 0.25 + 0.4 * random.generateDouble();
            }
            QTest::newRow(qPrintable(QStringLiteral("random %1").arg(row)))
                << pictures << random.bounded(1, 17);
        }
    }
    void plansEveryBandOnceAndNoLaterThanWhole() {
        QFETCH(Pictures, pictures);
        QFETCH(int, workers);
        const BandSchedule::Plan plan = BandSchedule::Make(pictures, workers);
        QCOMPARE(plan.edges.size(), pictures.size());
        std::set<std::pair<int, int>> expected;
        for (size_t p = 0; p < pictures.size(); ++p) {
            const std::vector<double>& edges = plan.edges[p];
            QVERIFY(edges.size() >= 2);
            QCOMPARE(edges.front(), 0.0);
            QCOMPARE(edges.back(), 1.0);
            QVERIFY(std::is_sorted(edges.begin(), edges.end()));
            if (pictures[p].skip < 0 || workers == 1) {
                QCOMPARE(edges.size(), size_t(2));
            }
            for (size_t band = 0; band + 1 < edges.size(); ++band) {
                expected.insert({int(p), int(band)});
            }
        }
        QCOMPARE(plan.continued.size(), pictures.size());
        for (size_t p = 0; p < pictures.size(); ++p) {
            QCOMPARE(plan.continued[p].size() + 1, plan.edges[p].size());
        }
        // Queued in one order, or in chains in which a band that goes on with the decoder
        // of the band above comes after it or the band above starts another chain, so that
        // no chain waits for one that waits for it.
        QVERIFY(plan.order.empty() != plan.chains.empty());
        std::set<std::pair<int, int>> queued;
        std::set<std::pair<int, int>> chainStarts;
        for (const auto& chain : plan.chains) {
            if (!chain.empty()) {
                chainStarts.insert({chain.front().picture, chain.front().band});
            }
        }
        std::vector<BandSchedule::Piece> pieces = plan.order;
        for (const auto& chain : plan.chains) {
            std::set<std::pair<int, int>> before;
            for (const BandSchedule::Piece& piece : chain) {
                if (plan.continued[size_t(piece.picture)][size_t(piece.band)] != 0) {
                    const std::pair<int, int> above{piece.picture, piece.band - 1};
                    QVERIFY(before.count(above) == 1 || chainStarts.count(above) == 1);
                }
                before.insert({piece.picture, piece.band});
                pieces.push_back(piece);
            }
        }
        for (const BandSchedule::Piece& piece : pieces) {
            QVERIFY(queued.insert({piece.picture, piece.band}).second);
        }
        QCOMPARE(queued, expected);
        const double total = std::accumulate(
            pictures.begin(), pictures.end(), 0.0,
            [](double sum, const BandSchedule::Picture& picture) { return sum + picture.cost; });
        QVERIFY(plan.end >= total / workers * (1 - 1e-9)); // sums in another order
        QVERIFY(plan.end <= WholeEnd(pictures, workers));
    }

    // Twenty pictures on fifteen workers: the earlier way, fifteen whole and then the five
    // others in three equal bands each, ends at 1 + the cost of a bottom third; the plan
    // ends within a few per cent of the work shared evenly, whatever the share of reading
    // the rows. One picture alone ends little after reading all its rows; five on fifteen
    // workers no later than three bands each of the same cost.
    void splitsBeatTheLastRoundInThirds() {
        for (const double skip : {0.3, 0.6}) {
            const BandSchedule::Picture picture{k12Mp, skip};
            const double thirds = k12Mp + BandSchedule::BandCost(picture, 2.0 / 3, 1);
            const double end = BandSchedule::Make(Same(20, skip), 15).end;
            QVERIFY(end < 0.95 * thirds);
            QVERIFY(end < 1.03 * 20 * k12Mp / 15);
        }
        QVERIFY(BandSchedule::Make(Same(1, 0.6), 15).end < 0.65 * k12Mp);
        const std::vector<double> even = BandSchedule::EvenCostEdges(0.6, 3);
        QVERIFY(BandSchedule::Make(Same(5, 0.6), 15).end <=
                BandSchedule::BandCost({k12Mp, 0.6}, even[0], even[1]) * 1.000001);
        // One photo among a thousand thumbnails is still split.
        Pictures thumbnails = Same(1000, 0.4, 2e5);
        thumbnails[500] = {k12Mp, 0.6};
        const BandSchedule::Plan plan = BandSchedule::Make(thumbnails, 15);
        QVERIFY(plan.edges[500].size() > 2);
        QVERIFY(plan.end < 0.8 * WholeEnd(thumbnails, 15));
    }

    void evenCostBandsCostTheSame_data() {
        QTest::addColumn<double>("skip");
        QTest::addColumn<int>("bands");
        for (const double skip : {0.0, 0.3, 0.65}) {
            for (const int bands : {2, 3, 7}) {
                QTest::newRow(qPrintable(QStringLiteral("skip %1 in %2").arg(skip).arg(bands)))
                    << skip << bands;
            }
        }
    }
    void evenCostBandsCostTheSame() {
        QFETCH(double, skip);
        QFETCH(int, bands);
        const std::vector<double> edges = BandSchedule::EvenCostEdges(skip, bands);
        QCOMPARE(edges.size(), size_t(bands + 1));
        QCOMPARE(edges.back(), 1.0);
        const BandSchedule::Picture picture{k12Mp, skip};
        const double first = BandSchedule::BandCost(picture, edges[0], edges[1]);
        for (int band = 1; band < bands; ++band) {
            QVERIFY(
                qAbs(BandSchedule::BandCost(picture, edges[size_t(band)], edges[size_t(band) + 1]) -
                     first) < 1e-6 * first);
        }
    }
};

PICBOARD_TEST_MAIN(BandScheduleTest)
#include "test_band_schedule.moc"
