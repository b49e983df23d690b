#pragma once
// Paints onto a QPainter under GDI's raster operations. A drawing function paints with the
// painter's pen and brush; under the binary operation of the pen it runs once when the
// operation copies the pen (or the painter has no AND and XOR modes), else as the AND and
// XOR mask passes of the operation (see RasterOp), the fill and the outline each meeting
// the destination in turn, as GDI paints them. Outlines go half a pixel down and right of
// the fill: GDI strokes a line through the middles of the pixels its rounded points name,
// where Qt's aliased stroke goes along their top-left corners (so that of an even width
// the extra pixel falls above and left of the line, as in GDI). The painter's pen, brush
// and composition mode are as before after each call.
#include "metafile/RasterOp.h"
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <functional>
#include <utility>

class RasterOpPainter {
public:
    explicit RasterOpPainter(QPainter& painter);

    // Whether the binary operation rop2 is painted in one pass.
    bool InOnePass(int rop2) const { return rop2 == RasterOp::kR2CopyPen || !rasterOps_; }
    // Runs draw, which paints fills and lines, under the binary operation rop2.
    template <typename Draw> void Paint(int rop2, Draw&& draw) {
        if (InOnePass(rop2)) {
            PaintFillThenStroke(std::function<void()>(std::forward<Draw>(draw)));
            return;
        }
        PaintWithRop2(rop2, std::function<void()>(std::forward<Draw>(draw)));
    }
    // Runs draw, which paints lines only, under the binary operation rop2.
    template <typename Draw> void PaintLines(int rop2, Draw&& draw) {
        if (InOnePass(rop2)) {
            StrokeHalfPixelOn(std::function<void()>(std::forward<Draw>(draw)));
            return;
        }
        PaintWithRop2(rop2, std::function<void()>(std::forward<Draw>(draw)));
    }
    // Runs draw with the painter moved the outline's half pixel down and right.
    void StrokeHalfPixelOn(const std::function<void()>& draw);
    // Fills rect (the painter's units) with brush under a ternary operation without a source.
    void FillUnderRop(const QRectF& rect, const QBrush& brush, quint8 rop);
    // Draws the mask pair of a blit into to (in the painter's current coordinates): the xor
    // mask alone when the operation ignores the destination.
    void DrawMaskPair(const QRectF& to, const QImage& andImage, const QImage& xorImage,
                      bool usesDestination);

private:
    void PaintFillThenStroke(const std::function<void()>& draw);
    void PaintWithRop2(int rop2, const std::function<void()>& draw);
    // Paints the brush and the pen as the two mask passes of rop.
    void PaintMaskPasses(quint8 rop, const QPen& pen, const QBrush& brush,
                         const std::function<void()>& draw);

    QPainter& painter_;
    bool rasterOps_; // the painter's engine has Qt's AND and XOR modes
};
