#pragma once
// The picture a TIFF shows, filled by runs of pixels in the order the file stores them: the
// orientation tag decides where each stored row and column lands (5 to 8 swap the sides).
#include <QImage>

class TiffOrientedImage {
public:
    // Fails with the image message when the picture cannot be allocated.
    TiffOrientedImage(int storedWidth, int storedHeight, int orientation);

    // Puts count pixels of stored row row, from stored column column on.
    void Put(int row, int column, const QRgb* pixels, int count);
    // Puts rows stored rows from row on, count pixels each, one after another in pixels.
    void PutRows(int row, int rows, int column, const QRgb* pixels, int count);

    QImage Take() { return std::move(image_); }

private:
    QRgb* Line(int y);

    int storedWidth_;
    int storedHeight_;
    int orientation_;
    QImage image_;
    uchar* bits_ = nullptr;
    qsizetype bytesPerLine_ = 0;
};
