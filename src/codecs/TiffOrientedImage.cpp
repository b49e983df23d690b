/*
 * Places runs of stored pixels into a picture that is already turned the right way, so no second
 * pass or second image is needed. The constructor allocates the picture with its final sides, Put
 * maps one run according to the orientation, and PutRows copies whole blocks at once where stored
 * and shown order agree. Runs may come in any order, but must lie within the stored sides, as
 * nothing here checks them.
 */
#include "codecs/TiffOrientedImage.h"
#include "codecs/HugePageImage.h"
#include "codecs/TiffFailure.h"
#include <algorithm>
#include <cstring>
#include <tiffio.h>

namespace {

// Relies on the tag's numbering: 5 to 8 are the orientations that swap the sides.
bool Transposed(int orientation) {
    return orientation >= ORIENTATION_LEFTTOP;
}

} // namespace

TiffOrientedImage::TiffOrientedImage(int storedWidth, int storedHeight, int orientation)
    : storedWidth_(storedWidth), storedHeight_(storedHeight), orientation_(orientation),
      image_(HugePageImage::Allocate(Transposed(orientation) ? storedHeight : storedWidth,
                                     Transposed(orientation) ? storedWidth : storedHeight,
                                     QImage::Format_ARGB32_Premultiplied)) {
    if (image_.isNull()) {
        FailInvalidTiff();
    }
    // Fetched once for all writes. After Take the pointer no longer belongs to a held image, so
    // Put must not follow it.
    bits_ = image_.bits();
    bytesPerLine_ = image_.bytesPerLine();
}

QRgb* TiffOrientedImage::Line(int y) {
    return reinterpret_cast<QRgb*>(bits_ + qsizetype(y) * bytesPerLine_);
}

void TiffOrientedImage::Put(int row, int column, const QRgb* pixels, int count) {
    const int lastRow = storedHeight_ - 1 - row;
    const int lastColumn = storedWidth_ - 1 - column;
    switch (orientation_) {
    case ORIENTATION_TOPLEFT:
    case ORIENTATION_BOTLEFT: {
        const int y = orientation_ == ORIENTATION_TOPLEFT ? row : lastRow;
        std::memcpy(Line(y) + column, pixels, size_t(count) * sizeof(QRgb));
        return;
    }
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_BOTRIGHT: {
        const int y = orientation_ == ORIENTATION_TOPRIGHT ? row : lastRow;
        QRgb* line = Line(y);
        // With 10 stored columns, column 2 and count 3, lastColumn is 7: the run fills 5 to 7, its
        // first pixel at 7.
        std::reverse_copy(pixels, pixels + count, line + lastColumn - (count - 1));
        return;
    }
    default:
        break;
    }
    // Transposed: the stored row is a column of the picture, running down or up.
    const int x =
        orientation_ == ORIENTATION_LEFTTOP || orientation_ == ORIENTATION_LEFTBOT ? row : lastRow;
    // For 300 by 200 stored pixels and orientation 6, row 0, column 5 lands at x 199, y 5.
    const bool upward = orientation_ == ORIENTATION_RIGHTBOT || orientation_ == ORIENTATION_LEFTBOT;
    for (int i = 0; i < count; ++i) {
        const int y = upward ? lastColumn - i : column + i;
        Line(y)[x] = pixels[i];
    }
}

void TiffOrientedImage::PutRows(int row, int rows, int column, const QRgb* pixels, int count) {
    // Whole rows kept as stored lie one after another in the picture.
    if (orientation_ == ORIENTATION_TOPLEFT && column == 0 && count == storedWidth_ &&
        bytesPerLine_ == qsizetype(count) * qsizetype(sizeof(QRgb))) {
        std::memcpy(Line(row), pixels, size_t(rows) * size_t(count) * sizeof(QRgb));
        return;
    }
    for (int i = 0; i < rows; ++i) {
        Put(row + i, column, pixels + qsizetype(i) * count, count);
    }
}
