#include "boardview/PanelSurfaceDecoder.h"
#include "boardview/TImage.h"
#include "graphics/PixelCache.h"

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
    const qint64 budget = PixelCache::Instance().Budget();
    qint64 planned = 0;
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
        if (planned > 0 && planned + cost > budget) {
            break;
        }
        planned += cost;
        graphic.DecodeAhead(rect, visible);
    }
    startedTo_ = next;
}
