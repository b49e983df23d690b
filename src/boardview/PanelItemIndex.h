#pragma once
// Where a panel's picture items lie, in cells of a fixed grid, and their stacking order, so
// that a repaint or a hit test looks only at the items near the place it concerns. The
// stacking order is the panel's own, independent of Qt's order of its children: each item
// holds an order number, the front-most the highest, so that bringing an item to the front
// or sending it to the back takes constant time.
#include "boardview/BoardView.h"
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class TImage;

class PanelItemIndex {
public:
    // A rectangle by its inclusive edges, in 64 bits: Qt's own arithmetic on a QRect
    // overflows at the ends of the integer range.
    using Box = BoardView::Box;
    static Box BoxOf(const QRect& rect);

    // Adds an item, or moves it to rect; a new item lies in front of all others.
    void Place(TImage* item, const QRect& rect) { Place(item, BoxOf(rect)); }
    void Place(TImage* item, const Box& box);
    void Remove(TImage* item);
    // Brings an item in front of all others, or behind them.
    void Raise(TImage* item);
    void Lower(TImage* item);
    // Puts an item just behind another one; this renumbers every item.
    void StackUnder(TImage* item, TImage* above);

    qsizetype Count() const { return entries_.size(); }
    // The items whose indexed rectangle meets area, back to front.
    QList<TImage*> ItemsMeeting(const QRect& area) const { return ItemsMeeting(BoxOf(area)); }
    QList<TImage*> ItemsMeeting(const Box& area) const;
    // The same from the front-most one for which hides is true on, or all when it is true
    // for none: walking from the front, the index stops there, so the items behind cost
    // nothing.
    QList<TImage*> ItemsShowing(const QRect& area,
                                const std::function<bool(const TImage*)>& hides) const {
        return ItemsShowing(BoxOf(area), hides);
    }
    QList<TImage*> ItemsShowing(const Box& area,
                                const std::function<bool(const TImage*)>& hides) const;
    // The rectangle an item is indexed at; an empty one for an item not indexed.
    Box BoxOf(const TImage* item) const;
    // The smallest rectangle holding every item's, which takes a look at every item.
    Box Bounds() const;
    // Every item, back to front.
    QList<TImage*> AllItems() const;

private:
    struct Entry {
        Box box;
        qint64 order = 0;
    };
    using CellKey = quint64;

    void Index(TImage* item, const Box& box, qint64 order);
    void Unindex(TImage* item, const Box& box, qint64 order);
    // Gives an item a new order number, also where it is kept among the large ones.
    void Reorder(TImage* item, qint64 order);
    static QList<TImage*> BackToFront(std::vector<std::pair<qint64, TImage*>>& found);
    // Calls visit for every cell key of box; false when box spans more than maxCells cells.
    template <typename Visit> static bool ForEachCell(const Box& box, qint64 maxCells, Visit visit);

    QHash<TImage*, Entry> entries_;
    QHash<CellKey, QList<TImage*>> cells_;
    // Items too large for the grid, by order number: checked on every query, from the
    // front.
    std::map<qint64, TImage*> large_;
    qint64 front_ = 0;
    qint64 back_ = 0;
};
