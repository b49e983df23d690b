#include "boardview/PanelItemIndex.h"
#include "boardview/TImage.h"
#include <algorithm>
#include <utility>

namespace {

constexpr int kCellSide = 64;
// An item over more cells than this is kept out of the grid.
constexpr qint64 kMaxCellsPerItem = 64;

qint64 CellOf(qint64 coordinate) {
    // Rounds towards negative infinity, so that negative positions get cells of their own.
    return coordinate >= 0 ? coordinate / kCellSide : -((-coordinate - 1) / kCellSide) - 1;
}

quint64 KeyOf(qint64 column, qint64 row) {
    return (quint64(quint32(column)) << 32) | quint32(row);
}

bool Meets(const PanelItemIndex::Box& one, const PanelItemIndex::Box& other) {
    return !one.Empty() && !other.Empty() && one.left <= other.right && other.left <= one.right &&
           one.top <= other.bottom && other.top <= one.bottom;
}

} // namespace

PanelItemIndex::Box PanelItemIndex::BoxOf(const QRect& rect) {
    // QRect keeps its edges as they are; only its width and height are computed.
    return {rect.left(), rect.top(), rect.right(), rect.bottom()};
}

template <typename Visit>
bool PanelItemIndex::ForEachCell(const Box& box, qint64 maxCells, Visit visit) {
    const qint64 left = CellOf(box.left);
    const qint64 right = CellOf(box.right);
    const qint64 top = CellOf(box.top);
    const qint64 bottom = CellOf(box.bottom);
    const qint64 columns = right - left + 1;
    const qint64 rows = bottom - top + 1;
    // Each side alone first: an area of a far zoomed-out view spans more cells than a
    // product of the two can hold.
    if (columns > maxCells || rows > maxCells || columns * rows > maxCells) {
        return false;
    }
    for (qint64 column = left; column <= right; ++column) {
        for (qint64 row = top; row <= bottom; ++row) {
            visit(KeyOf(column, row));
        }
    }
    return true;
}

void PanelItemIndex::Place(TImage* item, const Box& box) {
    auto it = entries_.find(item);
    if (it == entries_.end()) {
        entries_.insert(item, Entry{box, ++front_});
        Index(item, box, front_);
        return;
    }
    Unindex(item, it->box, it->order);
    it->box = box;
    Index(item, box, it->order);
}

void PanelItemIndex::Remove(TImage* item) {
    auto it = entries_.find(item);
    if (it != entries_.end()) {
        Unindex(item, it->box, it->order);
        entries_.erase(it);
    }
}

void PanelItemIndex::Raise(TImage* item) {
    if (entries_.contains(item)) {
        Reorder(item, ++front_);
    }
}

void PanelItemIndex::Lower(TImage* item) {
    if (entries_.contains(item)) {
        Reorder(item, --back_);
    }
}

void PanelItemIndex::Reorder(TImage* item, qint64 order) {
    const auto it = entries_.find(item);
    const auto large = large_.find(it->order);
    if (large != large_.end()) {
        large_.erase(large);
        large_.emplace(order, item);
    }
    it->order = order;
}

void PanelItemIndex::StackUnder(TImage* item, TImage* above) {
    const auto it = entries_.find(item);
    const auto over = entries_.constFind(above);
    if (it == entries_.end() || over == entries_.cend() || item == above) {
        return;
    }
    const qint64 place = over->order;
    for (Entry& entry : entries_) {
        if (entry.order >= place) {
            ++entry.order;
        }
    }
    it->order = place;
    ++front_;
    std::map<qint64, TImage*> large;
    for (const auto& [order, largeItem] : large_) {
        large.emplace(entries_.value(largeItem).order, largeItem);
    }
    large_.swap(large);
}

void PanelItemIndex::Index(TImage* item, const Box& box, qint64 order) {
    if (box.Empty()) {
        return;
    }
    if (!ForEachCell(box, kMaxCellsPerItem, [&](CellKey key) { cells_[key].append(item); })) {
        large_.emplace(order, item);
    }
}

void PanelItemIndex::Unindex(TImage* item, const Box& box, qint64 order) {
    if (box.Empty()) {
        return;
    }
    const bool inGrid = ForEachCell(box, kMaxCellsPerItem, [&](CellKey key) {
        auto cell = cells_.find(key);
        if (cell != cells_.end()) {
            cell->removeOne(item);
            if (cell->isEmpty()) {
                cells_.erase(cell);
            }
        }
    });
    if (!inGrid) {
        large_.erase(order);
    }
}

QList<TImage*> PanelItemIndex::ItemsMeeting(const Box& area) const {
    return ItemsShowing(area, [](const TImage*) { return false; });
}

// The items of the grid's cells are sorted, and merged from the front with the large ones,
// which are kept in order. Each candidate's entry is looked up once, its order going with
// it into the sort: on a large board the entries lie far apart in memory, and each look-up
// costs a cache miss.
QList<TImage*> PanelItemIndex::ItemsShowing(const Box& area,
                                            const std::function<bool(const TImage*)>& hides) const {
    std::vector<std::pair<qint64, TImage*>> found;
    // An area of more cells than there are items is cheaper to check item by item.
    const qint64 maxCells = std::max<qint64>(kMaxCellsPerItem, entries_.size());
    const bool inGrid = ForEachCell(area, maxCells, [&](CellKey key) {
        const auto cell = cells_.constFind(key);
        if (cell != cells_.cend()) {
            for (TImage* item : *cell) {
                const auto it = entries_.constFind(item);
                if (it != entries_.cend() && Meets(it->box, area)) {
                    found.emplace_back(it->order, item);
                }
            }
        }
    });
    if (!inGrid) {
        found.clear();
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
            if (Meets(it->box, area)) {
                found.emplace_back(it->order, it.key());
            }
        }
    }
    // An item met in several cells comes once.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // Checked item by item, the large ones are among those found already.
    auto large = inGrid ? large_.crbegin() : large_.crend();
    auto small = found.crbegin();
    std::vector<TImage*> shown;
    while (small != found.crend() || large != large_.crend()) {
        TImage* item = nullptr;
        if (large == large_.crend() || (small != found.crend() && small->first > large->first)) {
            item = (small++)->second;
        } else {
            item = (large++)->second;
            if (!Meets(entries_.value(item).box, area)) {
                continue;
            }
        }
        shown.push_back(item);
        if (hides(item)) {
            break;
        }
    }
    return QList<TImage*>(shown.crbegin(), shown.crend());
}

PanelItemIndex::Box PanelItemIndex::BoxOf(const TImage* item) const {
    const auto it = entries_.constFind(const_cast<TImage*>(item));
    return it != entries_.cend() ? it->box : Box{};
}

PanelItemIndex::Box PanelItemIndex::Bounds() const {
    Box bounds;
    for (const Entry& entry : entries_) {
        if (entry.box.Empty()) {
            continue;
        }
        if (bounds.Empty()) {
            bounds = entry.box;
            continue;
        }
        bounds.left = std::min(bounds.left, entry.box.left);
        bounds.top = std::min(bounds.top, entry.box.top);
        bounds.right = std::max(bounds.right, entry.box.right);
        bounds.bottom = std::max(bounds.bottom, entry.box.bottom);
    }
    return bounds;
}

QList<TImage*> PanelItemIndex::AllItems() const {
    std::vector<std::pair<qint64, TImage*>> all;
    all.reserve(size_t(entries_.size()));
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        all.emplace_back(it->order, it.key());
    }
    return BackToFront(all);
}

// An item met in several cells comes once.
QList<TImage*> PanelItemIndex::BackToFront(std::vector<std::pair<qint64, TImage*>>& found) {
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    QList<TImage*> items;
    items.reserve(qsizetype(found.size()));
    for (const auto& entry : found) {
        items.append(entry.second);
    }
    return items;
}
