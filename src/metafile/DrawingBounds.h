#pragma once
// Where the drawing of a metafile can show, in target units: the bounds of the target and
// the clip. Shapes given in logical units are tested against it, or cut to it (see
// BoundedPath), so that what the painter gets stays near what shows however large the
// coordinates and pens a metafile gives; a pen reaches some way beyond its line, and the
// area is widened by that reach.
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

class DrawingBounds {
public:
    // Pens reaching further than this, in target units, are never stroked by Qt itself.
    static constexpr double kMaxQtReach = 4096;

    void SetVisible(const QRectF& visible) { visible_ = visible; }
    void SetMapping(const QTransform& logicalToTarget) { logicalToTarget_ = logicalToTarget; }

    // The target and the clip, widened by margin target units.
    QRectF Visible(double margin) const;
    // How far, in target units, a line width logical units wide reaches from its middle,
    // times factor.
    double Reach(double width, double factor) const;
    // Whether the points, in logical units, lie inside the visible area widened by the
    // reach of a pen, so that what they make can be drawn as it is.
    bool PointsInside(const QPointF* points, int count, double reach) const;
    // The part of a shape in logical units that can show, made of line segments inside
    // area (target units) when the shape reaches beyond it.
    QPainterPath Bounded(const QPainterPath& shape, bool fill, const QRectF& area) const;
    // Whether a pen with round joins and caps, halfWidth wide in the units of line (which
    // lineToTarget maps to target units), covers Visible(2) wherever it strokes line: some
    // point of the line lies within its reach of all of that area. The stroke of such a
    // pen is every point within halfWidth of the line, so all that shows of it is then
    // that area, however long and detailed the line.
    bool InsideRoundPen(const QPainterPath& line, double halfWidth,
                        const QTransform& lineToTarget) const;
    // Whether one segment of line, a path of straight lines only, holds Visible(2) in the
    // rectangle that a pen halfWidth wide sweeps along it: a solid pen of any joins and
    // caps then covers all that shows.
    bool InsideSegmentStroke(const QPainterPath& line, double halfWidth,
                             const QTransform& toLine) const;

private:
    // Whether every corner lies within reach of point.
    static bool Within(QPointF point, const QPolygonF& corners, double reach);
    // Whether element i of path is a point on its line, not a control point of a curve.
    static bool OnLine(const QPainterPath& path, int i);
    // Whether every corner lies within reach of the line through a and b, between them.
    static bool Beside(QPointF a, QPointF b, const QPolygonF& corners, double reach);

    QRectF visible_;
    QTransform logicalToTarget_;
};
