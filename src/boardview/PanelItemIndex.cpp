#include "boardview/PanelItemIndex.h"
#include "boardview/TImage.h"
#include <QSet>
#include <algorithm>

namespace {

constexpr int kCellSide = 64;
// An item over more cells than this is kept out of the grid.
constexpr qint64 kMaxCellsPerItem = 64;

int CellOf(int coordinate) {
    // Rounds towards negative infinity, so that negative positions get cells of their own.
    return coordinate >= 0 ? coordinate / kCellSide : -((-coordinate - 1) / kCellSide) - 1;
}

quint64 KeyOf(int column, int row) {
    return (quint64(quint32(column)) << 32) | quint32(row);
}

} // namespace

template <typename Visit> bool PanelItemIndex::ForEachCell(const QRect& rect, Visit visit) {
    const int left = CellOf(rect.left());
    const int right = CellOf(rect.right());
    const int top = CellOf(rect.top());
    const int bottom = CellOf(rect.bottom());
    if ((qint64(right) - left + 1) * (qint64(bottom) - top + 1) > kMaxCellsPerItem) {
        return false;
    }
    for (int column = left; column <= right; ++column) {
        for (int row = top; row <= bottom; ++row) {
            visit(KeyOf(column, row));
        }
    }
    return true;
}

void PanelItemIndex::Place(TImage* item, const QRect& rect) {
    auto it = entries_.find(item);
    if (it == entries_.end()) {
        entries_.insert(item, Entry{rect, ++front_});
        Index(item, rect);
        return;
    }
    Unindex(item, it->rect);
    it->rect = rect;
    Index(item, rect);
}

void PanelItemIndex::Remove(TImage* item) {
    auto it = entries_.find(item);
    if (it != entries_.end()) {
        Unindex(item, it->rect);
        entries_.erase(it);
    }
}

void PanelItemIndex::Raise(TImage* item) {
    auto it = entries_.find(item);
    if (it != entries_.end()) {
        it->order = ++front_;
    }
}

void PanelItemIndex::Lower(TImage* item) {
    auto it = entries_.find(item);
    if (it != entries_.end()) {
        it->order = --back_;
    }
}

void PanelItemIndex::Restack(const QObjectList& children) {
    front_ = 0;
    back_ = 0;
    for (QObject* child : children) {
        auto it = entries_.find(qobject_cast<TImage*>(child));
        if (it != entries_.end()) {
            it->order = ++front_;
        }
    }
}

void PanelItemIndex::Index(TImage* item, const QRect& rect) {
    if (rect.isEmpty()) {
        return;
    }
    if (!ForEachCell(rect, [&](CellKey key) { cells_[key].append(item); })) {
        large_.append(item);
    }
}

void PanelItemIndex::Unindex(TImage* item, const QRect& rect) {
    if (rect.isEmpty()) {
        return;
    }
    const bool inGrid = ForEachCell(rect, [&](CellKey key) {
        auto cell = cells_.find(key);
        if (cell != cells_.end()) {
            cell->removeOne(item);
            if (cell->isEmpty()) {
                cells_.erase(cell);
            }
        }
    });
    if (!inGrid) {
        large_.removeOne(item);
    }
}

QList<TImage*> PanelItemIndex::ItemsMeeting(const QRect& area) const {
    QList<TImage*> found;
    QSet<TImage*> seen;
    const auto take = [&](TImage* item) {
        if (entries_.value(item).rect.intersects(area) && !seen.contains(item)) {
            seen.insert(item);
            found.append(item);
        }
    };
    for (TImage* item : large_) {
        take(item);
    }
    const bool inGrid = ForEachCell(area, [&](CellKey key) {
        for (TImage* item : cells_.value(key)) {
            take(item);
        }
    });
    if (!inGrid) {
        // A repaint of a large area: every item is a candidate.
        found.clear();
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
            if (it->rect.intersects(area)) {
                found.append(it.key());
            }
        }
    }
    std::sort(found.begin(), found.end(), [this](TImage* a, TImage* b) {
        return entries_.value(a).order < entries_.value(b).order;
    });
    return found;
}
