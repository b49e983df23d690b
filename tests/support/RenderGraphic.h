#pragma once
// Draws a graphic onto a fresh picture, for checking the pixels it draws.
#include "base/Exception.h"
#include "graphics/TGraphic.h"
#include <QImage>
#include <QPainter>
#include <vector>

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

// A picture from rows of colours, top row first, as non-premultiplied ARGB.
inline QImage PictureOfRows(const std::vector<std::vector<QRgb>>& rows) {
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, rows[size_t(y)][size_t(x)]);
        }
    }
    return image;
}

// A picture of class Picture loaded from a file's bytes; failures pass to the caller.
template <typename Picture> Picture LoadedPicture(const QByteArray& file) {
    Picture picture;
    picture.LoadFromBytes(file);
    return picture;
}

// The message with which loading a file's bytes into picture fails, or "(loaded)".
inline QString LoadFailure(TGraphic& picture, const QByteArray& file) {
    try {
        picture.LoadFromBytes(file);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    }
    return QStringLiteral("(loaded)");
}

// The same for a fresh picture of class Picture.
template <typename Picture> QString LoadFailure(const QByteArray& file) {
    Picture picture;
    return LoadFailure(picture, file);
}

// The message and the reason (the check that refused the data) with which loading a file's
// bytes into a fresh picture of class Picture fails, as "message: reason", or "(loaded)".
template <typename Picture> QString LoadRefusal(const QByteArray& file) {
    Picture picture;
    try {
        picture.LoadFromBytes(file);
    } catch (const EInvalidGraphic& e) {
        return e.Message() + QStringLiteral(": ") + e.Reason();
    }
    return QStringLiteral("(loaded)");
}
