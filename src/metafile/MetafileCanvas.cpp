#include "metafile/MetafileCanvas.h"
#include "metafile/MetafileFontMap.h"
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kMaxSavedStates = 4096;
constexpr quint32 kPenStyleMask = 0xF;
constexpr quint32 kPenEndCapMask = 0xF00;
constexpr quint32 kPenJoinMask = 0xF000;
constexpr quint32 kTaUpdateCp = 1;
constexpr quint32 kTaHorizontalMask = 6;
constexpr quint32 kTaRight = 2;
constexpr quint32 kTaCenter = 6;
constexpr quint32 kTaVerticalMask = 24;
constexpr quint32 kTaBottom = 8;
constexpr quint32 kTaBaseline = 24;
constexpr double kTextDesignSize = 64; // text is laid out at least this large, then scaled
constexpr double kMaxCachedGlyphPixels = 256;
constexpr double kMinVisibleGlyphPixels = 0.5;

bool Finite(double v) {
    return std::isfinite(v);
}

double ScaleOf(const QTransform& t) {
    return std::sqrt(std::abs(t.determinant()));
}

Qt::PenStyle QtPenStyle(quint32 style) {
    switch (style & kPenStyleMask) {
    case 1:
        return Qt::DashLine;
    case 2:
    case 8:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

Qt::BrushStyle HatchStyle(quint32 hatch) {
    switch (hatch) {
    case 0:
        return Qt::HorPattern;
    case 1:
        return Qt::VerPattern;
    case 2:
        return Qt::FDiagPattern;
    case 3:
        return Qt::BDiagPattern;
    case 4:
        return Qt::CrossPattern;
    default:
        return Qt::DiagCrossPattern;
    }
}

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

} // namespace

MetafileCanvas::MetafileCanvas(QPainter& painter, const QRectF& target,
                               const QTransform& deviceToTarget, const QSizeF& devicePixelsPerMm)
    : painter_(painter), base_(painter.transform()), target_(target),
      deviceToTarget_(deviceToTarget), devicePixelsPerMm_(devicePixelsPerMm) {
    painter_.save();
    QPainterPath bounds;
    bounds.addRect(target);
    if (painter_.hasClipping()) {
        bounds = bounds.intersected(painter_.clipPath());
    }
    baseClip_ = bounds;
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setBackgroundMode(Qt::TransparentMode);
    ApplyClip();
    UpdateTransform();
}

MetafileCanvas::~MetafileCanvas() {
    painter_.restore();
}

// ---- Mapping ----

void MetafileCanvas::UpdateTransform() {
    const State& s = state_;
    double sx = 1, sy = 1;
    const double mmX = devicePixelsPerMm_.width(), mmY = devicePixelsPerMm_.height();
    switch (s.mapMode) {
    case MmLoMetric:
        sx = 0.1 * mmX, sy = -0.1 * mmY;
        break;
    case MmHiMetric:
        sx = 0.01 * mmX, sy = -0.01 * mmY;
        break;
    case MmLoEnglish:
        sx = 0.254 * mmX, sy = -0.254 * mmY;
        break;
    case MmHiEnglish:
        sx = 0.0254 * mmX, sy = -0.0254 * mmY;
        break;
    case MmTwips:
        sx = 25.4 / 1440 * mmX, sy = -25.4 / 1440 * mmY;
        break;
    case MmIsotropic:
    case MmAnisotropic:
        if (s.windowExt.width() != 0 && s.windowExt.height() != 0) {
            sx = s.viewportExt.width() / s.windowExt.width();
            sy = s.viewportExt.height() / s.windowExt.height();
        }
        if (s.mapMode == MmIsotropic) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx), sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    const bool scaled = s.mapMode != MmText;
    const QPointF wo = scaled ? s.windowOrg : QPointF(), vo = s.viewportOrg;
    const QTransform page(sx, 0, 0, sy, vo.x() - wo.x() * sx, vo.y() - wo.y() * sy);
    QTransform t = s.world * page * deviceToTarget_;
    if (!Finite(t.m11()) || !Finite(t.m12()) || !Finite(t.m21()) || !Finite(t.m22()) ||
        !Finite(t.dx()) || !Finite(t.dy())) {
        t = QTransform(0, 0, 0, 0, 0, 0); // a degenerate mapping draws nothing
    }
    logicalToTarget_ = t;
    penScale_ = ScaleOf(t);
    transformDirty_ = true;
    penDirty_ = true; // hatch and pattern brushes follow the device, not the mapping
    brushDirty_ = true;
}

void MetafileCanvas::SetMapMode(int mode) {
    if (viewportLocked_ || mode < MmText || mode > MmAnisotropic) {
        return;
    }
    state_.mapMode = mode;
    UpdateTransform();
}

void MetafileCanvas::SetWindowOrg(QPointF origin) {
    state_.windowOrg = origin;
    UpdateTransform();
}

void MetafileCanvas::SetWindowExt(QSizeF extent) {
    if (extent.width() == 0 || extent.height() == 0) {
        return;
    }
    state_.windowExt = extent;
    UpdateTransform();
}

void MetafileCanvas::SetViewportOrg(QPointF origin) {
    if (viewportLocked_) {
        return;
    }
    state_.viewportOrg = origin;
    UpdateTransform();
}

void MetafileCanvas::SetViewportExt(QSizeF extent) {
    if (viewportLocked_ || extent.width() == 0 || extent.height() == 0) {
        return;
    }
    state_.viewportExt = extent;
    UpdateTransform();
}

void MetafileCanvas::OffsetWindowOrg(QPointF delta) {
    SetWindowOrg(state_.windowOrg + delta);
}

void MetafileCanvas::OffsetViewportOrg(QPointF delta) {
    SetViewportOrg(state_.viewportOrg + delta);
}

void MetafileCanvas::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom == 0 || yDenom == 0) {
        return;
    }
    SetWindowExt(QSizeF(state_.windowExt.width() * xNum / xDenom,
                        state_.windowExt.height() * yNum / yDenom));
}

void MetafileCanvas::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom == 0 || yDenom == 0) {
        return;
    }
    SetViewportExt(QSizeF(state_.viewportExt.width() * xNum / xDenom,
                          state_.viewportExt.height() * yNum / yDenom));
}

void MetafileCanvas::SetWorldTransform(const QTransform& transform) {
    if (!transform.isInvertible()) {
        return;
    }
    state_.world = transform;
    UpdateTransform();
}

void MetafileCanvas::ModifyWorldTransform(const QTransform& transform, int mode) {
    switch (mode) {
    case 1:
        state_.world = QTransform();
        break;
    case 2:
        state_.world = transform * state_.world;
        break;
    case 3:
        state_.world = state_.world * transform;
        break;
    case 4:
        state_.world = transform;
        break;
    default:
        return;
    }
    UpdateTransform();
}

// ---- Saved states ----

void MetafileCanvas::SaveDC() {
    if (saved_.size() < kMaxSavedStates) {
        saved_.push_back(state_);
    }
}

void MetafileCanvas::RestoreDC(int which) {
    const qint64 depth = qint64(saved_.size());
    const qint64 index = which < 0 ? depth + which : qint64(which) - 1;
    if (index < 0 || index >= depth) {
        return;
    }
    state_ = saved_[size_t(index)];
    saved_.resize(size_t(index));
    ApplyClip();
    UpdateTransform();
}

// ---- Objects ----

void MetafileCanvas::SelectPen(const MetafilePen& pen) {
    state_.pen = pen;
    penDirty_ = true;
}

void MetafileCanvas::SelectBrush(const MetafileBrush& brush) {
    state_.brush = brush;
    brushDirty_ = true;
}

void MetafileCanvas::SelectFont(const MetafileFont& font) {
    state_.font = font;
}

const QList<QRgb>* MetafileCanvas::Palette() const {
    return state_.palette.isEmpty() ? nullptr : &state_.palette;
}

void MetafileCanvas::SetPolyFillMode(int mode) {
    state_.fillRule = mode == 2 ? Qt::WindingFill : Qt::OddEvenFill;
}

void MetafileCanvas::SetMiterLimit(double limit) {
    if (Finite(limit) && limit >= 1) {
        state_.miterLimit = limit;
    }
    penDirty_ = true;
}

QPen MetafileCanvas::MakePen(double scale) const {
    const MetafilePen& p = state_.pen;
    const Qt::PenStyle style = QtPenStyle(p.style);
    if (style == Qt::NoPen) {
        return QPen(Qt::NoPen);
    }
    const double width = std::abs(p.width);
    const bool cosmetic = width * penScale_ <= 1.0; // at least one device pixel
    QPen pen(p.color, cosmetic ? 0 : width * scale, style);
    if (!cosmetic) {
        switch (p.style & kPenEndCapMask) {
        case 0x100:
            pen.setCapStyle(Qt::SquareCap);
            break;
        case 0x200:
            pen.setCapStyle(Qt::FlatCap);
            break;
        default:
            pen.setCapStyle(Qt::RoundCap);
        }
        switch (p.style & kPenJoinMask) {
        case 0x1000:
            pen.setJoinStyle(Qt::BevelJoin);
            break;
        case 0x2000:
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setMiterLimit(state_.miterLimit);
            break;
        default:
            pen.setJoinStyle(Qt::RoundJoin);
        }
    } else {
        pen.setCapStyle(Qt::FlatCap);
    }
    if ((p.style & kPenStyleMask) == 7 && !p.dashes.empty()) {
        QList<qreal> dashes;
        const double unit = cosmetic ? 1 : std::max(width, 1e-9);
        for (double d : p.dashes) {
            dashes << std::clamp(d / unit, 0.01, 1e4);
        }
        if (dashes.size() % 2) {
            dashes << dashes.back();
        }
        pen.setDashPattern(dashes);
    }
    return pen;
}

QBrush MetafileCanvas::MakeBrush(const MetafileBrush& b, const QTransform& painterTransform) const {
    QBrush brush;
    switch (b.style) {
    case MetafileBrush::Solid:
        brush = QBrush(b.color);
        break;
    case MetafileBrush::Hatched:
        brush = QBrush(b.color, HatchStyle(b.hatch));
        break;
    case MetafileBrush::Pattern:
    case MetafileBrush::DibPattern:
    case MetafileBrush::DibPatternPt:
        if (b.pattern.isNull()) {
            return QBrush(b.color);
        }
        brush = QBrush(b.pattern);
        break;
    default:
        return QBrush(Qt::NoBrush);
    }
    // Hatches and patterns keep their device size whatever the mapping.
    if (brush.style() != Qt::SolidPattern) {
        if (painterTransform.isInvertible()) {
            brush.setTransform(painterTransform.inverted());
        }
    }
    return brush;
}

// ---- Drawing helpers ----

void MetafileCanvas::MarkDirty() {
    transformDirty_ = penDirty_ = brushDirty_ = true;
}

void MetafileCanvas::PrepareToDraw() {
    if (transformDirty_) {
        painter_.setTransform(logicalToTarget_ * base_);
        transformDirty_ = false;
    }
    if (penDirty_) {
        const QPen pen = MakePen(1.0);
        painter_.setPen(pen);
        // The gaps of styled lines show the background colour in the opaque mode.
        const bool styled = pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen;
        const bool opaque = styled && state_.bkMode == 2;
        painter_.setBackgroundMode(opaque ? Qt::OpaqueMode : Qt::TransparentMode);
        if (opaque) {
            painter_.setBackground(state_.bkColor);
        }
        penDirty_ = false;
    }
    if (brushDirty_) {
        painter_.setBrush(MakeBrush(state_.brush, painter_.transform()));
        brushDirty_ = false;
    }
}

double MetafileCanvas::PenScale() const {
    return penScale_;
}

void MetafileCanvas::FillWithBackground(const QPainterPath& shape, const MetafileBrush& brush) {
    if (brush.style != MetafileBrush::Hatched || state_.bkMode != 2) {
        return;
    }
    painter_.fillPath(shape, state_.bkColor);
}

void MetafileCanvas::DrawShape(const QPainterPath& shape, bool fill) {
    if (inPath_) {
        path_.addPath(logicalToTarget_.map(shape));
        return;
    }
    if (DrawsNothing()) {
        return;
    }
    PrepareToDraw();
    if (fill) {
        FillWithBackground(shape, state_.brush);
        painter_.drawPath(shape);
    } else {
        painter_.strokePath(shape, painter_.pen());
    }
}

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
        PrepareToDraw();
        painter_.drawLine(state_.position, point);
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
    if (!inPath_ && !DrawsNothing() && state_.brush.style != MetafileBrush::Hatched) {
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
    if (!inPath_ && !DrawsNothing() && state_.brush.style != MetafileBrush::Hatched) {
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
    shape.lineTo(arc.pointAtPercent(0));
    shape.connectPath(arc);
    state_.position = arc.currentPosition();
    DrawShape(shape, false);
}

void MetafileCanvas::Chord(const QRectF& box, QPointF start, QPointF end) {
    DrawShape(ArcPath(box, start, end, 1), true);
}

void MetafileCanvas::Pie(const QRectF& box, QPointF start, QPointF end) {
    DrawShape(ArcPath(box, start, end, 2), true);
}

void MetafileCanvas::AngleArc(QPointF center, double radius, double startDegrees,
                              double sweepDegrees) {
    if (!Finite(radius) || !Finite(startDegrees) || !Finite(sweepDegrees)) {
        return;
    }
    sweepDegrees = std::clamp(sweepDegrees, -3600.0, 3600.0);
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, startDegrees);
    arc.arcTo(box, startDegrees, sweepDegrees);
    QPainterPath shape(state_.position);
    shape.lineTo(arc.pointAtPercent(0));
    shape.connectPath(arc);
    state_.position = arc.currentPosition();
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

// ---- Text ----

namespace {

// The font of a metafile font at a layout size: the em, or the cell less its internal
// leading when the height is positive.
QFont TextFont(const MetafileFont& f, double size) {
    QFont font;
    font.setFamilies(MetafileFontMap::Families(f.faceName, f.pitchAndFamily, f.charSet));
    font.setStyleHint(MetafileFontMap::StyleHint(f.pitchAndFamily));
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    if (f.height > 0) {
        const QFontMetricsF cell(font);
        const double ratio = size / std::max(1.0, cell.ascent() + cell.descent());
        font.setPixelSize(std::max(1, int(std::lround(size * ratio))));
    }
    if (f.width > 0) {
        const QFontMetricsF normal(font);
        const double average = std::max(0.1, normal.averageCharWidth());
        const double width = f.width * size / std::abs(double(f.height == 0 ? 16 : f.height));
        font.setStretch(std::clamp(int(std::lround(width / average * 100)), 10, 1000));
    }
    return font;
}

// Where the first character's baseline starts, relative to the reference point.
QPointF TextOrigin(quint32 align, double advance, const QFontMetricsF& metrics) {
    double x = 0, y = 0;
    switch (align & kTaHorizontalMask) {
    case kTaRight:
        x = -advance;
        break;
    case kTaCenter:
        x = -advance / 2;
        break;
    default:
        break;
    }
    switch (align & kTaVerticalMask) {
    case kTaBaseline:
        break;
    case kTaBottom:
        y = -metrics.descent();
        break;
    default:
        y = metrics.ascent();
    }
    return QPointF(x, y);
}

double UnitLength(const QTransform& t, QPointF unit) {
    return QLineF(t.map(QPointF(0, 0)), t.map(unit)).length();
}

} // namespace

// Text is laid out in a space k times the logical units, then placed on the target.
// It stays upright on the device whatever the mapping flips, turns with its escapement,
// and turns with a rotating world transform.
QTransform MetafileCanvas::TextPlacement(QPointF reference, double k) const {
    const QTransform& t = logicalToTarget_;
    const QPointF at = t.map(reference);
    const double escapement = -state_.font.escapement / 10.0;
    if (std::abs(t.m12()) > 1e-9 || std::abs(t.m21()) > 1e-9) {
        const QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
        const QTransform upright =
            t.determinant() < 0 ? QTransform::fromScale(1, -1) : QTransform();
        return QTransform::fromScale(1 / k, 1 / k) * QTransform().rotate(escapement) * upright *
               linear * QTransform::fromTranslate(at.x(), at.y());
    }
    QTransform place;
    place.translate(at.x(), at.y());
    place.rotate(escapement);
    place.scale(UnitLength(t, QPointF(1, 0)) / k, UnitLength(t, QPointF(0, 1)) / k);
    return place;
}

std::vector<double> MetafileCanvas::TextAdvances(const TextRun& run, const QFontMetricsF& metrics,
                                                 double k) const {
    std::vector<double> advances(size_t(run.text.size()));
    for (qsizetype i = 0; i < run.text.size(); ++i) {
        const double own = i < qsizetype(run.dx.size()) ? run.dx[size_t(i)] * k
                                                        : metrics.horizontalAdvance(run.text.at(i));
        advances[size_t(i)] = own + state_.charExtra * k;
    }
    return advances;
}

// Glyphs of a few hundred pixels and more are filled as outlines: the glyph cache would
// hold each of them as a bitmap of its full size.
void MetafileCanvas::DrawGlyphs(const TextRun& run, const QFont& font, QPointF origin,
                                const std::vector<double>& advances, double targetEm) {
    if (targetEm < kMinVisibleGlyphPixels) {
        return;
    }
    const bool outlines = targetEm > kMaxCachedGlyphPixels;
    painter_.setFont(font);
    painter_.setPen(state_.textColor);
    auto draw = [&](QPointF at, const QString& text) {
        if (!outlines) {
            painter_.drawText(at, text);
            return;
        }
        QPainterPath glyphs;
        glyphs.addText(at, font, text);
        painter_.fillPath(glyphs, state_.textColor);
    };
    if (run.dx.empty() && state_.charExtra == 0) {
        draw(origin, run.text);
        return;
    }
    double x = origin.x();
    for (qsizetype i = 0; i < run.text.size(); ++i) {
        draw(QPointF(x, origin.y()), QString(run.text.at(i)));
        x += advances[size_t(i)];
    }
}

void MetafileCanvas::TextOut(const TextRun& run) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    const bool updateCp = state_.textAlign & kTaUpdateCp;
    const QPointF reference = updateCp ? state_.position : run.reference;

    painter_.save();
    painter_.setTransform(logicalToTarget_ * base_);
    if (run.options & kEtoOpaque) {
        painter_.fillRect(run.rect.normalized(), state_.bkColor);
    }
    if (run.options & kEtoClipped) {
        painter_.setClipRect(run.rect.normalized(), Qt::IntersectClip);
    }

    double advanceLogical = 0;
    // Glyph indices name glyphs of the writer's font, which is not here: such text is left out.
    if (!(run.options & kEtoGlyphIndex) && !run.text.isEmpty()) {
        const double height = state_.font.height == 0 ? 16.0 : std::abs(double(state_.font.height));
        const double k = std::max(1.0, kTextDesignSize / height);
        const QFont font = TextFont(state_.font, height * k);
        const QFontMetricsF metrics(font);
        const std::vector<double> advances = TextAdvances(run, metrics, k);
        double advance = 0;
        for (double a : advances) {
            advance += a;
        }
        advanceLogical = advance / k;
        const QPointF origin = TextOrigin(state_.textAlign, advance, metrics);
        painter_.setTransform(TextPlacement(reference, k) * base_);
        if (state_.bkMode == 2 && !(run.options & kEtoOpaque)) {
            painter_.fillRect(
                QRectF(origin.x(), origin.y() - metrics.ascent(), advance, metrics.height()),
                state_.bkColor);
        }
        const double scale = std::max(UnitLength(logicalToTarget_, QPointF(1, 0)),
                                      UnitLength(logicalToTarget_, QPointF(0, 1)));
        const int stretch = font.stretch() == 0 ? 100 : font.stretch();
        DrawGlyphs(run, font, origin, advances, height * scale * stretch / 100.0);
    }
    painter_.restore();
    MarkDirty();
    if (updateCp) {
        const quint32 h = state_.textAlign & kTaHorizontalMask;
        if (h == kTaRight) {
            state_.position.rx() -= advanceLogical;
        } else if (h != kTaCenter) {
            state_.position.rx() += advanceLogical;
        }
    }
}

// ---- Regions and bitmaps ----

void MetafileCanvas::FillRegion(const QPainterPath& region, const MetafileBrush& brush) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    PrepareToDraw();
    FillWithBackground(region, brush);
    painter_.fillPath(region, MakeBrush(brush, painter_.transform()));
}

void MetafileCanvas::FrameRegion(const QPainterPath& region, const MetafileBrush& brush,
                                 QSizeF width) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    PrepareToDraw();
    QPen pen(MakeBrush(brush, painter_.transform()), std::max(1.0, std::abs(width.width())) * 2);
    painter_.save();
    painter_.setClipPath(region, Qt::IntersectClip);
    painter_.strokePath(region, pen);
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
    painter_.save();
    painter_.setTransform(place * logicalToTarget_ * base_);
    painter_.setCompositionMode(mode);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, state_.stretchMode == 4);
    painter_.drawImage(QRectF(0, 0, std::abs(box.width()), std::abs(box.height())), picture, src);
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
    painter_.fillPath(shape, mean);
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
    inPath_ = false;
    path_.setFillRule(state_.fillRule);
    if (!DrawsNothing()) {
        painter_.setTransform(base_);
        FillWithBackground(path_, state_.brush);
        painter_.fillPath(path_, MakeBrush(state_.brush, painter_.transform()));
        transformDirty_ = true;
    }
    path_ = QPainterPath();
}

void MetafileCanvas::StrokePath() {
    inPath_ = false;
    if (!DrawsNothing()) {
        painter_.setTransform(base_);
        painter_.strokePath(path_, MakePen(PenScale()));
        transformDirty_ = true;
    }
    path_ = QPainterPath();
}

void MetafileCanvas::StrokeAndFillPath() {
    inPath_ = false;
    path_.setFillRule(state_.fillRule);
    if (!DrawsNothing()) {
        painter_.setTransform(base_);
        FillWithBackground(path_, state_.brush);
        painter_.fillPath(path_, MakeBrush(state_.brush, painter_.transform()));
        painter_.strokePath(path_, MakePen(PenScale()));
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

// ---- Clipping ----

QPainterPath MetafileCanvas::Everything() const {
    QPainterPath all;
    all.addRect(target_.adjusted(-1, -1, 1, 1));
    return all;
}

void MetafileCanvas::CombineClip(const QPainterPath& region, int mode) {
    const QPainterPath current = state_.clip ? *state_.clip : Everything();
    switch (mode) {
    case RgnAnd:
        state_.clip = current.intersected(region);
        break;
    case RgnOr:
        state_.clip = current.united(region);
        break;
    case RgnXor:
        state_.clip = current.united(region).subtracted(current.intersected(region));
        break;
    case RgnDiff:
        state_.clip = current.subtracted(region);
        break;
    case RgnCopy:
        state_.clip = region;
        break;
    default:
        return;
    }
    ApplyClip();
}

void MetafileCanvas::ApplyClip() {
    painter_.setTransform(base_);
    if (state_.clip) {
        painter_.setClipPath(baseClip_->intersected(*state_.clip), Qt::ReplaceClip);
    } else {
        painter_.setClipPath(*baseClip_, Qt::ReplaceClip);
    }
    transformDirty_ = true;
}

void MetafileCanvas::IntersectClipRect(const QRectF& box) {
    QPainterPath rect;
    rect.addPolygon(logicalToTarget_.map(QPolygonF(box.normalized())));
    rect.closeSubpath();
    CombineClip(rect, RgnAnd);
}

void MetafileCanvas::ExcludeClipRect(const QRectF& box) {
    QPainterPath rect;
    rect.addPolygon(logicalToTarget_.map(QPolygonF(box.normalized())));
    rect.closeSubpath();
    CombineClip(rect, RgnDiff);
}

void MetafileCanvas::OffsetClip(QPointF delta) {
    if (!state_.clip) {
        return;
    }
    const QPointF moved = logicalToTarget_.map(delta) - logicalToTarget_.map(QPointF());
    state_.clip = state_.clip->translated(moved);
    ApplyClip();
}

void MetafileCanvas::SelectLogicalClipRegion(const QPainterPath& region, int mode) {
    CombineClip(logicalToTarget_.map(region), mode);
}

void MetafileCanvas::SelectClipRegion(const std::optional<QPainterPath>& region, int mode) {
    if (!region) {
        if (mode == RgnCopy) {
            state_.clip.reset();
            ApplyClip();
        }
        return;
    }
    CombineClip(deviceToTarget_.map(*region), mode);
}
