// The canvas's drawing calls for lines, shapes, regions, bitmaps and paths.
#include "metafile/BoundedPath.h"
#include "metafile/ImageBlit.h"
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
    // The floor of 1e-9 keeps a flat or empty box from causing a division by zero below.
    const double rx = std::max(box.width() / 2, 1e-9), ry = std::max(box.height() / 2, 1e-9);
    // Dividing by the radii turns the ellipse into a unit circle, and y is negated because Qt's
    // angles run counter-clockwise while y grows downwards. In a 200 by 100 box centred on the
    // origin, the point (100, -50) gives atan2(1, 1), which is 45 degrees, although the real slope
    // is flatter.
    return std::atan2(-(point.y() - c.y()) / ry, (point.x() - c.x()) / rx) * 180 / M_PI;
}

// A point of a mask, held inside the range where whole pixel offsets stay exact.
QPoint ClampedPoint(QPointF point) {
    // This is half the range of int, so a row or column of the image can still be added to the
    // result, as DrawImageInParallelogram does, without overflow.
    constexpr double kLimit = 1 << 30;
    return QPoint(int(std::clamp(point.x(), -kLimit, kLimit)),
                  int(std::clamp(point.y(), -kLimit, kLimit)));
}

QPolygonF PolygonOf(const QPointF* points, int count) {
    return QPolygonF(QList<QPointF>(points, points + count));
}

// The subpath is left open; a caller that wants a closed figure adds closeSubpath itself, as
// Polygon does.
QPainterPath PolylineOf(const QPointF* points, int count) {
    QPainterPath line;
    line.addPolygon(PolygonOf(points, count));
    return line;
}

// The point at an angle, in degrees counter-clockwise, on the ellipse in box, as Qt's
// arcs place it; an empty box has its centre only.
QPointF PointOnEllipse(const QRectF& box, double degrees) {
    // Qt's arcMoveTo ignores a null rectangle, which would leave the position at (0, 0) instead of
    // at the box's centre.
    if (box.isNull()) {
        return box.center();
    }
    QPainterPath at;
    at.arcMoveTo(box, degrees);
    return at.currentPosition();
}

// Where a path starts, or fallback when it is empty.
QPointF StartOf(const QPainterPath& path, QPointF fallback) {
    // Qt also calls a path empty when it holds a lone moveTo, so such a path yields the fallback
    // too.
    return path.isEmpty() ? fallback : QPointF(path.elementAt(0));
}

QPolygonF Corners(const QRectF& box) {
    return QPolygonF({box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()});
}

} // namespace

// ---- Lines and shapes ----

void MetafileCanvas::MoveTo(QPointF point) {
    // The current position stays in logical units, while path_ holds points already mapped to the
    // target. A later change of the mapping therefore does not move what was recorded, and
    // FinishPath draws the path under base_ alone.
    state_.position = point;
    if (inPath_) {
        path_.moveTo(logicalToTarget_.map(point));
    }
}

void MetafileCanvas::LineTo(QPointF point) {
    if (inPath_) {
        // A path that opens with a line begins at the current position; without this moveTo Qt
        // would start it at (0, 0).
        if (path_.elementCount() == 0) {
            path_.moveTo(logicalToTarget_.map(state_.position));
        }
        path_.lineTo(logicalToTarget_.map(point));
    } else if (!DrawsNothing()) {
        const QPointF ends[] = {state_.position, point};
        // Points well inside the bounds go straight to the painter; others are turned into a path
        // for DrawShape.
        if (bounds_.PointsInside(ends, 2, PenReach())) {
            PrepareToDraw();
            painting_.PaintLines(state_.rop2, [&] { painter_.drawLine(state_.position, point); });
        } else {
            DrawShape(PolylineOf(ends, 2), false);
        }
    }
    // The position moves last because both branches above still read it as the line's start, and
    // it moves even when nothing is drawn.
    state_.position = point;
}

void MetafileCanvas::Polyline(const QPointF* points, int count) {
    if (count < 2) {
        return;
    }
    if (inPath_) {
        // addPolygon begins with a moveTo, so a polyline recorded in a path starts its own figure
        // rather than joining the last point. The current position is neither used nor changed
        // here.
        path_.addPolygon(logicalToTarget_.map(PolygonOf(points, count)));
        return;
    }
    if (DrawsNothing()) {
        return;
    }
    if (!bounds_.PointsInside(points, count, PenReach())) {
        DrawShape(PolylineOf(points, count), false);
        return;
    }
    PrepareToDraw();
    painting_.PaintLines(state_.rop2, [&] { painter_.drawPolyline(points, count); });
}

// Going through LineTo joins the points to the current position, or to the path being recorded,
// and leaves the position at the last point.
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
    if (!bounds_.PointsInside(points, count, PenReach())) {
        QPainterPath shape = PolylineOf(points, count);
        shape.closeSubpath();
        shape.setFillRule(state_.fillRule);
        DrawShape(shape, true);
        return;
    }
    PrepareToDraw();
    // The background has to go down before the polygon is drawn, or it would cover the hatching
    // and the outline.
    if (state_.brush.style == MetafileBrush::Hatched && state_.bkMode == 2) {
        QPainterPath shape;
        shape.addPolygon(PolygonOf(points, count));
        shape.setFillRule(state_.fillRule);
        FillWithBackground(shape, state_.brush);
    }
    // On whole pixels the fill is the same half a pixel further on: fill and outline are drawn
    // in one go there.
    if (painting_.InOnePass(state_.rop2) && OnWholePixels(points, count)) {
        painting_.StrokeHalfPixelOn([&] { painter_.drawPolygon(points, count, state_.fillRule); });
        return;
    }
    painting_.Paint(state_.rop2, [&] { painter_.drawPolygon(points, count, state_.fillRule); });
}

// The figures share one path so that the fill rule works across them: with odd-even filling, a
// square inside another leaves a hole, which separate Polygon calls would not.
void MetafileCanvas::PolyPolygon(const QPointF* points, const std::vector<int>& counts) {
    QPainterPath shape;
    shape.setFillRule(state_.fillRule);
    for (int count : counts) {
        if (count >= 2) {
            shape.addPolygon(PolygonOf(points, count));
            shape.closeSubpath();
        }
        // The pointer moves on even for a figure too short to draw, or the next figures would read
        // the wrong points. The array must hold as many points as the counts add up to.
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
    // The first point is the start and each further three make one curve, so 7 points give two
    // curves. With 6 points the last two cannot complete a curve and are ignored.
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
    // connectPath continues the figure being recorded without a new moveTo. With nothing recorded
    // yet, the shape's own start at the current position is needed, so it goes through DrawShape.
    if (inPath_ && path_.elementCount() > 0) {
        path_.connectPath(logicalToTarget_.map(shape));
    } else {
        DrawShape(shape, false);
    }
    // After the loop i is the number of points used, so the position is the end of the last whole
    // curve: with 7 points i stops at 6 and the position becomes points[5]. The check for fewer
    // than 3 points keeps this index from being -1.
    state_.position = points[i - 1];
}

void MetafileCanvas::PolyDraw(const QPointF* points, const quint8* types, int count) {
    QPainterPath shape(state_.position);
    for (int i = 0; i < count; ++i) {
        // The close flag is combined with the kind of point, so it is masked off here and tested
        // on its own below.
        const int kind = types[i] & ~PtCloseFigure;
        if (kind == PtMoveTo) {
            shape.moveTo(points[i]);
        } else if (kind == PtBezierTo && i + 2 < count) {
            shape.cubicTo(points[i], points[i + 1], points[i + 2]);
            // A curve takes three points. Moving i to the last of them also makes the test below
            // read the close flag from the curve's end point rather than from its first control
            // point.
            i += 2;
        } else {
            // Kinds other than a move land here, including a curve with too few points left, and
            // become straight lines.
            shape.lineTo(points[i]);
        }
        if (types[i] & PtCloseFigure) {
            shape.closeSubpath();
        }
    }
    // The position becomes the last point given, even if that point closed its figure. The shape
    // above was begun from the old position, so this must come after it.
    if (count > 0) {
        state_.position = points[count - 1];
    }
    DrawShape(shape, false);
}

bool MetafileCanvas::OnWholePixels(const QPointF* points, int count) const {
    constexpr double kNear = 1e-6;
    // The test is made in the painter's final coordinates, with base_ included, since whole
    // logical units need not fall on whole pixels. The small tolerance absorbs rounding:
    // 10.0000005 passes and 10.5 does not.
    const QTransform t = logicalToTarget_ * base_;
    for (int i = 0; i < count; ++i) {
        const QPointF p = t.map(points[i]);
        if (std::abs(p.x() - std::round(p.x())) > kNear ||
            std::abs(p.y() - std::round(p.y())) > kNear) {
            return false;
        }
    }
    return true;
}

QRectF MetafileCanvas::InsideFrame(const QRectF& box) const {
    constexpr quint32 kInsideFrame = 6;
    const double width = std::abs(state_.pen.width);
    // Only this pen style shrinks the shape, and only when the pen is wider than one unit after
    // scaling; other boxes are just normalised.
    if ((state_.pen.style & 0xF) != kInsideFrame || width * penScale_ <= 1.0) {
        return box.normalized();
    }
    // The outline lies inside the box: the shape shrinks by half the pen on every side.
    const QRectF r = box.normalized();
    // The shrinkage stops at half the box so that it cannot turn inside out. A 100 by 20 box with
    // a pen of 10 becomes 90 by 10; with a pen of 30 the limit is 10 and it becomes 80 by 0.
    const double half = std::min({width / 2, r.width() / 2, r.height() / 2});
    return r.adjusted(half, half, -half, -half);
}

void MetafileCanvas::Rectangle(const QRectF& rawBox) {
    const QRectF box = InsideFrame(rawBox);
    const QPolygonF corners = Corners(box);
    // The direct route makes no FillWithBackground call, unlike Polygon, so hatched brushes are
    // left to DrawShape.
    if (!inPath_ && !DrawsNothing() && state_.brush.style != MetafileBrush::Hatched &&
        bounds_.PointsInside(corners.constData(), 4, PenReach())) {
        PrepareToDraw(); // the common case, without building a path
        painting_.Paint(state_.rop2, [&] { painter_.drawRect(box.normalized()); });
        return;
    }
    QPainterPath shape;
    shape.addRect(box.normalized());
    DrawShape(shape, true);
}

void MetafileCanvas::RoundRect(const QRectF& rawBox, QSizeF corner) {
    const QRectF box = InsideFrame(rawBox);
    QPainterPath shape;
    // The corner size is the full width and height of the corner's ellipse while Qt takes radii,
    // so 20 by 10 becomes radii of 10 and 5.
    shape.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2,
                         std::abs(corner.height()) / 2);
    DrawShape(shape, true);
}

void MetafileCanvas::Ellipse(const QRectF& rawBox) {
    const QRectF box = InsideFrame(rawBox);
    // The ellipse lies within its box, so the four corners inside the bounds mean the whole curve
    // is.
    const QPolygonF corners = Corners(box);
    if (!inPath_ && !DrawsNothing() && state_.brush.style != MetafileBrush::Hatched &&
        bounds_.PointsInside(corners.constData(), 4, PenReach())) {
        PrepareToDraw();
        painting_.Paint(state_.rop2, [&] { painter_.drawEllipse(box.normalized()); });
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
    // The angles are measured in logical space, where a mapping that mirrors one axis reverses the
    // sense of turning; that is why the determinant took part in the choice above. The result is
    // brought to 0 up to 360: from 90 to 0 degrees counter-clockwise is -90, plus 720 is 630,
    // which leaves 270. Clockwise the same ends give 90.
    double sweep = clockwise ? a0 - a1 : a1 - a0;
    sweep = std::fmod(sweep + 720.0, 360.0);
    // Start and end on the same radial mean the whole ellipse, not an empty arc.
    if (sweep <= 1e-9) {
        sweep = 360;
    }
    // Qt's arcTo turns counter-clockwise for a positive sweep, so a clockwise arc needs a negative
    // one.
    if (clockwise) {
        sweep = -sweep;
    }
    QPainterPath shape;
    // A pie starts at the centre, so arcTo adds the first radius by itself and closing the figure
    // adds the second. The other kinds start on the curve, which avoids a stray line leading to
    // it.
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
    // The line from the current position to the arc's start is part of the shape. If the box is
    // null the arc is empty, and both the line and the new position go to the box's centre.
    shape.lineTo(StartOf(arc, box.normalized().center()));
    shape.connectPath(arc);
    state_.position = arc.isEmpty() ? box.normalized().center() : arc.currentPosition();
    DrawShape(shape, false);
}

void MetafileCanvas::Chord(const QRectF& box, QPointF start, QPointF end) {
    // Closed figures are fitted inside the frame by InsideFrame first; the open Arc and ArcTo use
    // the box as given.
    DrawShape(ArcPath(InsideFrame(box), start, end, 1), true);
}

void MetafileCanvas::Pie(const QRectF& box, QPointF start, QPointF end) {
    DrawShape(ArcPath(InsideFrame(box), start, end, 2), true);
}

// Angles a whole turn apart give the same arc, and Qt's arc code walks quarter turns from
// the angle it is given, so angles are reduced to one turn first. A sweep of more than a
// turn draws the whole circle and ends where the full sweep ends.
void MetafileCanvas::AngleArc(QPointF center, double radius, double startDegrees,
                              double sweepDegrees) {
    // fmod of an infinite angle is not a number, which would spread into the path and the current
    // position, so such calls leave both untouched.
    if (!std::isfinite(radius) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) {
        return;
    }
    const double start = std::fmod(startDegrees, 360.0);
    // The end is worked out apart from the drawn sweep. With a start of 30 and a sweep of 800, the
    // circle is drawn once, as the sweep is held to 360, but the position ends at 30 + 80 = 110
    // degrees.
    const double end = start + std::fmod(sweepDegrees, 360.0);
    const double sweep = std::clamp(sweepDegrees, -360.0, 360.0);
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    arc.arcTo(box, start, sweep);
    QPainterPath shape(state_.position);
    shape.lineTo(StartOf(arc, center));
    shape.connectPath(arc);
    // This is not the arc's own last point, since for more than a turn the drawn arc stops back at
    // its start. It is set after shape has taken the old position.
    state_.position = PointOnEllipse(box, end);
    DrawShape(shape, false);
}

void MetafileCanvas::SetPixel(QPointF point, QColor color) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    // The pixel is chosen in target units, so a mapping that scales up still fills one unit
    // square: (10.7, 3.2) fills 10 to 11 by 3 to 4. The floor rather than a cast to int keeps
    // negative coordinates from moving towards zero.
    const QPointF at = logicalToTarget_.map(point);
    painter_.setTransform(base_);
    painter_.fillRect(QRectF(std::floor(at.x()), std::floor(at.y()), 1, 1), color);
    // The painter now holds base_ without the logical mapping; the flag records that the transform
    // must be set again before the next drawing in logical units.
    transformDirty_ = true;
}

// ---- Regions and bitmaps ----

void MetafileCanvas::FillRegion(const QPainterPath& region, const MetafileBrush& brush) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    PrepareToDraw();
    const QPainterPath visible = bounds_.Bounded(region, true, bounds_.Visible(2));
    FillWithBackground(visible, brush);
    // The pen and brush are put back afterwards because the other shape calls draw with whatever
    // the painter currently holds.
    const QPen pen = painter_.pen();
    const QBrush current = painter_.brush();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(MakeBrush(brush, painter_.transform()));
    painting_.Paint(state_.rop2, [&] { painter_.drawPath(visible); });
    painter_.setPen(pen);
    painter_.setBrush(current);
}

void MetafileCanvas::FrameRegion(const QPainterPath& region, const MetafileBrush& brush,
                                 QSizeF width) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    PrepareToDraw();
    // The pen is centred on the region's outline and the clip below cuts away its outer half, so
    // twice the width is needed: a frame 3 wide is stroked with a pen of 6, of which 3 remain
    // inside.
    const double penWidth = std::max(1.0, std::abs(width.width())) * 2;
    const double reach = bounds_.Reach(penWidth, M_SQRT2);
    const QPainterPath visible = bounds_.Bounded(region, true, bounds_.Visible(reach));
    QPen pen(MakeBrush(brush, painter_.transform()), penWidth);
    painter_.save();
    // This clip to the region is what keeps the frame inside it; the save and restore around it
    // limit the clip to this call.
    painter_.setClipPath(bounds_.Bounded(region, true, bounds_.Visible(2)), Qt::IntersectClip);
    painter_.setBrush(Qt::NoBrush);
    StrokeVisible(visible, pen, logicalToTarget_, reach);
    painter_.restore();
    MarkDirty();
}

void MetafileCanvas::PatBlt(const QRectF& box, quint32 code) {
    if (inPath_) {
        return;
    }
    PrepareToDraw();
    const QRectF r = box.normalized();
    const auto rop = quint8(code);
    // A plain pattern copy does not depend on what is already there, so the brush is simply
    // painted; the other codes go to FillUnderRop.
    if (rop == RasterOp::kPatCopy) {
        QPainterPath shape;
        shape.addRect(r);
        FillWithBackground(shape, state_.brush);
        painter_.fillRect(r, MakeBrush(state_.brush, painter_.transform()));
        return;
    }
    painting_.FillUnderRop(r, MakeBrush(state_.brush, painter_.transform()), rop);
}

void MetafileCanvas::DrawImage(const QRectF& box, const QImage& image, const QRectF& source,
                               quint32 code) {
    const auto rop = quint8(code);
    // This test comes before the image is checked, so a code that does not read the source works
    // even with a null image. PatBlt gets the byte already cut from the code.
    if (!RasterOp::UsesSource(rop)) {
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
    // The rectangle starts at the origin with a positive size; BlitPlacement supplies both the
    // position and the mirroring.
    const QRectF to(0, 0, std::abs(box.width()), std::abs(box.height()));
    painter_.save();
    painter_.setTransform(BlitPlacement(box));
    if (rop == RasterOp::kSrcCopy) {
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, state_.stretchMode == 4);
        ImageBlit::Draw(painter_, to, image, src);
    } else {
        // The pattern is the brush's colour; the masks are made at the source's size, or at
        // the destination's when that is smaller or the stretching mode smooths the source.
        QImage andImage, xorImage;
        RasterOp::MaskImages(rop, state_.brush.color.rgb(),
                             StretchedSource(image.copy(src.toAlignedRect()), box), andImage,
                             xorImage);
        painting_.DrawMaskPair(to, andImage, xorImage, RasterOp::UsesDestination(rop));
    }
    painter_.restore();
    MarkDirty();
}

QImage MetafileCanvas::StretchedSource(const QImage& part, const QRectF& box) const {
    constexpr int kHalftone = 4;
    const QSizeF onTarget = BlitPlacement(box).mapRect(QRectF(QPointF(), box.size())).size();
    // The masks are never much larger than what can show: a source beyond four times the
    // visible area is brought down to it first.
    const QRectF visible = baseClip_->boundingRect();
    // For a visible area of 100 by 100 the limit is 40000 pixels.
    const double limit = 4 * std::max(1.0, visible.width() * visible.height());
    const double partArea = double(part.width()) * part.height();
    const double sizeArea = onTarget.width() * onTarget.height();
    // A destination that is not finite, is less than one unit across, or is over the limit is
    // unusable as a mask size; the masks then keep the source's size or a reduced one.
    const bool fits = std::isfinite(sizeArea) && onTarget.width() >= 1 && onTarget.height() >= 1 &&
                      sizeArea <= limit;
    const QSize size = fits ? onTarget.toSize() : QSize();
    if (!fits) {
        if (partArea <= limit) {
            return part;
        }
        // The root spreads the reduction over both sides: 400 by 400 against a limit of 40000
        // gives k = 0.5 and so 200 by 200. The floor of 1 below keeps a very thin image from
        // losing a side altogether.
        const double k = std::sqrt(limit / partArea);
        return part.scaled(std::max(1, int(part.width() * k)), std::max(1, int(part.height() * k)),
                           Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (state_.stretchMode == kHalftone) {
        return part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Without smoothing the source is only ever shrunk here; enlarging is left to the painter, so
    // the masks stay small.
    return partArea > sizeArea ? part.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                               : part;
}

QTransform MetafileCanvas::BlitPlacement(const QRectF& box) const {
    // A negative width or height mirrors the picture.
    const QTransform place(box.width() < 0 ? -1 : 1, 0, 0, box.height() < 0 ? -1 : 1, box.left(),
                           box.top());
    // Qt applies the leftmost matrix first: mirror and move to the box, then logical to target,
    // then base_. With a left edge of 50 and a width of -20, the point 5 in the unmirrored
    // rectangle lands at 45.
    return place * logicalToTarget_ * base_;
}

void MetafileCanvas::DrawMaskedImage(const QRectF& box, const QImage& image, const QRectF& source,
                                     const QImage& mask, QPointF maskOrigin, quint32 rop4) {
    // The two codes sit in the upper bytes: 0xAACC0020 gives a fore of 0xCC and a back of 0xAA.
    const auto fore = quint8(rop4 >> 16), back = quint8(rop4 >> 24);
    // With the same code for both mask values the mask cannot change the result, so the plain call
    // does the work.
    if (mask.isNull() || fore == back) {
        DrawImage(box, image, source, fore);
        return;
    }
    if (inPath_ || image.isNull() || box.width() == 0 || box.height() == 0) {
        return;
    }
    // Only the part of the bitmap that can show is combined with its mask.
    const QTransform place = BlitPlacement(box);
    QRect src = source.intersected(QRectF(image.rect())).toAlignedRect();
    // A mapping that cannot be inverted gives no visible part to work back to, and the source then
    // stays as it is.
    if (place.isInvertible()) {
        const QRectF shown =
            place.inverted().mapRect(baseClip_->boundingRect()).translated(source.topLeft());
        // One extra pixel on each side allows for rounding, so the edge of the visible part is not
        // lost.
        src = src.intersected(
            shown.adjusted(-1, -1, 1, 1).intersected(QRectF(image.rect())).toAlignedRect());
    }
    if (src.isEmpty()) {
        return;
    }
    // The mask is shifted by as much as was trimmed from the source: if the source starts at 0,
    // the visible part at 40 and the mask origin at 5, the mask is read from 45.
    const QImage maskPart =
        mask.copy(QRect(ClampedPoint(maskOrigin + (src.topLeft() - source.topLeft())), src.size()));
    QImage andImage, xorImage;
    RasterOp::MaskedMaskImages(fore, back, state_.brush.color.rgb(), image.copy(src), maskPart,
                               andImage, xorImage);
    // MaskBlt does not stretch: a source pixel covers one logical unit.
    painter_.save();
    painter_.setTransform(place);
    // The trimmed part is placed at its offset from the source's corner, so it lands where it
    // would have been in the whole picture.
    painting_.DrawMaskPair(QRectF(src.topLeft() - source.topLeft(), src.size()), andImage, xorImage,
                           RasterOp::UsesDestination(fore) || RasterOp::UsesDestination(back));
    painter_.restore();
    MarkDirty();
}

void MetafileCanvas::DrawImageInParallelogram(const QPolygonF& corners, const QImage& image,
                                              const QRectF& source, const QImage& mask,
                                              QPointF maskOrigin) {
    // The three corners are the images of the source's top left, top right and bottom left; the
    // fourth follows from them.
    if (inPath_ || image.isNull() || corners.size() != 3) {
        return;
    }
    const QRect src = source.normalized().intersected(QRectF(image.rect())).toAlignedRect();
    if (src.isEmpty()) {
        return;
    }
    // This format has 32 bits a pixel, which lets the rows be written as QRgb, and an alpha
    // channel, which lets the mask make pixels transparent.
    QImage part = image.copy(src).convertToFormat(QImage::Format_ARGB32);
    if (!mask.isNull()) {
        const QPoint at = ClampedPoint(maskOrigin + (src.topLeft() - source.topLeft()));
        for (int y = 0; y < part.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x) {
                const QPoint m(at.x() + x, at.y() + y);
                // Pixels that are dark in the mask or lie beyond its edge become fully
                // transparent; light ones keep their colour.
                if (!mask.rect().contains(m) || qGray(mask.pixel(m)) < 128) {
                    line[x] = 0;
                }
            }
        }
    }
    // The unit square of the source onto the parallelogram.
    const QPointF origin = corners[0], across = corners[1] - origin, down = corners[2] - origin;
    const QTransform shape(across.x() / part.width(), across.y() / part.width(),
                           down.x() / part.height(), down.y() / part.height(), origin.x(),
                           origin.y());
    // Corners that are not finite numbers would give a transform the painter cannot use.
    if (!IsFinite(shape)) {
        return;
    }
    painter_.save();
    painter_.setTransform(shape * logicalToTarget_ * base_);
    ImageBlit::Draw(painter_, QRectF(part.rect()), part, QRectF(part.rect()));
    painter_.restore();
    MarkDirty();
}

void MetafileCanvas::GradientRect(const QRectF& box, QColor from, QColor to, bool vertical) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    PrepareToDraw();
    const QRectF r = box.normalized();
    // The gradient follows the box as given, not the normalised one, so a reversed box reverses
    // the colours: with a left edge of 100 and a width of -100, the first colour is at 100 and the
    // second at 0.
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
    // Each pixel of the triangle on the target takes the colours of the corners weighted by
    // its barycentric coordinates; only the part inside the target is computed.
    const QPolygonF onTarget = logicalToTarget_.map(triangle);
    const QRect visible = target_.intersected(baseClip_->boundingRect()).toAlignedRect();
    const QRect area = onTarget.boundingRect().intersected(QRectF(visible)).toAlignedRect();
    const QPointF p0 = onTarget[0], p1 = onTarget[1], p2 = onTarget[2];
    const double det =
        (p1.y() - p2.y()) * (p0.x() - p2.x()) + (p2.x() - p1.x()) * (p0.y() - p2.y());
    // det is twice the triangle's signed area and divides the weights below, so a triangle
    // squashed to a line is dropped here.
    if (area.isEmpty() || std::abs(det) < 1e-9) {
        return;
    }
    QImage shade(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < shade.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shade.scanLine(y));
        const double py = area.top() + y + 0.5;
        for (int x = 0; x < shade.width(); ++x) {
            const double px = area.left() + x + 0.5;
            // Pixels of the rectangle outside the triangle have weights below 0 or above 1. Most
            // are clipped away later, but clamping keeps those along the edges within the corner
            // colours.
            const double w0 = std::clamp(
                ((p1.y() - p2.y()) * (px - p2.x()) + (p2.x() - p1.x()) * (py - p2.y())) / det, 0.0,
                1.0);
            const double w1 = std::clamp(
                ((p2.y() - p0.y()) * (px - p2.x()) + (p0.x() - p2.x()) * (py - p2.y())) / det, 0.0,
                1.0);
            const double w2 = std::max(0.0, 1.0 - w0 - w1);
            auto mix = [&](int ca, int cb, int cc) {
                return std::clamp(int(ca * w0 + cb * w1 + cc * w2 + 0.5), 0, 255);
            };
            line[x] = qRgb(mix(a.red(), b.red(), c.red()), mix(a.green(), b.green(), c.green()),
                           mix(a.blue(), b.blue(), c.blue()));
        }
    }
    QPainterPath shape;
    shape.addPolygon(onTarget);
    shape.closeSubpath();
    painter_.save();
    // The triangle and the shaded image are already in target units, so the logical mapping must
    // not be applied again.
    painter_.setTransform(base_);
    // The shading fills a rectangle; this clip is what cuts it to the triangle.
    painter_.setClipPath(shape, Qt::IntersectClip);
    painter_.drawImage(area.topLeft(), shade);
    painter_.restore();
    MarkDirty();
}

// ---- Paths ----

void MetafileCanvas::BeginPath() {
    // While this is set, MoveTo, LineTo and the polygon calls record into path_ instead of
    // painting, and calls such as SetPixel and FillRegion do nothing. Starting again drops a path
    // not yet used.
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
    // Recording ends even when nothing can be drawn, and the path is emptied at the end, so one
    // recorded path serves a single fill, stroke or clip.
    inPath_ = false;
    if (fill) {
        path_.setFillRule(state_.fillRule);
    }
    if (!DrawsNothing()) {
        painter_.setTransform(base_);
        const QPen pen = painter_.pen();
        const QBrush brush = painter_.brush();
        // The fill comes before the stroke so that it does not cover the inner half of the
        // outline.
        if (fill) {
            const QRectF area = bounds_.Visible(2);
            // The path is rebuilt only when it reaches beyond the area; otherwise its own curves
            // are drawn unchanged.
            const QPainterPath visible =
                BoundedPath::Inside(path_, area) ? path_ : BoundedPath::ForFill(path_, area);
            FillWithBackground(visible, state_.brush);
            painter_.setPen(Qt::NoPen);
            painter_.setBrush(MakeBrush(state_.brush, painter_.transform()));
            painting_.Paint(state_.rop2, [&] { painter_.drawPath(visible); });
        }
        if (stroke) {
            painter_.setBrush(Qt::NoBrush);
            // The points are already in target units, hence the identity transform, and the pen's
            // width is scaled by PenScale to match them.
            StrokeVisible(path_, MakePen(PenScale()), QTransform(), PenReach());
        }
        painter_.setPen(pen);
        painter_.setBrush(brush);
        transformDirty_ = true;
    }
    path_ = QPainterPath();
}

void MetafileCanvas::SelectClipPath(int mode) {
    inPath_ = false;
    // The fill rule decides which parts of a self-crossing path count as inside, so it must be set
    // before the path is combined with the clip.
    path_.setFillRule(state_.fillRule);
    CombineClip(path_, mode);
    path_ = QPainterPath();
}
