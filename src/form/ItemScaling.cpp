/*
 * Computes the box of a picture after wheel notches, keeping the point under the pointer in place.
 * Scaled derives the current scale from the box, steps and limits it, then sizes both sides from
 * the picture and places them through Anchored. No value comes back when nothing would change or
 * the input has no usable size.
 */
#include "form/ItemScaling.h"
#include <algorithm>
#include <cmath>

// The current scale, measured along the picture's longer side.
double ItemScaling::ScaleOf(const Box& box, QSize picture) {
    // Rounding to whole pixels distorts the longer side least. A 400 x 200 picture in a 200 x 100
    // box has scale 0.5.
    if (picture.width() >= picture.height()) {
        return double(box.width) / picture.width();
    }
    return double(box.height) / picture.height();
}

qint64 ItemScaling::Anchored(qint64 start, qint64 oldLength, qint64 newLength, int pointer) {
    // With start 100, length 200 growing to 220 and the pointer at 150, the offset of 50 becomes
    // 55 and the new start is 95.
    const double offset = double(pointer - start) * double(newLength) / double(oldLength);
    return pointer - std::llround(offset);
}

std::optional<ItemScaling::Box> ItemScaling::Scaled(const Box& box, QSize picture, QPoint pointer,
                                                    int notches) {
    if (notches == 0 || picture.width() <= 0 || picture.height() <= 0 || box.width <= 0 ||
        box.height <= 0) {
        return std::nullopt;
    }
    const double shorter = std::min(picture.width(), picture.height());
    const double longer = std::max(picture.width(), picture.height());
    const double lowest = kMinSide / shorter;
    const double highest = kMaxSide / longer;
    // A very long, thin picture cannot meet both limits at once, and std::clamp requires its lower
    // bound not to exceed the upper.
    if (lowest > highest) {
        return std::nullopt;
    }
    const double scale =
        std::clamp(ScaleOf(box, picture) * std::pow(kStepUp, notches), lowest, highest);
    Box scaled;
    // Sizes come from the picture and not from the old box, so rounding does not build up in the
    // proportions over many steps.
    scaled.width = std::max<qint64>(1, std::llround(picture.width() * scale));
    scaled.height = std::max<qint64>(1, std::llround(picture.height() * scale));
    if (scaled.width == box.width && scaled.height == box.height) {
        return std::nullopt;
    }
    scaled.left = Anchored(box.left, box.width, scaled.width, pointer.x());
    scaled.top = Anchored(box.top, box.height, scaled.height, pointer.y());
    return scaled;
}
