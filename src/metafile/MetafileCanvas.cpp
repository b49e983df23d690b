// The canvas's state: mapping, saved states, selected objects, drawing set-up and clip.
// Its drawing calls are in MetafileCanvasShapes.cpp and MetafileCanvasText.cpp.
#include "metafile/MetafileCanvas.h"
#include "metafile/BoundedPath.h"
#include <QPainterPathStroker>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

// Bounds the memory that a long run of saves can take.
constexpr size_t kMaxSavedStates = 4096;
// One style word holds four fields: the line style in the low four bits, then the end cap, the
// join and the geometric flag. So 0x12201 is a geometric dashed pen with flat caps and miter
// joins.
constexpr quint32 kPenStyleMask = 0xF;
constexpr quint32 kPenEndCapMask = 0xF00;
constexpr quint32 kPenJoinMask = 0xF000;
constexpr quint32 kPenGeometric = 0x10000;

// The square root of the area scale, a mean of both directions: scales of 2 and 8 give 4. A
// mirroring mapping has a negative determinant, hence the absolute value.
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
    // Style 7 also lands here; MakePen then replaces the solid line by the pen's own dashes.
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

// The length of a path of straight lines.
double LineLength(const QPainterPath& line) {
    double length = 0;
    for (int i = 1; i < line.elementCount(); ++i) {
        // Moves are passed over, so the gaps between figures do not count.
        if (line.elementAt(i).isLineTo()) {
            length += QLineF(line.elementAt(i - 1), line.elementAt(i)).length();
        }
    }
    return length;
}

// Whether dashing the line with the pen would make more than kMaxDashes dashes. Qt's
// painter draws such lines solid, as its own stroker is not used here.
bool TooManyDashes(const QPainterPath& line, const QPen& pen) {
    constexpr double kMaxDashes = 10000;
    double pattern = 0;
    for (qreal d : pen.dashPattern()) {
        pattern += std::max(d, 0.0);
    }
    // Qt gives dash lengths in pen widths, so the sum times the width is the length of one repeat.
    // A {3, 1} pattern on a pen 2 wide repeats every 8 units and is kept for lines up to 80000
    // units. The negated test also counts an empty pattern, or a value that is not a number, as
    // too many.
    pattern *= pen.widthF();
    return !(pattern > 0 && LineLength(line) / pattern <= kMaxDashes);
}

// Whether the pen strokes every segment of the line whole: it is solid, drawn solid, or
// the whole line lies in its first dash.
bool StrokesWholeSegments(const QPainterPath& line, const QPen& pen) {
    if (pen.style() == Qt::SolidLine || TooManyDashes(line, pen)) {
        return true;
    }
    const QList<qreal> dashes = pen.dashPattern();
    // With a first dash of 3 and a width of 2, a line shorter than 6 units shows no gap.
    return pen.dashOffset() == 0 && pen.widthF() >= 1 && !dashes.isEmpty() &&
           LineLength(line) < dashes.front() * pen.widthF();
}

// The dash patterns of a styled pen in Qt's units, on and off. A cosmetic pen has GDI's
// fixed runs in pixels whatever its width; a geometric pen's runs are multiples of its width,
// which Qt's units are for a wide pen. Qt's own patterns are different.
QList<qreal> StyleDashes(quint32 style) {
    const bool geometric = style & kPenGeometric;
    switch (style & kPenStyleMask) {
    case 1:
        return geometric ? QList<qreal>{3, 1} : QList<qreal>{18, 6};
    case 2:
        return geometric ? QList<qreal>{1, 1} : QList<qreal>{3, 3};
    case 3:
        return geometric ? QList<qreal>{3, 1, 1, 1} : QList<qreal>{9, 6, 3, 6};
    case 4:
        return geometric ? QList<qreal>{3, 1, 1, 1, 1, 1} : QList<qreal>{9, 3, 3, 3, 3, 3};
    case 8:
        return {1, 1};
    // An empty list tells MakePen to leave the pen's pattern alone.
    default:
        return {};
    }
}

} // namespace
MetafileCanvas::MetafileCanvas(QPainter& painter, const QRectF& target,
                               const QTransform& deviceToTarget, const QSizeF& devicePixelsPerMm)
    : painter_(painter), painting_(painter), base_(painter.transform()), target_(target),
      deviceToTarget_(deviceToTarget), devicePixelsPerMm_(devicePixelsPerMm) {
    // Saved before anything is changed, so that the destructor's restore hands the painter back as
    // it came. The painter must therefore outlive the canvas. The caller's clip is read while the
    // painter still has its first transform, so baseClip_ is in the same units as target, and it
    // must be set before ApplyClip uses it.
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

bool MetafileCanvas::IsFinite(const QTransform& t) {
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// Rebuilds the logical-to-target mapping from the map mode, origins, extents and world transform,
// and must run after a change to any of them. It only stores the result and sets the dirty flags;
// the painter itself is changed in PrepareToDraw.
void MetafileCanvas::UpdateTransform() {
    const State& s = state_;
    double sx = 1, sy = 1;
    const double mmX = devicePixelsPerMm_.width(), mmY = devicePixelsPerMm_.height();
    switch (s.mapMode) {
    case MmLoMetric:
        // One logical unit is 0.1 mm, so at 4 device pixels per mm 100 units are 40 pixels. The y
        // scale of the metric modes is negative because their y axis points up.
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
        // A window of 1000 by 500 on a viewport of 200 by 200 gives scales of 0.2 and 0.4. The
        // isotropic mode takes the smaller for both, and copysign keeps each axis's direction.
        if (s.mapMode == MmIsotropic) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx), sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    const QPointF wo = s.windowOrg, vo = s.viewportOrg;
    // The offsets put the window origin on the viewport origin: with sx 0.2, window origin 100 and
    // viewport origin 10, dx is -10 and x = 100 maps to 20 - 10 = 10.
    const QTransform page(sx, 0, 0, sy, vo.x() - wo.x() * sx, vo.y() - wo.y() * sy);
    // QTransform products apply the left factor first: world, then page, then device to target.
    // The painter's own transform is left out here and added in PrepareToDraw.
    QTransform t = s.world * page * deviceToTarget_;
    if (!IsFinite(t)) {
        t = QTransform(0, 0, 0, 0, 0, 0); // a degenerate mapping draws nothing
    }
    logicalToTarget_ = t;
    bounds_.SetMapping(t);
    penScale_ = ScaleOf(t);
    transformDirty_ = true;
    penDirty_ = true; // hatch and pattern brushes follow the device, not the mapping
    brushDirty_ = true;
}

void MetafileCanvas::SetMapMode(int mode) {
    // A locked viewport ignores changes to the map mode and the viewport, while the window can
    // still be changed.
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
    // A zero extent is refused and the old one stays, as UpdateTransform divides by the window's
    // extent.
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

// An extent of 1000 scaled by 1 / 2 becomes 500. The result goes through SetWindowExt, so a zero
// numerator changes nothing either.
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

// Mode 2 applies the new transform before the current one, mode 3 after it. With a current shift
// of 10 and a new scale of 2, x = 5 becomes 20 in mode 2 and 30 in mode 3. Mode 1 resets, mode 4
// replaces, and other modes change nothing.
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
    // A negative number counts back from the latest save, a positive one from the first, starting
    // at 1. With three saved states -1 gives index 2 and 1 gives index 0, while 0 gives -1 and is
    // refused. The 64-bit sum cannot overflow whatever number the record holds.
    const qint64 index = which < 0 ? depth + which : qint64(which) - 1;
    if (index < 0 || index >= depth) {
        return;
    }
    // The state is copied before the resize, which drops that entry and all later ones.
    state_ = saved_[size_t(index)];
    saved_.resize(size_t(index));
    // The painter's clip must follow the restored state; UpdateTransform then marks the pen and
    // brush as dirty too, so the restored ones are used at the next drawing.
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

// The pointer leads to the current state's own list, whose content changes when RestoreDC replaces
// the state. An empty palette gives null.
const QList<QRgb>* MetafileCanvas::Palette() const {
    return state_.palette.isEmpty() ? nullptr : &state_.palette;
}

void MetafileCanvas::SetPolyFillMode(int mode) {
    // Any mode other than 2 counts as odd-even.
    state_.fillRule = mode == 2 ? Qt::WindingFill : Qt::OddEvenFill;
}

void MetafileCanvas::SetMiterLimit(double limit) {
    if (std::isfinite(limit) && limit >= 1) {
        state_.miterLimit = limit;
    }
    penDirty_ = true;
}

// Turns the selected pen into a Qt pen whose width is multiplied by scale. PrepareToDraw passes
// 1.0, because the painter's transform already scales logical widths.
QPen MetafileCanvas::MakePen(double scale) const {
    const MetafilePen& p = state_.pen;
    const Qt::PenStyle style = QtPenStyle(p.style);
    if (style == Qt::NoPen) {
        return QPen(Qt::NoPen);
    }
    const double width = std::abs(p.width);
    // A pen 3 wide at a scale of 0.25 covers 0.75 of a pixel and becomes cosmetic. Qt draws width
    // 0 as one device pixel under any transform, so thin lines do not vanish.
    const bool cosmetic = width * penScale_ <= 1.0; // at least one device pixel
    QPen pen(p.color, cosmetic ? 0 : width * scale, style);
    if (!cosmetic) {
        // Of a plain pen wider than a pixel GDI draws the styles solid; a geometric pen keeps
        // its dashes, in multiples of its width.
        if (!(p.style & kPenGeometric)) {
            pen.setStyle(style == Qt::NoPen ? Qt::NoPen : Qt::SolidLine);
        } else if (const QList<qreal> dashes = StyleDashes(p.style); !dashes.isEmpty()) {
            pen.setDashPattern(dashes);
        }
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
        // Round or square caps would lengthen every dash and eat into the gaps.
        pen.setCapStyle(Qt::FlatCap);
        if (const QList<qreal> dashes = StyleDashes(p.style); !dashes.isEmpty()) {
            pen.setDashPattern(dashes);
        }
    }
    // Comes last, because setDashPattern must override the style and pattern chosen above. Lengths
    // are turned into Qt's multiples of the width: 12 on a pen 4 wide becomes 3. The clamp keeps
    // zero and huge lengths within a range that can be stroked.
    if ((p.style & kPenStyleMask) == 7 && !p.dashes.empty()) {
        QList<qreal> dashes;
        const double unit = cosmetic ? 1 : std::max(width, 1e-9);
        for (double d : p.dashes) {
            dashes << std::clamp(d / unit, 0.01, 1e4);
        }
        // Qt needs pairs of dash and gap, so {3, 1, 2} becomes {3, 1, 2, 2}.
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
            // A pattern brush without a picture falls back to its plain colour.
            return QBrush(b.color);
        }
        brush = QBrush(b.monochrome ? MonochromePattern(b.pattern) : b.pattern);
        break;
    default:
        return QBrush(Qt::NoBrush);
    }
    // Hatches and patterns keep their device size whatever the mapping, and start at the
    // brush origin.
    if (brush.style() != Qt::SolidPattern) {
        if (painterTransform.isInvertible()) {
            const QPointF origin = deviceToTarget_.map(state_.brushOrigin);
            // Qt applies the brush's transform and then the painter's, so the inverse cancels the
            // painter's and only the shift to the brush origin is left. The brush is thus tied to
            // the painterTransform given and must be made again when that changes.
            brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()) *
                               painterTransform.inverted());
        }
    }
    return brush;
}

// Gives light pixels the background colour and dark ones the text colour, with the limit at grey
// 128. The colours are those at the time of the call, so a change of either shows only once
// brushDirty_ is set.
QImage MetafileCanvas::MonochromePattern(const QImage& pattern) const {
    // The loop below writes each pixel as a QRgb, which needs a 32-bit format.
    QImage image = pattern.convertToFormat(QImage::Format_RGB32);
    const QRgb dark = state_.textColor.rgb(), light = state_.bkColor.rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = qGray(line[x]) >= 128 ? light : dark;
        }
    }
    return image;
}

// ---- Drawing helpers ----

void MetafileCanvas::MarkDirty() {
    transformDirty_ = penDirty_ = brushDirty_ = true;
}

void MetafileCanvas::PrepareToDraw() {
    // The transform goes first, since MakeBrush below reads it back from the painter.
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
    // Only the gaps of a hatch in the opaque mode show the background. The caller must fill it
    // before it draws the hatch, which would otherwise be covered.
    if (brush.style != MetafileBrush::Hatched || state_.bkMode != 2) {
        return;
    }
    painter_.fillPath(shape, state_.bkColor);
}

void MetafileCanvas::DrawShape(const QPainterPath& shape, bool fill) {
    if (inPath_) {
        // Paths are collected in target units, so a later change of the mapping does not move what
        // is already in them.
        path_.addPath(logicalToTarget_.map(shape));
        return;
    }
    if (DrawsNothing()) {
        return;
    }
    PrepareToDraw();
    // Shapes that fit the visible area, widened by the pen's reach, are drawn whole by Qt below.
    // For the others the fill and the outline are cut and drawn separately.
    const double reach = PenReach();
    if (reach <= DrawingBounds::kMaxQtReach &&
        BoundedPath::Inside(logicalToTarget_.map(shape), bounds_.Visible(reach))) {
        if (fill) {
            FillWithBackground(shape, state_.brush);
            painting_.Paint(state_.rop2, [&] { painter_.drawPath(shape); });
        } else {
            // The brush is put back by hand, because brushDirty_ still says that the painter holds
            // the selected one.
            const QBrush brush = painter_.brush();
            painter_.setBrush(Qt::NoBrush);
            painting_.Paint(state_.rop2, [&] { painter_.drawPath(shape); });
            painter_.setBrush(brush);
        }
        return;
    }
    const QPen pen = painter_.pen();
    if (fill) {
        const QPainterPath visible = bounds_.Bounded(shape, true, bounds_.Visible(2));
        FillWithBackground(visible, state_.brush);
        // The cut polygon has edges along the border of the area, which a pen would draw as lines
        // that are not in the shape. The outline is therefore made from the uncut shape, after the
        // fill so that it lies on top.
        painter_.setPen(Qt::NoPen);
        painting_.Paint(state_.rop2, [&] { painter_.drawPath(visible); });
    }
    const QBrush brush = painter_.brush();
    painter_.setBrush(Qt::NoBrush);
    StrokeVisible(shape, pen, logicalToTarget_, reach);
    painter_.setPen(pen);
    painter_.setBrush(brush);
}

// Draws path with the painter's current brush (none, for an outline) and pen, through the
// raster operation.
void MetafileCanvas::PaintPath(const QPainterPath& path, const QPen& pen) {
    painter_.setPen(pen);
    painting_.Paint(state_.rop2, [&] { painter_.drawPath(path); });
}

// Strokes the part of path that can show, choosing the cheapest way that fits: the path as it is,
// the whole visible area when the pen covers it, the cut line for a cosmetic pen, or a filled
// outline for a wide one. Path and pen width are in the units that toTarget maps from. The
// painter's pen may be changed, so the caller sets it again.
void MetafileCanvas::StrokeVisible(const QPainterPath& path, const QPen& pen,
                                   const QTransform& toTarget, double reach) {
    if (pen.style() == Qt::NoPen) {
        return;
    }
    const QRectF area = bounds_.Visible(reach);
    const QPainterPath target = toTarget.map(path);
    if (reach <= DrawingBounds::kMaxQtReach && BoundedPath::Inside(target, area)) {
        PaintPath(path, pen);
        return;
    }
    bool invertible = false;
    const QTransform back = toTarget.inverted(&invertible);
    if (!invertible) {
        return;
    }
    // A wide pen that covers all that shows strokes only that: its outline is not made.
    if (RoundPenCovers(path, pen, toTarget)) {
        FillOutline(VisibleArea(back), pen.brush());
        return;
    }
    const QPainterPath line = back.map(BoundedPath::ForStroke(target, area));
    if (pen.isCosmetic()) {
        PaintPath(line, pen);
        return;
    }
    // The cut line holds straight segments only, as the length and segment tests require.
    const bool covered = StrokesWholeSegments(line, pen) &&
                         bounds_.InsideSegmentStroke(line, pen.widthF() / 2, back);
    FillOutline(covered ? VisibleArea(back) : VisibleOutline(line, pen, toTarget, back),
                pen.brush());
}

bool MetafileCanvas::RoundPenCovers(const QPainterPath& path, const QPen& pen,
                                    const QTransform& toTarget) const {
    // Gaps between dashes, or flat caps and bevelled joins, would leave parts within the pen's
    // reach unpainted, so the test of InsideRoundPen holds only for solid pens that are round at
    // both caps and joins.
    const bool solid = !pen.isCosmetic() && pen.style() == Qt::SolidLine;
    const bool round = pen.capStyle() == Qt::RoundCap && pen.joinStyle() == Qt::RoundJoin;
    return solid && round && bounds_.InsideRoundPen(path, pen.widthF() / 2, toTarget);
}

// The visible area in the units of the line being drawn. Its margin of two target units keeps its
// own edge out of sight.
QPainterPath MetafileCanvas::VisibleArea(const QTransform& back) const {
    QPainterPath visible;
    visible.addPolygon(back.map(QPolygonF(bounds_.Visible(2))));
    return visible;
}

// A wide pen's outline is made here and cut to what shows: Qt would clip an outline far
// larger than the picture with its path clipper, whose time grows faster than the path.
QPainterPath MetafileCanvas::VisibleOutline(const QPainterPath& line, const QPen& pen,
                                            const QTransform& toTarget,
                                            const QTransform& back) const {
    QPen outlined = pen;
    if (pen.style() != Qt::SolidLine && TooManyDashes(line, pen)) {
        outlined.setStyle(Qt::SolidLine);
    }
    // The stroke is made in the line's units and mapped afterwards, so an uneven mapping distorts
    // the width as it would distort a drawn pen.
    QPainterPath outline = toTarget.map(QPainterPathStroker(outlined).createStroke(line));
    // The pieces of a stroke's outline overlap at joins and crossings; under the odd-even rule
    // these overlaps would become holes. ForFill copies the rule, so it is set before the cut.
    outline.setFillRule(Qt::WindingFill);
    return back.map(BoundedPath::ForFill(outline, bounds_.Visible(2)));
}

void MetafileCanvas::FillOutline(const QPainterPath& outline, const QBrush& fill) {
    const QBrush brush = painter_.brush();
    painter_.setBrush(fill);
    // The outline already is the pen's shape, so it is filled without a pen. That leaves the
    // painter with no pen, and DrawShape sets it again.
    painting_.StrokeHalfPixelOn([&] { PaintPath(outline, QPen(Qt::NoPen)); });
    painter_.setBrush(brush);
}

// The margin that a shape needs round the visible area. Under a one-to-one mapping a pen 4 wide
// with a miter limit of 10 gives 4 * 1.414 / 2 * 10 + 2, about 30 target units.
double MetafileCanvas::PenReach() const {
    // Miter joins reach out to the miter limit, square caps to half the diagonal.
    const bool miter = (state_.pen.style & kPenJoinMask) == 0x2000;
    return bounds_.Reach(state_.pen.width, miter ? std::max(state_.miterLimit, M_SQRT2) : M_SQRT2);
}

// ---- Clipping ----

QPainterPath MetafileCanvas::Everything() const {
    QPainterPath all;
    all.addRect(target_.adjusted(-1, -1, 1, 1));
    return all;
}

// Combines a region in target units with the current clip. The result is kept in state_, so SaveDC
// and RestoreDC carry it along. An unknown mode leaves the clip as it was.
void MetafileCanvas::CombineClip(const QPainterPath& unbounded, int mode) {
    // Nothing outside the target shows, so the region is cut to it before Qt combines it.
    const QRectF all = target_.adjusted(-1, -1, 1, 1);
    const QPainterPath region =
        BoundedPath::Inside(unbounded, all) ? unbounded : BoundedPath::ForFill(unbounded, all);
    // An unset clip means that all shows, so the whole target stands in for it; otherwise the
    // exclude mode would have nothing to subtract from.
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
    // Qt reads a clip path through the transform set at that moment, and these paths are in target
    // units, so the logical mapping must be off. transformDirty_ below brings it back before the
    // next drawing.
    painter_.setTransform(base_);
    QRectF visible = baseClip_->boundingRect();
    if (state_.clip) {
        painter_.setClipPath(baseClip_->intersected(*state_.clip), Qt::ReplaceClip);
        // Only bounding boxes are intersected: the result may be larger than the real clip but
        // never smaller, which is enough for deciding what can be cut away.
        visible &= state_.clip->boundingRect();
    } else {
        painter_.setClipPath(*baseClip_, Qt::ReplaceClip);
    }
    bounds_.SetVisible(visible);
    transformDirty_ = true;
}

void MetafileCanvas::IntersectClipRect(const QRectF& box) {
    QPainterPath rect;
    // Mapped as a polygon, because a world transform may rotate the box. normalized() swaps the
    // corners of a box given from right to left or bottom to top.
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
    // Subtracting the mapped origin removes the mapping's own shift: with a scale of 2 and a shift
    // of 10, a delta of 5 gives 20 - 10 = 10.
    const QPointF moved = logicalToTarget_.map(delta) - logicalToTarget_.map(QPointF());
    state_.clip = state_.clip->translated(moved);
    ApplyClip();
}

// For regions in logical units, which take the full mapping; SelectClipRegion takes device units
// and leaves out the world and page parts.
void MetafileCanvas::SelectLogicalClipRegion(const QPainterPath& region, int mode) {
    CombineClip(logicalToTarget_.map(region), mode);
}

void MetafileCanvas::SelectClipRegion(const std::optional<QPainterPath>& region, int mode) {
    if (!region) {
        // No region in the copy mode removes the clip altogether; in the other modes there is
        // nothing to combine.
        if (mode == RgnCopy) {
            state_.clip.reset();
            ApplyClip();
        }
        return;
    }
    CombineClip(deviceToTarget_.map(*region), mode);
}
