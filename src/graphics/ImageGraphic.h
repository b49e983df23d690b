#pragma once
// An encoded picture decoded whole when it is loaded, into one premultiplied ARGB image that
// is drawn scaled as it stands: the file's own transparency counts, Transparent changes
// nothing. Subclasses name the decoder.
#include "graphics/EncodedGraphic.h"
#include <QImage>

class ImageGraphic : public EncodedGraphic {
public:
    int Width() const final { return image_.width(); }
    int Height() const final { return image_.height(); }
    void Draw(QPainter& painter, const QRect& rect) const final;

    // The decoded picture, premultiplied ARGB.
    const QImage& Image() const { return image_; }

protected:
    using EncodedGraphic::EncodedGraphic;

    // Keeps the bytes of a successful load and their decoded image.
    void SetLoaded(const QByteArray& bytes, QImage image);

private:
    void ClearDecoded() final { image_ = QImage(); }

    QImage image_;
};
