/*
 * Cuts paths down to a rectangle in two stages. Flattening walks the path's elements and gives one
 * list of points per figure; each list is then clipped either as a closed polygon, for fills, or
 * segment by segment, for outlines. The two need different clipping, because a clipped polygon
 * gains edges along the border of the area, which an outline must not show. Figures with a
 * coordinate that is not finite are dropped in the first stage, so clipping starts from finite
 * points. No state outlives a call.
 */
#include "metafile/BoundedPath.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Figure = std::vector<QPointF>;

struct Cubic {
    QPointF p0, p1, p2, p3;
};

bool Finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QPointF ClampInto(QPointF p, const QRectF& area) {
    return QPointF(std::clamp(p.x(), area.left(), area.right()),
                   std::clamp(p.y(), area.top(), area.bottom()));
}

// Where the box of the curve's control points, which holds the curve, lies against the area.
enum class HullPlace { Apart, Across, Within };

HullPlace PlaceOfHull(const Cubic& c, const QRectF& area) {
    const double minX = std::min({c.p0.x(), c.p1.x(), c.p2.x(), c.p3.x()});
    const double maxX = std::max({c.p0.x(), c.p1.x(), c.p2.x(), c.p3.x()});
    const double minY = std::min({c.p0.y(), c.p1.y(), c.p2.y(), c.p3.y()});
    const double maxY = std::max({c.p0.y(), c.p1.y(), c.p2.y(), c.p3.y()});
    if (!(minX <= area.right() && maxX >= area.left() && minY <= area.bottom() &&
          maxY >= area.top())) {
        return HullPlace::Apart;
    }
    const bool within =
        minX >= area.left() && maxX <= area.right() && minY >= area.top() && maxY <= area.bottom();
    return within ? HullPlace::Within : HullPlace::Across;
}

// Whether the chord lies within the tolerance of the curve.
bool Flat(const Cubic& c) {
    // u and v are three times the distance of each inner control point from the point a third of
    // the way along the chord at its end. For (0,0), (1,h), (2,h), (3,0) both y parts are 3h, so
    // the test 9h² <= 16 * 0.04 holds up to h = 0.267, where the curve rises 0.75h = 0.2 above its
    // chord: just the tolerance.
    const double ux = 3 * c.p1.x() - 2 * c.p0.x() - c.p3.x();
    const double uy = 3 * c.p1.y() - 2 * c.p0.y() - c.p3.y();
    const double vx = 3 * c.p2.x() - c.p0.x() - 2 * c.p3.x();
    const double vy = 3 * c.p2.y() - c.p0.y() - 2 * c.p3.y();
    const double tolerance = BoundedPath::kTolerance;
    return std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy) <= 16 * tolerance * tolerance;
}

// De Casteljau's split at the middle of the parameter. Both halves share mid, so no gap can open
// between them. The outputs must not be the same object as c, which is still read after left is
// written.
void Halve(const Cubic& c, Cubic& left, Cubic& right) {
    const QPointF a = (c.p0 + c.p1) / 2, b = (c.p1 + c.p2) / 2, d = (c.p2 + c.p3) / 2;
    const QPointF ab = (a + b) / 2, bd = (b + d) / 2, mid = (ab + bd) / 2;
    left = {c.p0, a, ab, mid};
    right = {mid, bd, d, c.p3};
}

// Turns a path into figures of points; curves far from the area become their chords,
// which changes neither the fill nor the outline inside the area.
class Flattening {
public:
    explicit Flattening(const QRectF& area) : area_(area) {}

    std::vector<Figure> Run(const QPainterPath& path) {
        const int count = path.elementCount();
        for (int i = 0; i < count; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo() || current_.empty()) {
                EndFigure();
                Add(e);
            } else if (e.isLineTo()) {
                Add(e);
            } else if (e.isCurveTo() && i + 2 < count) {
                // A curve takes three elements: its first control point, the second one and the
                // end point. The loop's own increment steps over the first, so only two are
                // skipped here.
                const QPointF c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
                i += 2;
                if (Finite(e) && Finite(c2) && Finite(end)) {
                    // Across stands here for "not yet known", which makes AddCubic test the hull
                    // itself.
                    AddCubic({current_.back(), e, c2, end}, BoundedPath::kMaxCurveDepth,
                             HullPlace::Across);
                } else {
                    // The walk goes on, but EndFigure will drop the whole figure, not only this
                    // curve.
                    finite_ = false;
                }
            }
        }
        EndFigure();
        // Returned by value, since the callers loop over the result of a temporary Flattening that
        // is gone before the first pass. The list is moved out, so an object serves one Run.
        return std::move(figures_);
    }

private:
    // points_ counts over the whole path and is not reset between figures, so kMaxPoints is one
    // budget for all of them. Moves and lines are added even past it; only the splitting of curves
    // stops.
    void Add(QPointF p) {
        finite_ = finite_ && Finite(p);
        current_.push_back(p);
        ++points_;
    }

    // The halves of a curve lie in its hull: those of a curve within the area are too.
    void AddCubic(const Cubic& c, int depth, HullPlace place) {
        if (place != HullPlace::Within) {
            place = PlaceOfHull(c, area_);
        }
        // Only the end point is added, as the start is already the last point of the figure.
        // Replacing a curve whose hull is apart by its chord is harmless: both lie in a box that
        // misses the area, so the loop between them winds round no point of it.
        if (depth == 0 || points_ >= BoundedPath::kMaxPoints || place == HullPlace::Apart ||
            Flat(c)) {
            Add(c.p3);
            return;
        }
        Cubic left, right;
        Halve(c, left, right);
        // The left half goes first, because Add appends points in drawing order.
        AddCubic(left, depth - 1, place);
        AddCubic(right, depth - 1, place);
    }

    void EndFigure() {
        if (finite_ && !current_.empty()) {
            figures_.push_back(std::move(current_));
        }
        // A moved-from vector has no promised content, so it is emptied before the next figure
        // starts.
        current_.clear();
        finite_ = true;
    }

    const QRectF& area_;
    qsizetype points_ = 0;
    Figure current_;
    bool finite_ = true;
    std::vector<Figure> figures_;
};

// Liang-Barsky: clips the segment a-b to the area; false when nothing of it is inside.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& area) {
    // Two finite ends can still lie so far apart that their difference overflows; such a segment
    // is dropped.
    const QPointF start = a, d = b - a;
    if (!std::isfinite(d.x()) || !std::isfinite(d.y())) {
        return false;
    }
    double t0 = 0, t1 = 1;
    // From x = -10 to 30 against an area from 0 to 20, the left side gives t = -10 / -40 = 0.25
    // and the right side 30 / 40 = 0.75, so the part from 0.25 to 0.75 stays. With p == 0 the
    // segment runs along the side, and q alone tells whether it is on the inner side.
    auto edge = [&](double p, double q) { // the part where p * t <= q
        if (p == 0) {
            return q >= 0;
        }
        const double t = q / p;
        if (p < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        return t0 <= t1;
    };
    if (!edge(-d.x(), start.x() - area.left()) || !edge(d.x(), area.right() - start.x()) ||
        !edge(-d.y(), start.y() - area.top()) || !edge(d.y(), area.bottom() - start.y())) {
        return false;
    }
    // An end that was not cut keeps its value, which AddStrokeParts compares with the figure's
    // point to see whether the line goes on.
    if (t1 < 1) {
        b = ClampInto(start + t1 * d, area);
    }
    if (t0 > 0) {
        a = ClampInto(start + t0 * d, area);
    }
    return true;
}

void AddStrokeParts(const Figure& figure, const QRectF& area, QPainterPath& out) {
    bool joined = false; // whether out's current figure ends where the next segment starts
    for (size_t i = 1; i < figure.size(); ++i) {
        QPointF a = figure[i - 1], b = figure[i];
        if (!ClipSegment(a, b, area)) {
            joined = false;
            continue;
        }
        // After a cut the next part starts with a move, so no line joins the exit point to the
        // point of return.
        if (!joined || a != figure[i - 1]) {
            out.moveTo(a);
        }
        out.lineTo(b);
        joined = b == figure[i];
    }
}

// Sutherland-Hodgman against one side of the area: keeps what inside() holds, and puts
// where an edge crosses the side onto the side. Points inside keep their winding numbers.
template <typename Inside, typename Cross>
Figure ClipToSide(const Figure& in, Inside inside, Cross cross) {
    Figure out;
    out.reserve(in.size() + 4);
    for (size_t i = 0; i < in.size(); ++i) {
        // The last point is paired with the first, which closes open figures as a fill does. An
        // empty figure never reaches the modulo.
        const QPointF a = in[i], b = in[(i + 1) % in.size()];
        const bool aIn = inside(a), bIn = inside(b);
        if (aIn) {
            out.push_back(a);
        }
        if (aIn != bIn) {
            out.push_back(cross(a, b));
        }
    }
    return out;
}

Figure ClipPolygon(Figure figure, const QRectF& area) {
    // Called only for edges with one end on each side of x, so the divisor is not zero. From
    // (-10,0) to (30,40) at x = 0, t is 0.25 and y is 10.
    auto atX = [](QPointF a, QPointF b, double x) {
        const double t = (x - a.x()) / (b.x() - a.x());
        return QPointF(x, a.y() + t * (b.y() - a.y()));
    };
    auto atY = [](QPointF a, QPointF b, double y) {
        const double t = (y - a.y()) / (b.y() - a.y());
        return QPointF(a.x() + t * (b.x() - a.x()), y);
    };
    const double l = area.left(), r = area.right(), t = area.top(), b = area.bottom();
    figure = ClipToSide(
        figure, [l](QPointF p) { return p.x() >= l; },
        [&](QPointF p, QPointF q) { return atX(p, q, l); });
    figure = ClipToSide(
        figure, [r](QPointF p) { return p.x() <= r; },
        [&](QPointF p, QPointF q) { return atX(p, q, r); });
    figure = ClipToSide(
        figure, [t](QPointF p) { return p.y() >= t; },
        [&](QPointF p, QPointF q) { return atY(p, q, t); });
    figure = ClipToSide(
        figure, [b](QPointF p) { return p.y() <= b; },
        [&](QPointF p, QPointF q) { return atY(p, q, b); });
    for (QPointF& p : figure) {
        p = ClampInto(p, area); // rounding must not carry a crossing outside
    }
    return figure;
}

} // namespace

bool BoundedPath::Inside(const QPainterPath& path, const QRectF& area) {
    if (path.isEmpty()) {
        return true;
    }
    const QRectF box = path.controlPointRect();
    // Comparisons with a coordinate that is not a number fail, so such paths are outside.
    return box.left() >= area.left() && box.right() <= area.right() && box.top() >= area.top() &&
           box.bottom() <= area.bottom();
}

QPainterPath BoundedPath::ForFill(const QPainterPath& path, const QRectF& area) {
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (const Figure& figure : Flattening(area).Run(path)) {
        const Figure clipped = ClipPolygon(figure, area);
        // Fewer than three points enclose nothing.
        if (clipped.size() < 3) {
            continue;
        }
        out.moveTo(clipped[0]);
        for (size_t i = 1; i < clipped.size(); ++i) {
            out.lineTo(clipped[i]);
        }
        out.closeSubpath();
    }
    return out;
}

QPainterPath BoundedPath::ForStroke(const QPainterPath& path, const QRectF& area) {
    QPainterPath out;
    // Cut ends get the pen's caps, so the area must already be widened by the pen's reach to keep
    // them out of sight, as StrokeVisible does.
    for (const Figure& figure : Flattening(area).Run(path)) {
        AddStrokeParts(figure, area, out);
    }
    return out;
}
