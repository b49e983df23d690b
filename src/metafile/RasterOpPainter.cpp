/*
 * Runs a drawing callback as often as a raster operation needs: once for a plain fill and once for
 * its outline, or an AND pass and an XOR pass for each. Rectangle fills and blits use the same two
 * passes, or the xor mask alone where the destination plays no part or the engine lacks the modes.
 * A callback can run four times, so it must draw the same shape each time with the pen and brush
 * then set.
 */
#include "metafile/RasterOpPainter.h"
#include "metafile/ImageBlit.h"
#include <QPaintEngine>

RasterOpPainter::RasterOpPainter(QPainter& painter)
    : painter_(painter),
      rasterOps_(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster) {}

void RasterOpPainter::StrokeHalfPixelOn(const std::function<void()>& draw) {
    // Just under half a pixel: a line's first pixel is drawn and its last is not, and the
    // edges of a wide line stay off the pixel middles.
    constexpr double shift = 0.4375;
    const QTransform transform = painter_.transform();
    // The shift is applied after the painter's own transform, so it stays 0.4375 of a device pixel
    // at any scale; applied before it, a scale of 4 would make it 1.75 pixels.
    painter_.setTransform(transform * QTransform::fromTranslate(shift, shift));
    draw();
    painter_.setTransform(transform);
}

void RasterOpPainter::PaintFillThenStroke(const std::function<void()>& draw) {
    const QPen pen = painter_.pen();
    if (pen.style() == Qt::NoPen) {
        draw();
        return;
    }
    const QBrush brush = painter_.brush();
    if (brush.style() != Qt::NoBrush) {
        painter_.setPen(Qt::NoPen);
        draw();
        painter_.setPen(pen);
        painter_.setBrush(Qt::NoBrush);
    }
    StrokeHalfPixelOn(draw);
    painter_.setBrush(brush);
}

void RasterOpPainter::PaintWithRop2(int rop2, const std::function<void()>& draw) {
    const QPen pen = painter_.pen();
    const QBrush brush = painter_.brush();
    const quint8 rop = RasterOp::FromBinary(rop2);
    if (brush.style() != Qt::NoBrush) {
        PaintMaskPasses(rop, QPen(Qt::NoPen), brush, draw);
    }
    if (pen.style() != Qt::NoPen) {
        StrokeHalfPixelOn([&] { PaintMaskPasses(rop, pen, QBrush(Qt::NoBrush), draw); });
    }
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_.setPen(pen);
    painter_.setBrush(brush);
}

void RasterOpPainter::PaintMaskPasses(quint8 rop, const QPen& pen, const QBrush& brush,
                                      const std::function<void()>& draw) {
    // An opaque background would also paint the gaps of hatches and dashes, and both mask passes
    // would then change pixels that the pattern leaves alone.
    const Qt::BGMode background = painter_.backgroundMode();
    painter_.setBackgroundMode(Qt::TransparentMode);
    QBrush andBrush = brush, xorBrush = brush;
    QPen andPen = pen, xorPen = pen;
    if (brush.style() == Qt::TexturePattern) {
        QImage andImage, xorImage;
        RasterOp::PatternMaskImages(rop, brush.textureImage(), andImage, xorImage);
        andBrush = QBrush(andImage);
        andBrush.setTransform(brush.transform());
        xorBrush = QBrush(xorImage);
        xorBrush.setTransform(brush.transform());
    } else {
        // Callers pass either a pen or a brush with the other switched off, so one colour makes
        // both masks. With rop 0x5A (P ^ D) and colour 0x00FF00 the and mask keeps every colour
        // bit and the xor mask is 0x00FF00, so a destination of 0x123456 becomes 0x12CB56.
        const QRgb colour = pen.style() != Qt::NoPen ? pen.color().rgb() : brush.color().rgb();
        const RasterOp::Masks masks = RasterOp::Of(rop, colour, 0);
        andBrush.setColor(QColor::fromRgb(masks.andMask));
        xorBrush.setColor(QColor::fromRgb(masks.xorMask));
        andPen.setColor(QColor::fromRgb(masks.andMask));
        xorPen.setColor(QColor::fromRgb(masks.xorMask));
    }
    // AND must come first: an and mask of 0 with an xor mask of 0xFF0000 gives 0xFF0000, while the
    // other order would wipe that to 0.
    painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter_.setPen(andPen);
    painter_.setBrush(andBrush);
    draw();
    painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_.setPen(xorPen);
    painter_.setBrush(xorBrush);
    draw();
    painter_.setBackgroundMode(background);
}

void RasterOpPainter::FillUnderRop(const QRectF& rect, const QBrush& brush, quint8 rop) {
    if (!RasterOp::UsesPattern(rop) && !RasterOp::UsesDestination(rop)) {
        painter_.fillRect(rect, QColor::fromRgb(RasterOp::Of(rop, 0, 0).xorMask));
        return;
    }
    // An engine without the modes lands here too, which amounts to a black destination: (0 &
    // andMask) ^ xorMask is just xorMask.
    if (!RasterOp::UsesDestination(rop) || !rasterOps_) {
        // Without the destination the result is the xor mask alone.
        if (brush.style() == Qt::TexturePattern) {
            QImage andImage, xorImage;
            RasterOp::PatternMaskImages(rop, brush.textureImage(), andImage, xorImage);
            QBrush result(xorImage);
            result.setTransform(brush.transform());
            painter_.fillRect(rect, result);
        } else {
            painter_.fillRect(rect,
                              QColor::fromRgb(RasterOp::Of(rop, brush.color().rgb(), 0).xorMask));
        }
        return;
    }
    const QPen pen = painter_.pen();
    const QBrush current = painter_.brush();
    PaintMaskPasses(rop, QPen(Qt::NoPen), brush, [&] { painter_.drawRect(rect); });
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_.setPen(pen);
    painter_.setBrush(current);
}

void RasterOpPainter::DrawMaskPair(const QRectF& to, const QImage& andImage, const QImage& xorImage,
                                   bool usesDestination) {
    // This source rectangle is taken from the and image and serves both, so the two images must be
    // equal in size.
    const QRectF all(andImage.rect());
    if (!usesDestination || !rasterOps_) {
        ImageBlit::Draw(painter_, to, xorImage, all);
        return;
    }
    painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    ImageBlit::Draw(painter_, to, andImage, all);
    painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    ImageBlit::Draw(painter_, to, xorImage, all);
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}
