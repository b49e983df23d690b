#pragma once
// A loaded PNG picture of one colour, for items whose pixels a test looks at.
#include "graphics/TPngImage.h"
#include "support/PictureBytes.h"
#include <QColor>
#include <QImage>
#include <memory>

inline std::unique_ptr<TPngImage> PngPicture(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    auto picture = std::make_unique<TPngImage>();
    picture->LoadFromBytes(fixtures::Png(image));
    return picture;
}
