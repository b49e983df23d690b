// The canvas's drawing calls for lines, shapes, regions, bitmaps and paths.
#include "metafile/BoundedPath.h"
#include "metafile/MetafileCanvas.h"
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

// The parametric angle, in degrees, at which the radial from the box's centre through
// point meets the ellipse in the box.
double EllipseAngle(const QRectF& box, QPointF point) {
    const QPointF c = box.center();
    const double rx = std::max(box.width() / 2, 1e-9), ry = std::max(box.height() / 2, 1e-9);
    return std::atan2(-(point.y() - c.y()) / ry, (point.x() - c.x()) / rx) * 180 / M_PI;
}

QPolygonF PolygonOf(const QPointF* points, int count) {
    return QPolygonF(QList<QPointF>(points, points + count));
}

QPainterPath PolylineOf(const QPointF* points, int count) {
    QPainterPath line;
    line.addPolygon(PolygonOf(points, count));
    return line;
}

// The point at an angle, in degrees counter-clockwise, on the ellipse in box, as Qt's
// arcs place it; an empty box has its centre only.
QPointF PointOnEllipse(const QRectF& box, double degrees) {
    if (box.isNull()) {
        return box.center();
    }
    QPainterPath at;
    at.arcMoveTo(box, degrees);
    return at.currentPosition();
}

// Where a path starts, or fallback when it is empty.
QPointF StartOf(const QPainterPath& path, QPointF fallback) {
    return path.isEmpty() ? fallback : QPointF(path.elementAt(0));
}

QPolygonF Corners(const QRectF& box) {
    return QPolygonF({box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()});
}

} // namespace

// ---- Lines and shapes ----

void MetafileCanvas::MoveTo(QPointF point) {
    state_.position = point;
    if (inPath_) {
        path_.moveTo(logicalToTarget_.map(point));
    }
}

void MetafileCanvas::LineTo(QPointF point) {
    if (inPath_) {
        if (path_.elementCount() == 0) {
            path_.moveTo(logicalToTarget_.map(state_.position));
        }
        path_.lineTo(logicalToTarget_.map(point));
    } else if (!DrawsNothing()) {
        const QPointF ends[] = {state_.position, point};
        if (PointsInside(ends, 2)) {
            PrepareToDraw();
            painter_.drawLine(state_.position, point);
        } else {
            DrawShape(PolylineOf(ends, 2), false);
        }
    }
    state_.position = point;
}

void MetafileCanvas::Polyline(const QPointF* points, int count) {
    if (count < 2) {
        return;
    }
    if (inPath_) {
        path_.addPolygon(logicalToTarget_.map(PolygonOf(points, count)));
        return;
    }
    if (DrawsNothing()) {
        return;
    }
    if (!PointsInside(points, count)) {
        DrawShape(PolylineOf(points, count), false);
        return;
    }
    PrepareToDraw();
    painter_.drawPolyline(points, count);
}

void MetafileCanvas::PolylineTo(const QPointF* points, int count) {
    for (int i = 0; i < count; ++i) {
        LineTo(points[i]);
    }
}

void MetafileCanvas::Polygon(const QPointF* points, int count) {
    if (count < 2) {
        return;
    }
    if (inPath_) {
        QPolygonF polygon = logicalToTarget_.map(PolygonOf(points, count));
        path_.addPolygon(polygon);
        path_.closeSubpath();
        return;
    }
    if (DrawsNothing()) {
        return;
    }
    if (!PointsInside(points, count)) {
        QPainterPath shape = PolylineOf(points, count);
        shape.closeSubpath();
        shape.setFillRule(state_.fillRule);
        DrawShape(shape, true);
        return;
    }
    PrepareToDraw();
    if (state_.brush.style == MetafileBrush::Hatched && state_.bkMode == 2) {
        QPainterPath shape;
        shape.addPolygon(PolygonOf(points, count));
        shape.setFillRule(state_.fillRule);
        FillWithBackground(shape, state_.brush);
    }
    painter_.drawPolygon(points, count, state_.fillRule);
}

void MetafileCanvas::PolyPolygon(const QPointF* points, const std::vector<int>& counts) {
    QPainterPath shape;
    shape.setFillRule(state_.fillRule);
    for (int count : counts) {
        if (count >= 2) {
            shape.addPolygon(PolygonOf(points, count));
            shape.closeSubpath();
        }
        points += count;
    }
    DrawShape(shape, true);
}

void MetafileCanvas::PolyPolyline(const QPointF* points, const std::vector<int>& counts) {
    for (int count : counts) {
        Polyline(points, count);
        points += count;
    }
}

void MetafileCanvas::PolyBezier(const QPointF* points, int count) {
    if (count < 4) {
        return;
    }
    QPainterPath shape(points[0]);
    for (int i = 1; i + 2 < count; i += 3) {
        shape.cubicTo(points[i], points[i + 1], points[i + 2]);
    }
    DrawShape(shape, false);
}

void MetafileCanvas::PolyBezierTo(const QPointF* points, int count) {
    if (count < 3) {
        return;
    }
    QPainterPath shape(state_.position);
    int i = 0;
    for (; i + 2 < count; i += 3) {
        shape.cubicTo(points[i], points[i + 1], points[i + 2]);
    }
    if (inPath_ && path_.elementCount() > 0) {
        path_.connectPath(logicalToTarget_.map(shape));
    } else {
        DrawShape(shape, false);
    }
    state_.position = points[i - 1];
}

void MetafileCanvas::PolyDraw(const QPointF* points, const quint8* types, int count) {
    QPainterPath shape(state_.position);
    for (int i = 0; i < count; ++i) {
        const int kind = types[i] & ~PtCloseFigure;
        if (kind == PtMoveTo) {
            shape.moveTo(points[i]);
        } else if (kind == PtBezierTo && i + 2 < count) {
            shape.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            shape.lineTo(points[i]);
        }
        if (types[i] & PtCloseFigure) {
            shape.closeSubpath();
        }
    }
    if (count > 0) {
        state_.position = points[count - 1];
    }
    DrawShape(shape, false);
}

void MetafileCanvas::Rectangle(const QRectF& box) {
    const QPolygonF corners = Corners(box);
    if (!inPath_ && !DrawsNothing() && state_.brush.style != MetafileBrush::Hatched &&
        PointsInside(corners.constData(), 4)) {
        PrepareToDraw(); // the common case, without building a path
        painter_.drawRect(box.normalized());
        return;
    }
    QPainterPath shape;
    shape.addRect(box.normalized());
    DrawShape(shape, true);
}

void MetafileCanvas::RoundRect(const QRectF& box, QSizeF corner) {
    QPainterPath shape;
    shape.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2,
                         std::abs(corner.height()) / 2);
    DrawShape(shape, true);
}

void MetafileCanvas::Ellipse(const QRectF& box) {
    const QPolygonF corners = Corners(box);
    if (!inPath_ && !DrawsNothing() && state_.brush.style != MetafileBrush::Hatched &&
        PointsInside(corners.constData(), 4)) {
        PrepareToDraw();
        painter_.drawEllipse(box.normalized());
        return;
    }
    QPainterPath shape;
    shape.addEllipse(box.normalized());
    DrawShape(shape, true);
}

// closing: 0 open arc, 1 chord, 2 pie
QPainterPath MetafileCanvas::ArcPath(const QRectF& rawBox, QPointF start, QPointF end,
                                     int closing) const {
    const QRectF box = rawBox.normalized();
    const double a0 = EllipseAngle(box, start), a1 = EllipseAngle(box, end);
    // Arcs run counter-clockwise as seen on the device unless the direction says otherwise.
    const bool clockwise = state_.arcClockwise != (logicalToTarget_.determinant() < 0);
    double sweep = clockwise ? a0 - a1 : a1 - a0;
    sweep = std::fmod(sweep + 720.0, 360.0);
    if (sweep <= 1e-9) {
        sweep = 360;
    }
    if (clockwise) {
        sweep = -sweep;
    }
    QPainterPath shape;
    if (closing == 2) {
        shape.moveTo(box.center());
    } else {
        shape.arcMoveTo(box, a0);
    }
    shape.arcTo(box, a0, sweep);
    if (closing != 0) {
        shape.closeSubpath();
    }
    return shape;
}

void MetafileCanvas::Arc(const QRectF& box, QPointF start, QPointF end) {
    DrawShape(ArcPath(box, start, end, 0), false);
}

void MetafileCanvas::ArcTo(const QRectF& box, QPointF start, QPointF end) {
    QPainterPath arc = ArcPath(box, start, end, 0);
    QPainterPath shape(state_.position);
    shape.lineTo(StartOf(arc, box.normalized().center()));
    shape.connectPath(arc);
    state_.position = arc.isEmpty() ? box.normalized().center() : arc.currentPosition();
    DrawShape(shape, false);
}

void MetafileCanvas::Chord(const QRectF& box, QPointF start, QPointF end) {
    DrawShape(ArcPath(box, start, end, 1), true);
}

void MetafileCanvas::Pie(const QRectF& box, QPointF start, QPointF end) {
    DrawShape(ArcPath(box, start, end, 2), true);
}

// Angles a whole turn apart give the same arc, and Qt's arc code walks quarter turns from
// the angle it is given, so angles are reduced to one turn first. A sweep of more than a
// turn draws the whole circle and ends where the full sweep ends.
void MetafileCanvas::AngleArc(QPointF center, double radius, double startDegrees,
                              double sweepDegrees) {
    if (!std::isfinite(radius) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) {
        return;
    }
    const double start = std::fmod(startDegrees, 360.0);
    const double end = start + std::fmod(sweepDegrees, 360.0);
    const double sweep = std::clamp(sweepDegrees, -360.0, 360.0);
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    arc.arcTo(box, start, sweep);
    QPainterPath shape(state_.position);
    shape.lineTo(StartOf(arc, center));
    shape.connectPath(arc);
    state_.position = PointOnEllipse(box, end);
    DrawShape(shape, false);
}

void MetafileCanvas::SetPixel(QPointF point, QColor color) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    const QPointF at = logicalToTarget_.map(point);
    painter_.setTransform(base_);
    painter_.fillRect(QRectF(std::floor(at.x()), std::floor(at.y()), 1, 1), color);
    transformDirty_ = true;
}

// ---- Regions and bitmaps ----

void MetafileCanvas::FillRegion(const QPainterPath& region, const MetafileBrush& brush) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    PrepareToDraw();
    const QPainterPath visible = Bounded(region, true, Visible(2));
    FillWithBackground(visible, brush);
    painter_.fillPath(visible, MakeBrush(brush, painter_.transform()));
}

void MetafileCanvas::FrameRegion(const QPainterPath& region, const MetafileBrush& brush,
                                 QSizeF width) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    PrepareToDraw();
    const double penWidth = std::max(1.0, std::abs(width.width())) * 2;
    const double reach = Reach(penWidth, M_SQRT2);
    const QPainterPath visible = Bounded(region, true, Visible(reach));
    QPen pen(MakeBrush(brush, painter_.transform()), penWidth);
    painter_.save();
    painter_.setClipPath(Bounded(region, true, Visible(2)), Qt::IntersectClip);
    StrokeVisible(visible, pen, logicalToTarget_, reach);
    painter_.restore();
    MarkDirty();
}

void MetafileCanvas::PatBlt(const QRectF& box, quint32 rop) {
    if (inPath_) {
        return;
    }
    PrepareToDraw();
    const QRectF r = box.normalized();
    switch (rop) {
    case 0x00: // blackness
        painter_.fillRect(r, Qt::black);
        break;
    case 0xFF: // whiteness
        painter_.fillRect(r, Qt::white);
        break;
    case 0xF0: // pattern copy
    {
        QPainterPath shape;
        shape.addRect(r);
        FillWithBackground(shape, state_.brush);
        painter_.fillRect(r, MakeBrush(state_.brush, painter_.transform()));
        break;
    }
    default: // inverting and no-op operations leave the surface alone
        break;
    }
}

void MetafileCanvas::DrawImage(const QRectF& box, const QImage& image, const QRectF& source,
                               quint32 rop) {
    if (rop == 0xF0 || rop == 0x00 || rop == 0xFF) { // these ignore the source
        PatBlt(box, rop);
        return;
    }
    if (inPath_ || image.isNull() || box.width() == 0 || box.height() == 0) {
        return;
    }
    const QRectF src = source.intersected(QRectF(image.rect()));
    if (src.isEmpty()) {
        return;
    }
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    QImage picture = image;
    switch (rop) {
    case 0xCC:
        break;
    case 0x33:
        picture.invertPixels();
        break;
    case 0x88:
    case 0xEE:
    case 0x66: {
        const bool raster =
            painter_.paintEngine() && painter_.paintEngine()->type() == QPaintEngine::Raster;
        if (raster) {
            mode = rop == 0x88   ? QPainter::RasterOp_SourceAndDestination
                   : rop == 0xEE ? QPainter::RasterOp_SourceOrDestination
                                 : QPainter::RasterOp_SourceXorDestination;
        }
        break;
    }
    case 0xAA:
    case 0x55:
        return;
    default:
        break;
    }
    // A negative width or height mirrors the picture.
    const QTransform place(box.width() < 0 ? -1 : 1, 0, 0, box.height() < 0 ? -1 : 1, box.left(),
                           box.top());
    const QRectF dest(0, 0, std::abs(box.width()), std::abs(box.height()));
    QTransform toDevice = place * logicalToTarget_ * base_;
    QRectF from = src;
    // Qt's scaled drawing of images reads outside them under a mirroring scale (seen with
    // destinations under a pixel high): the picture is mirrored instead, the scale positive.
    if (toDevice.type() <= QTransform::TxScale && (toDevice.m11() < 0 || toDevice.m22() < 0)) {
        const bool h = toDevice.m11() < 0, v = toDevice.m22() < 0;
        picture = picture.mirrored(h, v);
        from = QRectF(h ? picture.width() - src.right() : src.left(),
                      v ? picture.height() - src.bottom() : src.top(), src.width(), src.height());
        toDevice =
            QTransform(h ? -1 : 1, 0, 0, v ? -1 : 1, h ? dest.width() : 0, v ? dest.height() : 0) *
            toDevice;
    }
    painter_.save();
    painter_.setTransform(toDevice);
    painter_.setCompositionMode(mode);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, state_.stretchMode == 4);
    painter_.drawImage(dest, picture, from);
    painter_.restore();
    MarkDirty();
}

void MetafileCanvas::GradientRect(const QRectF& box, QColor from, QColor to, bool vertical) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    PrepareToDraw();
    const QRectF r = box.normalized();
    QLinearGradient gradient(box.topLeft(), vertical ? QPointF(box.left(), box.bottom())
                                                     : QPointF(box.right(), box.top()));
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter_.fillRect(r, gradient);
}

void MetafileCanvas::GradientTriangle(const QPolygonF& triangle, QColor a, QColor b, QColor c) {
    if (inPath_ || DrawsNothing() || triangle.size() != 3) {
        return;
    }
    PrepareToDraw();
    // One colour per triangle, the mean of its corners: close for the fine meshes
    // that drawing programs write.
    const QColor mean((a.red() + b.red() + c.red()) / 3, (a.green() + b.green() + c.green()) / 3,
                      (a.blue() + b.blue() + c.blue()) / 3);
    QPainterPath shape;
    shape.addPolygon(triangle);
    shape.closeSubpath();
    painter_.fillPath(Bounded(shape, true, Visible(2)), mean);
}

// ---- Paths ----

void MetafileCanvas::BeginPath() {
    inPath_ = true;
    path_ = QPainterPath();
}

void MetafileCanvas::AbortPath() {
    inPath_ = false;
    path_ = QPainterPath();
}

void MetafileCanvas::CloseFigure() {
    if (inPath_) {
        path_.closeSubpath();
    }
}

void MetafileCanvas::FillPath() {
    FinishPath(true, false);
}

void MetafileCanvas::StrokePath() {
    FinishPath(false, true);
}

void MetafileCanvas::StrokeAndFillPath() {
    FinishPath(true, true);
}

void MetafileCanvas::FinishPath(bool fill, bool stroke) {
    inPath_ = false;
    if (fill) {
        path_.setFillRule(state_.fillRule);
    }
    if (!DrawsNothing()) {
        painter_.setTransform(base_);
        if (fill) {
            const QRectF area = Visible(2);
            const QPainterPath visible =
                BoundedPath::Inside(path_, area) ? path_ : BoundedPath::ForFill(path_, area);
            FillWithBackground(visible, state_.brush);
            painter_.fillPath(visible, MakeBrush(state_.brush, painter_.transform()));
        }
        if (stroke) {
            StrokeVisible(path_, MakePen(PenScale()), QTransform(), PenReach());
        }
        transformDirty_ = true;
    }
    path_ = QPainterPath();
}

void MetafileCanvas::SelectClipPath(int mode) {
    inPath_ = false;
    path_.setFillRule(state_.fillRule);
    CombineClip(path_, mode);
    path_ = QPainterPath();
}
