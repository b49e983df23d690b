#include "boardview/BandSchedule.h"
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numeric>
#include <queue>

namespace {

// What a piece costs beyond its rows: starting a decoder and the rows around a band's
// edges, as a share of the picture's cost and a fixed part.
constexpr double kPieceShare = 0.01;
constexpr double kPieceFixed = 4096;
// Most pictures split in one plan, per worker, and most bands of one picture.
constexpr int kSplitsPerWorker = 2;
constexpr int kMaxBands = 16;
// An end this close to the work shared evenly is not planned further.
constexpr double kGoodEnough = 1.05;
// A picture is not split where either part would be less than this share of it.
constexpr double kMinSplit = 0.02;

// Most pictures modelled piece by piece, per worker: the others, no dearer than those,
// are modelled as filling the workers' idle time evenly after them.
constexpr int kModelledPerWorker = 4;

struct Costed {
    BandSchedule::Piece piece;
    double cost;
};

// The pictures a plan is made of, dearest first and among equals splittable ones, then in
// drawing order: the first modelled piece by piece, the rest as filler.
struct Model {
    std::vector<size_t> modelled;
    std::vector<size_t> filler;
    double fillerCost = 0;
};

// Where work of the given cost, poured into the workers' idle time after loads, ends.
double FilledEnd(std::vector<double> loads, double work) {
    std::sort(loads.begin(), loads.end());
    double below = 0;
    for (size_t j = 0; j < loads.size(); ++j) {
        below += loads[j];
        const double level = (work + below) / double(j + 1);
        if (j + 1 == loads.size() || level <= loads[j + 1]) {
            return std::max(level, loads.back());
        }
    }
    return 0;
}

// The pieces of the modelled pictures cut at edges (one entry per modelled picture), in
// the order to queue them, dearest first, and the modelled end of all the work.
double Evaluate(const std::vector<BandSchedule::Picture>& pictures, const Model& model,
                const std::vector<std::vector<double>>& edges, int workers,
                std::vector<Costed>& pieces) {
    pieces.clear();
    for (size_t i = 0; i < model.modelled.size(); ++i) {
        const size_t p = model.modelled[i];
        const std::vector<double>& e = edges[i];
        for (size_t band = 0; band + 1 < e.size(); ++band) {
            pieces.push_back({{int(p), int(band)},
                              e.size() == 2
                                  ? pictures[p].cost
                                  : BandSchedule::BandCost(pictures[p], e[band], e[band + 1])});
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Costed& a, const Costed& b) { return a.cost > b.cost; });
    std::priority_queue<double, std::vector<double>, std::greater<>> free;
    for (int i = 0; i < workers; ++i) {
        free.push(0);
    }
    for (const Costed& piece : pieces) {
        const double done = free.top() + piece.cost;
        free.pop();
        free.push(done);
    }
    std::vector<double> loads;
    for (; !free.empty(); free.pop()) {
        loads.push_back(free.top());
    }
    return FilledEnd(std::move(loads), model.fillerCost);
}

Model ModelOf(const std::vector<BandSchedule::Picture>& pictures, int workers) {
    std::vector<size_t> byCost(pictures.size());
    std::iota(byCost.begin(), byCost.end(), size_t(0));
    std::stable_sort(byCost.begin(), byCost.end(), [&](size_t a, size_t b) {
        const BandSchedule::Picture& x = pictures[a];
        const BandSchedule::Picture& y = pictures[b];
        return x.cost > y.cost || (x.cost == y.cost && (x.skip >= 0) > (y.skip >= 0));
    });
    Model model;
    const size_t modelled = std::min(byCost.size(), size_t(kModelledPerWorker * workers));
    model.modelled.assign(byCost.begin(), byCost.begin() + std::ptrdiff_t(modelled));
    model.filler.assign(byCost.begin() + std::ptrdiff_t(modelled), byCost.end());
    for (const size_t p : model.filler) {
        model.fillerCost += pictures[p].cost;
    }
    return model;
}

// The pictures laid end to end across the workers' time (see the header), or an empty
// plan when some picture cannot be split.
BandSchedule::Plan WrappedAt(const std::vector<BandSchedule::Picture>& pictures, int workers,
                             double share) {
    BandSchedule::Plan plan;
    plan.chains.resize(size_t(workers));
    std::vector<double> load(size_t(workers), 0);
    size_t worker = 0;
    for (size_t p = 0; p < pictures.size(); ++p) {
        const BandSchedule::Picture& picture = pictures[p];
        const double room = share - load[worker];
        const bool last = worker + 1 == size_t(workers);
        if (!last && room < kMinSplit * picture.cost) {
            ++worker; // too little room left to split: the whole picture goes on the next
        }
        const double fits = share - load[worker];
        if (worker + 1 == size_t(workers) || picture.cost <= fits * (1 + 1e-9) ||
            picture.cost - fits < kMinSplit * picture.cost) {
            plan.edges.push_back({0, 1});
            plan.continued.push_back({0});
            plan.chains[worker].push_back({int(p), 0});
            load[worker] += picture.cost;
            continue;
        }
        const double top = (picture.cost - fits) / picture.cost;
        plan.edges.push_back({0, top, 1});
        plan.continued.push_back({0, 1});
        // The bottom rows after the top rows have ended on the next worker.
        const double topCost = BandSchedule::ContinuedCost(picture, 0, top);
        const double bottomCost = BandSchedule::ContinuedCost(picture, top, 1);
        plan.chains[worker + 1].push_back({int(p), 0});
        load[worker + 1] = topCost;
        plan.chains[worker].push_back({int(p), 1});
        load[worker] = std::max(load[worker], topCost) + bottomCost;
        ++worker;
    }
    plan.end = *std::max_element(load.begin(), load.end());
    return plan;
}

BandSchedule::Plan Wrapped(const std::vector<BandSchedule::Picture>& pictures, int workers) {
    double total = 0;
    double dearest = 0;
    for (const BandSchedule::Picture& picture : pictures) {
        if (picture.skip < 0 || picture.cost <= 0) {
            return {};
        }
        total += picture.cost;
        dearest = std::max(dearest, picture.cost);
    }
    // The splits' own costs are added to the share until it holds them.
    double share = std::max(dearest, total / workers);
    BandSchedule::Plan plan = WrappedAt(pictures, workers, share);
    for (int round = 0; round < 3 && plan.end > share * (1 + 1e-6); ++round) {
        share = std::max(share * (1 + 1e-6), share + (plan.end - share) / workers);
        plan = WrappedAt(pictures, workers, share);
    }
    return plan;
}

// What every plan holds, for the assertions: per picture, edges from 0 to 1 that never fall
// and one mark per band; every band of every picture queued exactly once, in the order or
// in the chains but not both; a band that goes on with the decoder above it only in chains,
// after that band has ended (earlier in its own chain, or first in a chain of its own); and
// a modelled end no earlier than the work shared evenly.
bool Sound(const BandSchedule::Plan& plan, const std::vector<BandSchedule::Picture>& pictures,
           int workers) {
    const size_t count = pictures.size();
    if (plan.edges.size() != count || plan.continued.size() != count ||
        (!plan.chains.empty() && !plan.order.empty())) {
        return false;
    }
    std::vector<std::vector<int>> queued(count);
    double total = 0;
    for (size_t p = 0; p < count; ++p) {
        const std::vector<double>& e = plan.edges[p];
        if (e.size() < 2 || e.front() != 0 || e.back() != 1 ||
            !std::is_sorted(e.begin(), e.end()) || plan.continued[p].size() != e.size() - 1 ||
            plan.continued[p][0] != 0) {
            return false;
        }
        queued[p].assign(e.size() - 1, 0);
        total += pictures[p].cost;
    }
    const auto queue = [&](const BandSchedule::Piece& piece) {
        if (piece.picture < 0 || size_t(piece.picture) >= count || piece.band < 0 ||
            size_t(piece.band) >= queued[size_t(piece.picture)].size()) {
            return false;
        }
        ++queued[size_t(piece.picture)][size_t(piece.band)];
        return true;
    };
    for (const BandSchedule::Piece& piece : plan.order) {
        if (!queue(piece) || plan.continued[size_t(piece.picture)][size_t(piece.band)] != 0) {
            return false;
        }
    }
    for (const std::vector<BandSchedule::Piece>& chain : plan.chains) {
        for (size_t i = 0; i < chain.size(); ++i) {
            if (!queue(chain[i])) {
                return false;
            }
            const BandSchedule::Piece& piece = chain[i];
            if (plan.continued[size_t(piece.picture)][size_t(piece.band)] == 0) {
                continue;
            }
            const auto above = [&piece](const BandSchedule::Piece& other) {
                return other.picture == piece.picture && other.band == piece.band - 1;
            };
            const bool ranBefore =
                std::any_of(chain.begin(), chain.begin() + std::ptrdiff_t(i), above);
            const bool startsChain =
                std::any_of(plan.chains.begin(), plan.chains.end(),
                            [&above](const std::vector<BandSchedule::Piece>& c) {
                                return !c.empty() && above(c[0]);
                            });
            if (!ranBefore && !startsChain) {
                return false;
            }
        }
    }
    for (const std::vector<int>& bands : queued) {
        if (std::any_of(bands.begin(), bands.end(), [](int n) { return n != 1; })) {
            return false;
        }
    }
    return plan.end >= total / std::max(1, workers) * (1 - 1e-9);
}

} // namespace

double BandSchedule::ContinuedCost(const Picture& picture, double top, double bottom) {
    return picture.cost * (bottom - top) + kPieceFixed;
}

double BandSchedule::BandCost(const Picture& picture, double top, double bottom) {
    const double skip = std::clamp(picture.skip, 0.0, 1.0);
    return picture.cost * ((1 - skip) * (bottom - top) + skip * bottom + kPieceShare) + kPieceFixed;
}

std::vector<double> BandSchedule::EvenCostEdges(double skip, int k) {
    const double rest = 1 - std::clamp(skip, 0.0, 1.0);
    // Band j ends at b(j) = c + rest * b(j - 1), with c such that b(k) = 1.
    const double share = rest >= 1 ? 1.0 / k : (1 - rest) / (1 - std::pow(rest, k));
    std::vector<double> edges{0};
    for (int j = 1; j < k; ++j) {
        edges.push_back(std::min(1.0, share + rest * edges.back()));
    }
    edges.push_back(1);
    return edges;
}

BandSchedule::Plan BandSchedule::Make(const std::vector<Picture>& pictures, int workers) {
    workers = std::max(1, workers);
    const std::vector<std::vector<double>> whole(pictures.size(), {0.0, 1.0});
    double total = 0;
    double dearest = 0;
    for (const Picture& picture : pictures) {
        total += picture.cost;
        dearest = std::max(dearest, picture.cost);
    }
    // Many cheap pictures: queued in any order, the whole decodes end at most one picture
    // after the work shared evenly (Graham's bound), so they are queued as they come.
    if (dearest <= (kGoodEnough - 1) * total / workers) {
        Plan plan;
        plan.edges = whole;
        for (size_t p = 0; p < pictures.size(); ++p) {
            plan.continued.push_back({0});
            plan.order.push_back({int(p), 0});
        }
        plan.end = total / workers + dearest;
        Q_ASSERT_X(Sound(plan, pictures, workers), "BandSchedule::Make", "unsound plan");
        return plan;
    }
    const Model model = ModelOf(pictures, workers);
    std::vector<Costed> pieces;
    std::vector<std::vector<double>> bestEdges(model.modelled.size(), {0.0, 1.0});
    double bestEnd = Evaluate(pictures, model, bestEdges, workers, pieces);
    // Splitting only adds work where the whole decodes already share the workers well.
    if (workers > 1 && bestEnd > kGoodEnough * total / workers) {
        // The modelled pictures that may be split, dearest first, among equals those drawn
        // last: the order they are tried in.
        std::vector<size_t> splittable;
        for (size_t i = 0; i < model.modelled.size(); ++i) {
            const Picture& picture = pictures[model.modelled[i]];
            if (picture.skip >= 0 && picture.cost > 0) {
                splittable.push_back(i);
            }
        }
        std::stable_sort(splittable.begin(), splittable.end(), [&](size_t a, size_t b) {
            const double x = pictures[model.modelled[a]].cost;
            const double y = pictures[model.modelled[b]].cost;
            return x > y || (x == y && model.modelled[a] > model.modelled[b]);
        });
        const auto tryShape = [&](const std::function<std::vector<double>(const Picture&)>& shape,
                                  int bands) {
            const size_t most = std::min(
                splittable.size(), size_t(kSplitsPerWorker * workers / std::max(1, bands - 1)));
            std::vector<std::vector<double>> edges(model.modelled.size(), {0.0, 1.0});
            for (size_t m = 0; m < most; ++m) {
                const size_t i = splittable[m];
                edges[i] = shape(pictures[model.modelled[i]]);
                const double end = Evaluate(pictures, model, edges, workers, pieces);
                if (end < bestEnd * (1 - 1e-9)) {
                    bestEnd = end;
                    bestEdges = edges;
                }
            }
        };
        for (int percent = 10; percent <= 90; percent += 5) {
            tryShape(
                [percent](const Picture&) {
                    return std::vector<double>{0, percent / 100.0, 1};
                },
                2);
        }
        for (int k = 2; k <= std::min(workers, kMaxBands); ++k) {
            tryShape([k](const Picture& picture) { return EvenCostEdges(picture.skip, k); }, k);
        }
    }
    Plan best;
    best.end = Evaluate(pictures, model, bestEdges, workers, pieces);
    best.edges = whole;
    for (size_t i = 0; i < model.modelled.size(); ++i) {
        best.edges[model.modelled[i]] = bestEdges[i];
    }
    for (const std::vector<double>& e : best.edges) {
        best.continued.emplace_back(e.size() - 1, 0);
    }
    for (const Costed& piece : pieces) {
        best.order.push_back(piece.piece);
    }
    for (const size_t p : model.filler) {
        best.order.push_back({int(p), 0});
    }
    if (workers == 1) {
        Q_ASSERT_X(Sound(best, pictures, workers), "BandSchedule::Make", "unsound plan");
        return best;
    }
    Plan wrapped = Wrapped(pictures, workers);
    if (!wrapped.chains.empty() && wrapped.end < best.end * (1 - 1e-9)) {
        best = std::move(wrapped);
    }
    Q_ASSERT_X(Sound(best, pictures, workers), "BandSchedule::Make", "unsound plan");
    return best;
}
