#pragma once
// The device context that metafile records draw through: mapping modes, window and
// viewport, world transform, selected objects, text settings, current position, path and
// clip, with a save stack; every drawing call goes onto a QPainter. Coordinates given to
// the drawing calls are logical units; "device" units are the metafile's own device
// (reference-device pixels, or the placeable box's units), and deviceToTarget places the
// device onto the painter. What is drawn goes through the raster operations of
// RasterOpPainter, and is cut to what can show by DrawingBounds.
#include "codecs/DibDecoder.h"
#include "metafile/DrawingBounds.h"
#include "metafile/MetafileObject.h"
#include "metafile/RasterOp.h"
#include "metafile/RasterOpPainter.h"
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRawFont>
#include <QRectF>
#include <QTransform>
#include <optional>
#include <vector>

class MetafileCanvas {
public:
    enum MapMode {
        MmText = 1,
        MmLoMetric,
        MmHiMetric,
        MmLoEnglish,
        MmHiEnglish,
        MmTwips,
        MmIsotropic,
        MmAnisotropic
    };
    enum RegionMode { RgnAnd = 1, RgnOr, RgnXor, RgnDiff, RgnCopy };
    enum PointType { PtCloseFigure = 1, PtLineTo = 2, PtBezierTo = 4, PtMoveTo = 6 };

    struct TextRun {
        QPointF reference;
        QString text;
        quint32 options = 0;
        QRectF rect;            // logical; used with the opaque and clipped options
        std::vector<double> dx; // advance of each character, logical units
    };

    static constexpr quint32 kEtoOpaque = 0x2;
    static constexpr quint32 kEtoClipped = 0x4;
    static constexpr quint32 kEtoGlyphIndex = 0x10;

    MetafileCanvas(QPainter& painter, const QRectF& target, const QTransform& deviceToTarget,
                   const QSizeF& devicePixelsPerMm);
    ~MetafileCanvas();
    MetafileCanvas(const MetafileCanvas&) = delete;
    MetafileCanvas& operator=(const MetafileCanvas&) = delete;

    // Mapping.
    void SetMapMode(int mode);
    void SetWindowOrg(QPointF origin);
    void SetWindowExt(QSizeF extent);
    void SetViewportOrg(QPointF origin);
    void SetViewportExt(QSizeF extent);
    void OffsetWindowOrg(QPointF delta);
    void OffsetViewportOrg(QPointF delta);
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void SetWorldTransform(const QTransform& transform);
    // mode 1 identity, 2 left multiply, 3 right multiply, 4 set
    void ModifyWorldTransform(const QTransform& transform, int mode);
    // True when every entry of the transform is finite.
    static bool IsFinite(const QTransform& transform);
    // Windows metafiles: the viewport stays on the placeable box whatever the file says.
    void LockViewport() { viewportLocked_ = true; }

    void SaveDC();
    void RestoreDC(int which);

    // Objects and settings.
    void SelectPen(const MetafilePen& pen);
    void SelectBrush(const MetafileBrush& brush);
    void SelectFont(const MetafileFont& font);
    void SelectPalette(const QList<QRgb>& palette) { state_.palette = palette; }
    const QList<QRgb>* Palette() const;
    // How the bitmaps of records are read: capped below whole pictures, as a metafile may
    // hold many, with palette-index colour tables meaning the selected palette.
    DibDecoder::MetafileOptions DibOptions(bool paletteIndices, bool keepAlpha = false) const {
        return {kMaxBitmapPixels, paletteIndices, Palette(), keepAlpha};
    }
    static constexpr qint64 kMaxBitmapPixels = qint64(1) << 26;
    const MetafileBrush& Brush() const { return state_.brush; }
    const MetafileFont& Font() const { return state_.font; }
    QColor TextColor() const { return state_.textColor; }
    QColor BkColor() const { return state_.bkColor; }
    void SetTextAlign(quint32 align) { state_.textAlign = align; }
    // Monochrome pattern brushes draw in the text and background colours.
    void SetTextColor(QColor color) {
        state_.textColor = color;
        brushDirty_ = true;
    }
    void SetBkColor(QColor color) {
        state_.bkColor = color;
        penDirty_ = true;
        brushDirty_ = true;
    }
    void SetBkMode(int mode) {
        state_.bkMode = mode;
        penDirty_ = true;
    }
    void SetPolyFillMode(int mode);
    void SetArcDirection(int direction) { state_.arcClockwise = direction == 2; }
    void SetTextCharExtra(int extra) { state_.charExtra = extra; }
    void SetRop2(int rop) { state_.rop2 = rop; }
    void SetStretchMode(int mode) { state_.stretchMode = mode; }
    void SetMiterLimit(double limit);
    // Where patterns and hatches start, in device units.
    void SetBrushOrigin(QPointF origin) {
        state_.brushOrigin = origin;
        brushDirty_ = true;
    }

    // Drawing; points in logical units.
    void MoveTo(QPointF point);
    void LineTo(QPointF point);
    void Polyline(const QPointF* points, int count);
    void PolylineTo(const QPointF* points, int count);
    void Polygon(const QPointF* points, int count);
    void PolyPolygon(const QPointF* points, const std::vector<int>& counts);
    void PolyPolyline(const QPointF* points, const std::vector<int>& counts);
    void PolyBezier(const QPointF* points, int count);
    void PolyBezierTo(const QPointF* points, int count);
    void PolyDraw(const QPointF* points, const quint8* types, int count);
    void Rectangle(const QRectF& box);
    void RoundRect(const QRectF& box, QSizeF corner);
    void Ellipse(const QRectF& box);
    void Arc(const QRectF& box, QPointF start, QPointF end);
    void ArcTo(const QRectF& box, QPointF start, QPointF end);
    void Chord(const QRectF& box, QPointF start, QPointF end);
    void Pie(const QRectF& box, QPointF start, QPointF end);
    void AngleArc(QPointF center, double radius, double startDegrees, double sweepDegrees);
    void SetPixel(QPointF point, QColor color);
    void TextOut(const TextRun& run);

    // Regions in logical units.
    void FillRegion(const QPainterPath& region, const MetafileBrush& brush);
    void FrameRegion(const QPainterPath& region, const MetafileBrush& brush, QSizeF width);

    // Bitmaps; rop is the ternary raster operation.
    void PatBlt(const QRectF& box, quint32 rop);
    void DrawImage(const QRectF& box, const QImage& image, const QRectF& source, quint32 rop);
    // MaskBlt: the mask's light pixels take the foreground operation (the index byte of
    // rop4), its dark ones the background operation (the high byte); the mask's rectangle
    // starts at maskOrigin and has the source's size.
    void DrawMaskedImage(const QRectF& box, const QImage& image, const QRectF& source,
                         const QImage& mask, QPointF maskOrigin, quint32 rop4);
    // PlgBlt: the source onto the parallelogram of its top-left, top-right and bottom-left
    // corners (logical units); where a mask is given, only its light pixels are copied.
    void DrawImageInParallelogram(const QPolygonF& corners, const QImage& image,
                                  const QRectF& source, const QImage& mask, QPointF maskOrigin);
    // Gradient fills: vertices in logical units with their colours.
    void GradientRect(const QRectF& box, QColor from, QColor to, bool vertical);
    void GradientTriangle(const QPolygonF& triangle, QColor a, QColor b, QColor c);

    // Paths.
    void BeginPath();
    void EndPath() { inPath_ = false; }
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(int mode);

    // Clipping.
    void IntersectClipRect(const QRectF& box);
    void ExcludeClipRect(const QRectF& box);
    void OffsetClip(QPointF delta);
    // region in device units; no region with RgnCopy removes the clip
    void SelectClipRegion(const std::optional<QPainterPath>& region, int mode);
    // region in logical units
    void SelectLogicalClipRegion(const QPainterPath& region, int mode);

private:
    struct State {
        int mapMode = MmText;
        QPointF windowOrg, viewportOrg;
        QSizeF windowExt{1, 1}, viewportExt{1, 1};
        QTransform world;
        MetafilePen pen;
        MetafileBrush brush;
        MetafileFont font;
        QList<QRgb> palette;
        quint32 textAlign = 0;
        QColor textColor = Qt::black;
        QColor bkColor = Qt::white;
        int bkMode = 2; // opaque
        Qt::FillRule fillRule = Qt::OddEvenFill;
        bool arcClockwise = false;
        int charExtra = 0;
        int rop2 = 13; // copy pen
        int stretchMode = 1;
        double miterLimit = 10;
        QPointF brushOrigin;
        QPointF position;
        std::optional<QPainterPath> clip; // target units
    };

    void UpdateTransform();
    void MarkDirty();
    void PrepareToDraw();
    void ApplyClip();
    QPen MakePen(double scale) const;
    QBrush MakeBrush(const MetafileBrush& brush, const QTransform& painterTransform) const;
    QImage MonochromePattern(const QImage& pattern) const;
    bool DrawsNothing() const { return state_.rop2 == RasterOp::kR2Nop; }
    // The painter's placement of a blit's destination box, mirrored for negative sizes.
    QTransform BlitPlacement(const QRectF& box) const;
    // A blit's source part, smoothed to its size on the target in the halftone stretching mode.
    QImage StretchedSource(const QImage& part, const QRectF& box) const;
    // Whether the points, in logical units, fall on whole pixels of the painter's device.
    bool OnWholePixels(const QPointF* points, int count) const;
    // Fills and strokes a shape given in logical units, or adds it to the path.
    void DrawShape(const QPainterPath& shape, bool fill);
    // How far, in target units, the selected pen reaches beyond its line.
    double PenReach() const;
    // Strokes a path given in the painter's units, which toTarget maps to target units, with
    // a pen reaching reach target units from its line: cut to what can show when it reaches
    // beyond, and filled as an outline made here when the pen is wide.
    void StrokeVisible(const QPainterPath& path, const QPen& pen, const QTransform& toTarget,
                       double reach);
    // Whether a wide solid pen with round joins and caps stroking path (the painter's
    // units, which toTarget maps to target units) covers all that shows.
    bool RoundPenCovers(const QPainterPath& path, const QPen& pen,
                        const QTransform& toTarget) const;
    // The visible area in the painter's units, which back maps target units into.
    QPainterPath VisibleArea(const QTransform& back) const;
    // The part that shows of the outline of a wide pen stroking line (the painter's units).
    QPainterPath VisibleOutline(const QPainterPath& line, const QPen& pen,
                                const QTransform& toTarget, const QTransform& back) const;
    // Fills an outline (the painter's units) as a stroke, through the raster operation.
    void FillOutline(const QPainterPath& outline, const QBrush& fill);
    void PaintPath(const QPainterPath& path, const QPen& pen);
    void FillWithBackground(const QPainterPath& shape, const MetafileBrush& brush);
    // Ends the path and fills it, strokes it, or both, in target units.
    void FinishPath(bool fill, bool stroke);
    // The box of a closed shape: shrunk by half the pen for an inside-frame pen.
    QRectF InsideFrame(const QRectF& box) const;
    QPainterPath ArcPath(const QRectF& box, QPointF start, QPointF end, int closing) const;
    void CombineClip(const QPainterPath& region, int mode);
    QTransform TextPlacement(QPointF reference, double k) const;
    std::vector<double> TextAdvances(const TextRun& run, const QFontMetricsF& metrics,
                                     const QRawFont& glyphs, double k) const;
    void DrawGlyphIndices(const TextRun& run, const QRawFont& glyphs, QPointF origin,
                          const std::vector<double>& advances, double targetEm);
    void DrawGlyphs(const TextRun& run, const QFont& font, QPointF origin,
                    const std::vector<double>& advances, double targetEm);
    QPainterPath Everything() const;
    double PenScale() const;

    QPainter& painter_;
    RasterOpPainter painting_;
    DrawingBounds bounds_;
    QTransform base_;
    QRectF target_;
    std::optional<QPainterPath> baseClip_;
    QTransform deviceToTarget_;
    QSizeF devicePixelsPerMm_;
    bool viewportLocked_ = false;

    State state_;
    std::vector<State> saved_;
    QTransform logicalToTarget_;
    double penScale_ = 1;

    bool inPath_ = false;
    QPainterPath path_; // target units

    bool transformDirty_ = true;
    bool penDirty_ = true;
    bool brushDirty_ = true;
};
