#pragma once
// Draws a part of an image onto a painter through its current transform, as
// QPainter::drawImage(target, image, source) does, but never hands Qt a mirroring scale:
// Qt 6.4's scaling blit reads and writes outside its buffers when a mirrored picture shows
// less than a pixel on the device. A mirroring transform without rotation is turned into a
// mirrored copy of the source part drawn at a positive scale; any other transform goes to
// Qt unchanged.
#include <QImage>
#include <QPainter>
#include <QRectF>

class ImageBlit {
public:
    static void Draw(QPainter& painter, const QRectF& target, const QImage& image,
                     const QRectF& source);
};
