#pragma once
// Draws a graphic onto a fresh picture, for checking the pixels it draws.
#include "platform/TGraphic.h"
#include <QImage>
#include <QPainter>

// The graphic drawn at its own size (or the given one) over a background colour; the
// result is non-premultiplied ARGB so that colours read back as they are.
inline QImage RenderGraphic(const TGraphic& graphic, QSize size = QSize(),
                            QColor background = Qt::transparent) {
    if (!size.isValid()) {
        size = QSize(graphic.Width(), graphic.Height());
    }
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(background);
    {
        QPainter painter(&canvas);
        graphic.Draw(painter, QRect(QPoint(0, 0), size));
    }
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

// Whether two colours differ by at most tolerance in every channel, alpha included.
inline bool NearColour(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance &&
           std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}
