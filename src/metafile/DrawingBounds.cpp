#include "metafile/DrawingBounds.h"
#include "metafile/BoundedPath.h"
#include <cmath>

QRectF DrawingBounds::Visible(double margin) const {
    return visible_.adjusted(-margin, -margin, margin, margin);
}

double DrawingBounds::Reach(double width, double factor) const {
    constexpr double kSlack = 2; // a pixel of rounding either way
    const QTransform& t = logicalToTarget_;
    // at least the most the mapping stretches any length
    const double stretch =
        std::sqrt(t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22());
    const double reach = std::abs(width) * stretch / 2 * factor + kSlack;
    return std::isfinite(reach) ? reach : kSlack; // such a mapping draws nothing
}

bool DrawingBounds::PointsInside(const QPointF* points, int count, double reach) const {
    if (reach > kMaxQtReach) {
        return false;
    }
    const QRectF area = Visible(reach);
    for (int i = 0; i < count; ++i) {
        const QPointF p = logicalToTarget_.map(points[i]);
        // written so that a coordinate that is not a number counts as outside
        if (!(p.x() >= area.left() && p.x() <= area.right() && p.y() >= area.top() &&
              p.y() <= area.bottom())) {
            return false;
        }
    }
    return true;
}

QPainterPath DrawingBounds::Bounded(const QPainterPath& shape, bool fill,
                                    const QRectF& area) const {
    const QPainterPath target = logicalToTarget_.map(shape);
    if (BoundedPath::Inside(target, area)) {
        return shape;
    }
    bool invertible = false;
    const QTransform back = logicalToTarget_.inverted(&invertible);
    if (!invertible) {
        return QPainterPath();
    }
    // Mapped back to logical units, so that pens and brushes keep their mapping.
    return back.map(fill ? BoundedPath::ForFill(target, area)
                         : BoundedPath::ForStroke(target, area));
}

bool DrawingBounds::Within(QPointF point, const QPolygonF& corners, double reach) {
    for (const QPointF corner : corners) {
        const QPointF d = corner - point;
        // written so that a distance that is not a number counts as too far
        if (!(d.x() * d.x() + d.y() * d.y() <= reach * reach)) {
            return false;
        }
    }
    return true;
}

bool DrawingBounds::OnLine(const QPainterPath& path, int i) {
    const QPainterPath::ElementType type = path.elementAt(i).type;
    const bool lastOfCurve = i + 1 == path.elementCount() ||
                             path.elementAt(i + 1).type != QPainterPath::CurveToDataElement;
    return type == QPainterPath::MoveToElement || type == QPainterPath::LineToElement ||
           (type == QPainterPath::CurveToDataElement && lastOfCurve);
}

bool DrawingBounds::Beside(QPointF a, QPointF b, const QPolygonF& corners, double reach) {
    constexpr double kRounding = 1e-6; // a share of the length kept off either end
    const QPointF d = b - a;
    const double length = std::sqrt(d.x() * d.x() + d.y() * d.y());
    if (!(length > 0) || !std::isfinite(length)) {
        return false;
    }
    const QPointF along = d / length;
    for (const QPointF corner : corners) {
        const QPointF c = corner - a;
        const double t = c.x() * along.x() + c.y() * along.y();
        const double off = c.x() * along.y() - c.y() * along.x();
        // written so that a value that is not a number counts as outside
        if (!(t >= length * kRounding && t <= length * (1 - kRounding) && std::abs(off) <= reach)) {
            return false;
        }
    }
    return true;
}

bool DrawingBounds::InsideSegmentStroke(const QPainterPath& line, double halfWidth,
                                        const QTransform& toLine) const {
    constexpr double kRounding = 1e-6; // a share of the width kept off its edges
    const QPolygonF corners = toLine.map(QPolygonF(Visible(2)));
    const double reach = halfWidth * (1 - kRounding);
    for (int i = 1; i < line.elementCount(); ++i) {
        const QPainterPath::Element e = line.elementAt(i);
        if (e.isLineTo() && Beside(line.elementAt(i - 1), e, corners, reach)) {
            return true;
        }
    }
    return false;
}

bool DrawingBounds::InsideRoundPen(const QPainterPath& line, double halfWidth,
                                   const QTransform& lineToTarget) const {
    // Qt's round joins and caps are cubic arcs, within a thousandth of their radius.
    constexpr double kArcError = 1e-3;
    const double reach = halfWidth * (1 - kArcError);
    bool invertible = false;
    const QTransform toLine = lineToTarget.inverted(&invertible);
    if (!invertible || !(reach > 0) || !std::isfinite(reach)) {
        return false;
    }
    // The area is convex: within reach of its corners is within reach of all of it.
    const QPolygonF corners = toLine.map(QPolygonF(Visible(2)));
    // A figure counts when it is drawn: it goes beyond its start, and all its points are
    // finite on the target (see BoundedPath).
    bool finite = true, drawn = false, near = false;
    QPointF start;
    for (int i = 0; i < line.elementCount(); ++i) {
        const QPainterPath::Element e = line.elementAt(i);
        if (e.isMoveTo()) {
            if (finite && drawn && near) {
                return true;
            }
            finite = true, drawn = false, near = false;
            start = e;
        }
        const QPointF target = lineToTarget.map(QPointF(e));
        finite = finite && std::isfinite(target.x()) && std::isfinite(target.y());
        drawn = drawn || QPointF(e) != start;
        near = near || (OnLine(line, i) && Within(e, corners, reach));
    }
    return finite && drawn && near;
}
