#include "metafile/ImageBlit.h"

namespace {

// The part of source that the clip lets show, widened to whole pixels and one more around
// for smoothing, with the matching part of target: the mirrored copy is made of that alone.
bool CropToClip(const QPainter& painter, QRectF& target, QRectF& source) {
    if (!painter.hasClipping()) {
        return true;
    }
    // Under a transform without rotation the clip's bounds map exactly.
    const QRectF shown = target.intersected(painter.clipBoundingRect());
    if (shown.isEmpty()) {
        return false;
    }
    const double kx = source.width() / target.width();
    const double ky = source.height() / target.height();
    const QRectF inSource(source.left() + (shown.left() - target.left()) * kx,
                          source.top() + (shown.top() - target.top()) * ky, shown.width() * kx,
                          shown.height() * ky);
    const QRectF cropped =
        QRectF(inSource.adjusted(-1, -1, 1, 1).toAlignedRect()).intersected(source);
    if (cropped.isEmpty()) {
        return false;
    }
    target = QRectF(target.left() + (cropped.left() - source.left()) / kx,
                    target.top() + (cropped.top() - source.top()) / ky, cropped.width() / kx,
                    cropped.height() / ky);
    source = cropped;
    return true;
}

} // namespace

void ImageBlit::Draw(QPainter& painter, const QRectF& target, const QImage& image,
                     const QRectF& source) {
    const QTransform transform = painter.transform();
    const bool flipX = transform.m11() < 0;
    const bool flipY = transform.m22() < 0;
    if (transform.type() > QTransform::TxScale || (!flipX && !flipY)) {
        painter.drawImage(target, image, source);
        return;
    }
    QRectF to = target;
    QRectF from = source.intersected(QRectF(image.rect()));
    if (to.isEmpty() || from.isEmpty() || !CropToClip(painter, to, from)) {
        return;
    }
    const QRect part = from.toAlignedRect();
    // The source rectangle within the copied part, mirrored as the copy is.
    QRectF inPart = from.translated(-QPointF(part.topLeft()));
    if (flipX) {
        inPart.moveLeft(part.width() - inPart.right());
    }
    if (flipY) {
        inPart.moveTop(part.height() - inPart.bottom());
    }
    const QImage mirrored = image.copy(part).mirrored(flipX, flipY);
    const QRectF onDevice = transform.mapRect(to);
    painter.save();
    painter.setTransform(QTransform());
    painter.drawImage(onDevice, mirrored, inPart);
    painter.restore();
}
