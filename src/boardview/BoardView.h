#pragma once
// How a board is shown in its panel: a zoom factor and the board point at the panel's
// top-left corner, as doubles, so that any 32-bit board position at any zoom maps without
// overflow. A board point b shows at panel point (b - origin) * zoom. A panel pixel shows
// the board point under its centre; a board column starts at the first pixel whose centre
// lies on or after it, so that an item is drawn over exactly the pixels that hit it, and
// an item of any size covers one pixel at least. The identity (zoom 1, origin 0) maps
// every whole point to itself.
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QtGlobal>

class BoardView {
public:
    static constexpr double kMinZoom = 1.0 / 64;
    static constexpr double kMaxZoom = 32;
    static constexpr double kStep = 1.25;
    // Panel coordinates are kept within this, far beyond any screen, so a QRect holds them.
    static constexpr qint64 kPanelLimit = qint64(1) << 30;

    // A board point or rectangle in 64 bits; a rectangle by its inclusive edges.
    struct Point {
        qint64 x = 0;
        qint64 y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Box {
        qint64 left = 0;
        qint64 top = 0;
        qint64 right = -1;
        qint64 bottom = -1;
        bool Empty() const { return left > right || top > bottom; }
        bool operator==(const Box&) const = default;
    };

    BoardView() = default;
    BoardView(double zoom, QPointF origin) : zoom_(zoom), origin_(origin) {}

    double Zoom() const { return zoom_; }
    QPointF Origin() const { return origin_; }
    bool IsIdentity() const { return zoom_ == 1.0 && origin_ == QPointF(0, 0); }
    bool operator==(const BoardView&) const = default;

    QPointF ToPanel(QPointF board) const { return (board - origin_) * zoom_; }
    QPointF ToBoard(QPointF panel) const { return panel / zoom_ + origin_; }
    // The board point under the pixel at a panel position (a pointer's position).
    Point BoardPointAt(QPointF panel) const;
    // The panel pixels a board rectangle is drawn over, within kPanelLimit.
    QRect DrawnRect(const Box& box) const;
    // The board rectangle holding every board point of items that may be drawn in a panel
    // area.
    Box BoardBoxOf(const QRect& panelArea) const;

    // This view zoomed by a factor about a panel point, whose board point stays under it.
    // The zoom stays within kMinZoom to kMaxZoom, or where it was when already beyond them;
    // whole powers of kStep are kept exact.
    BoardView ZoomedAbout(QPointF panel, double factor) const;
    // This view moved with the pointer by a panel distance.
    BoardView PannedBy(QPointF distance) const;
    // The largest zoom of at most 1 at which bounds with margin pixels around them fit a
    // panel of the given size, centred there; the identity for empty bounds.
    static BoardView Fitting(const Box& bounds, QSize panel, int margin);

private:
    // The first panel pixel of board coordinate b, along one axis.
    qint64 Edge(double b, double origin) const;

    double zoom_ = 1.0;
    QPointF origin_;
};
