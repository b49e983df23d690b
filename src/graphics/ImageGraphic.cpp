#include "graphics/ImageGraphic.h"
#include <QPainter>

void ImageGraphic::Draw(QPainter& painter, const QRect& rect) const {
    if (!image_.isNull()) {
        painter.drawImage(rect, image_);
    }
}

void ImageGraphic::SetLoaded(const QByteArray& bytes, QImage image) {
    SetBytes(bytes);
    image_ = std::move(image);
}
