#include "boardview/PanelSurfaceDecoder.h"
#include "boardview/TImage.h"
#include "graphics/PixelCache.h"
#include <QThread>
#include <algorithm>
#include <vector>

bool PanelSurfaceDecoder::Request(const TImage* item, QRect& rect, QRect& visible) const {
    const TGraphic* graphic = item->Picture().Graphic();
    if (!item->Visible() || graphic == nullptr || graphic->Empty()) {
        return false;
    }
    rect = item->DestRect();
    // A picture drawn at another size than its own may be drawn whole into a scaled copy.
    const bool ownSize = rect.size() == QSize(graphic->Width(), graphic->Height());
    visible = ownSize ? dirty_.translated(-item->pos()) & item->rect() & rect : rect;
    return !visible.isEmpty();
}

void PanelSurfaceDecoder::Before(qsizetype index) {
    if (index < startedTo_) {
        return;
    }
    struct Planned {
        const TGraphic* graphic;
        QRect rect;
        QRect visible;
    };
    std::vector<Planned> planned;
    const qint64 budget = PixelCache::Instance().Budget();
    qint64 plannedBytes = 0;
    qsizetype next = index;
    for (; next < items_.size(); ++next) {
        QRect rect;
        QRect visible;
        const TImage* item = items_.at(next);
        if (!Request(item, rect, visible)) {
            continue;
        }
        const TGraphic& graphic = *item->Picture().Graphic();
        const qint64 cost = graphic.DecodeCost(rect, visible);
        if (cost == 0) {
            continue;
        }
        // The first decode of a run starts even when it alone is over the budget.
        if (plannedBytes > 0 && plannedBytes + cost > budget) {
            break;
        }
        plannedBytes += cost;
        planned.push_back({&graphic, rect, visible});
    }
    startedTo_ = next;
    // The decodes of the last round, fewer than the workers, are split among all of them so
    // that none stays idle while the paint waits.
    const size_t workers = size_t(std::max(1, QThread::idealThreadCount()));
    const size_t lastRound = planned.size() % workers;
    const size_t firstOfLast = planned.size() - lastRound;
    for (size_t i = 0; i < planned.size(); ++i) {
        const Planned& decode = planned[i];
        const int parts = i >= firstOfLast ? int(workers / lastRound) : 1;
        decode.graphic->DecodeAheadInParts(decode.rect, decode.visible, parts);
    }
}
