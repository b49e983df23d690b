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
