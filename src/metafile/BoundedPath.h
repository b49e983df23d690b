#pragma once
// Geometry made fit for the painter: a path flattened into line segments and clipped to an
// area, so that what Qt strokes or fills stays inside the area however large the
// coordinates, radii or counts a metafile gives, and Qt's work on it is bounded by the
// area and the number of elements. Curves are split finely only where they come near the
// area, each into at most 2^kMaxCurveDepth segments, and a path keeps at most kMaxPoints
// points; past that, curves are replaced by their chords. Points that are not finite drop
// the figure they belong to.
#include <QPainterPath>
#include <QRectF>

class BoundedPath {
public:
    static constexpr int kMaxCurveDepth = 24;
    static constexpr qsizetype kMaxPoints = qsizetype(1) << 16;
    // How far, in the path's units, a flattened curve may lie from the true one.
    static constexpr double kTolerance = 0.2;

    // True when every point of path, control points included, is finite and inside area:
    // such a path can be drawn as it is.
    static bool Inside(const QPainterPath& path, const QRectF& area);
    // A path of closed polygons inside area that fills the same as path there, with
    // either fill rule (the fill rule is kept).
    static QPainterPath ForFill(const QPainterPath& path, const QRectF& area);
    // The parts of path's figures inside area, as line segments: a figure that does not
    // leave the area keeps its joins, and a closed one stays closed.
    static QPainterPath ForStroke(const QPainterPath& path, const QRectF& area);
};
