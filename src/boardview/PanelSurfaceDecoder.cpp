/*
 * Gathers the decodes a paint still needs into runs that fit the pixel budget and starts each run
 * at once. Before() walks the items from the one about to be drawn, asks Request() what each
 * needs, and adds up the costs until the next one would not fit. The run is then started whole in
 * drawing order, or handed to BandSchedule and queued as chains and bands. startedTo_ carries the
 * progress between calls, so Before() has to be called with rising indexes in drawing order.
 */
#include "boardview/PanelSurfaceDecoder.h"
#include "boardview/BandSchedule.h"
#include "boardview/TImage.h"
#include "graphics/DecodeJob.h"
#include "graphics/DecodeScheduling.h"
#include "graphics/PixelCache.h"
#include <QThread>
#include <algorithm>
#include <vector>

bool PanelSurfaceDecoder::Request(const TImage* item, QRect& rect, QRect& visible,
                                  QSize& drawn) const {
    const TGraphic* graphic = item->Picture().Graphic();
    if (!item->Visible() || graphic == nullptr || graphic->Empty()) {
        return false;
    }
    rect = item->DestRect();
    // A picture drawn through a scaled copy may be drawn whole into it, from the reduced
    // pixels of its drawn size; one drawn straight needs only its part that is painted.
    const bool copied = item->DrawsScaledCopy();
    if (copied && item->ScaledCopyCurrent()) {
        return false;
    }
    // QSize() is -1 by -1 and so counts as empty, which tells Before() that no reduced decode is
    // wanted.
    drawn = copied ? item->DrawnSize() : QSize();
    // A box too large for a copy is drawn straight from the picture, with no reduced pixels.
    if (qint64(drawn.width()) * drawn.height() > ScaledPicture::kMaxCopyPixels) {
        drawn = QSize();
    }
    // The painted area is moved into the item's coordinates before it is cut: with the item at
    // (100, 50), a dirty corner at (120, 60) becomes (20, 10). A copied picture asks for its whole
    // rectangle, since the copy also serves later paints of other parts.
    visible = copied ? rect : dirty_.translated(-item->pos()) & item->rect() & rect;
    return !visible.isEmpty();
}

void PanelSurfaceDecoder::Before(qsizetype index) {
    // With a budget of 100 and costs 60, 30 and 20, Before(0) starts the first two and sets
    // startedTo_ to 2. Before(1) then returns here, and Before(2) opens a new run with the third.
    if (index < startedTo_) {
        return;
    }
    struct Planned {
        const DecodeScheduling* graphic;
        QRect rect;
        QRect visible;
        qint64 cost;
        // The drawn size of a reduced decode; empty for a decode of the whole picture.
        QSize reduced;
    };
    std::vector<Planned> planned;
    const qint64 budget = PixelCache::Instance().Budget();
    qint64 plannedBytes = 0;
    qsizetype next = index;
    for (; next < items_.size(); ++next) {
        QRect rect;
        QRect visible;
        QSize drawn;
        const TImage* item = items_.at(next);
        if (!Request(item, rect, visible, drawn)) {
            continue;
        }
        const DecodeScheduling* graphic = item->Picture().Graphic()->Scheduling();
        if (graphic == nullptr) {
            continue;
        }
        // -1 stands for no reduced decode, either because no drawn size was asked for or because
        // the graphic answers with a negative cost. Both cases fall back to the cost of a whole
        // decode.
        const qint64 reducedCost = drawn.isEmpty() ? -1 : graphic->ReducedDecodeCost(drawn);
        const QSize reduced = reducedCost >= 0 ? drawn : QSize();
        const qint64 cost = reducedCost >= 0 ? reducedCost : graphic->DecodeCost(rect, visible);
        if (cost == 0) {
            continue;
        }
        // The first decode of a run starts even when it alone is over the budget.
        if (plannedBytes > 0 && plannedBytes + cost > budget) {
            // The item that does not fit stays at next, so it becomes the first of the following
            // run.
            break;
        }
        plannedBytes += cost;
        planned.push_back({graphic, rect, visible, cost, reduced});
    }
    startedTo_ = next;
    const auto startWhole = [](const Planned& decode) {
        if (decode.reduced.isEmpty()) {
            decode.graphic->DecodeAhead(decode.rect, decode.visible);
        } else {
            decode.graphic->DecodeReducedAhead(decode.reduced);
        }
    };
    if (!bandPlan_) {
        for (const Planned& decode : planned) {
            startWhole(decode);
        }
        return;
    }
    // Split and ordered so that the last decode ends soonest on the workers.
    std::vector<BandSchedule::Picture> costs;
    // costs keeps the order of planned, because the plan's edges, continued and picture numbers
    // index both. A share of -1.0 marks a reduced decode.
    for (const Planned& decode : planned) {
        costs.push_back(
            {double(decode.cost), decode.reduced.isEmpty()
                                      ? decode.graphic->BandSkipShare(decode.rect, decode.visible)
                                      : -1.0});
    }
    const BandSchedule::Plan plan =
        BandSchedule::Make(costs, std::max(1, QThread::idealThreadCount()));
    std::vector<std::vector<std::shared_ptr<DecodeJob>>> bands(planned.size());
    for (size_t i = 0; i < planned.size(); ++i) {
        const Planned& decode = planned[i];
        // Two edges enclose a single band. Such a picture gets jobs only when the plan has chains,
        // so that a chain naming it can find one.
        if (decode.reduced.isEmpty() && (plan.edges[i].size() > 2 || !plan.chains.empty())) {
            bands[i] = decode.graphic->DecodeAheadInBands(decode.rect, decode.visible,
                                                          plan.edges[i], plan.continued[i]);
        }
    }
    // Gives a null pointer for a band without a job, as for reduced decodes, whose list stays
    // empty; both callers test for it.
    const auto job = [&bands](const BandSchedule::Piece& piece) {
        const auto& jobs = bands[size_t(piece.picture)];
        return size_t(piece.band) < jobs.size() ? jobs[size_t(piece.band)] : nullptr;
    };
    for (const std::vector<BandSchedule::Piece>& chain : plan.chains) {
        std::vector<std::shared_ptr<DecodeJob>> pieces;
        for (const BandSchedule::Piece& piece : chain) {
            if (std::shared_ptr<DecodeJob> next = job(piece)) {
                pieces.push_back(std::move(next));
            }
        }
        // The lambda holds its own copy of the pointers, so the jobs outlive this call. It only
        // waits for the pieces in chain order, hence the null image it returns.
        DecodeJob::Start(
            [pieces] {
                for (const std::shared_ptr<DecodeJob>& piece : pieces) {
                    piece->Wait();
                }
                return QImage();
            },
            DecodeJob::Priority::Paint);
    }
    for (const BandSchedule::Piece& piece : plan.order) {
        const Planned& decode = planned[size_t(piece.picture)];
        if (plan.edges[size_t(piece.picture)].size() <= 2) {
            startWhole(decode);
        } else if (std::shared_ptr<DecodeJob> next = job(piece)) {
            DecodeJob::Queue(std::move(next), DecodeJob::Priority::Paint);
        }
    }
}
