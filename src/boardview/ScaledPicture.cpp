#include "boardview/ScaledPicture.h"
#include "graphics/TGraphic.h"
#include <QPainter>
#include <algorithm>

namespace {

// A copy far smaller than its picture is first drawn this many times larger than the box,
// with filtering, then averaged down to the box, so no source pixel is simply skipped.
constexpr int kOversampling = 4;
// The intermediate image of that first step stays within this many pixels.
constexpr qint64 kMaxIntermediatePixels = qint64(1) << 24;

qint64 PixelsOf(QSize size) {
    return qint64(size.width()) * size.height();
}

// Draws graphic smoothly into a transparent image of the given size.
QImage Rendered(const TGraphic& graphic, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return image;
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    graphic.Draw(painter, QRect(QPoint(0, 0), size));
    return image;
}

} // namespace

QSize ScaledPicture::DrawnSize(QSize box, qreal devicePixelRatio) {
    if (devicePixelRatio == 1.0) {
        return box;
    }
    return QSize(std::max(1, qRound(box.width() * devicePixelRatio)),
                 std::max(1, qRound(box.height() * devicePixelRatio)));
}

bool ScaledPicture::Scales(const TGraphic& graphic, QSize box) {
    if (box.isEmpty() || graphic.ClassName() == QLatin1String("TMetafile")) {
        return false;
    }
    return box != QSize(graphic.Width(), graphic.Height());
}

void ScaledPicture::Draw(QPainter& painter, const TGraphic& graphic, const QRect& box,
                         QSize drawn) {
    if (PixelsOf(drawn) > kMaxCopyPixels) {
        Reset();
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        graphic.Draw(painter, box);
        painter.restore();
        return;
    }
    if (copy_.size() != drawn) {
        copy_ = MakeCopy(graphic, drawn);
        ++copiesMade_;
    }
    if (copy_.isNull()) {
        return;
    }
    if (copy_.size() == box.size()) {
        painter.drawImage(box.topLeft(), copy_);
    } else {
        painter.drawImage(QRectF(box), copy_, QRectF(copy_.rect()));
    }
}

QImage ScaledPicture::MakeCopy(const TGraphic& graphic, QSize box) {
    // Qt's smooth scaling averages every source pixel under a target pixel when it shrinks.
    const QImage source = graphic.PixelsFor(box);
    if (!source.isNull()) {
        const QImage scaled = source.size() == box ? source
                                                   : source.scaled(box, Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation);
        return scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const QSize natural(graphic.Width(), graphic.Height());
    const QSize larger = box * kOversampling;
    const bool shrinksMuch =
        natural.width() >= 2 * box.width() && natural.height() >= 2 * box.height();
    if (!shrinksMuch || PixelsOf(larger) > kMaxIntermediatePixels) {
        return Rendered(graphic, box);
    }
    const QSize step = larger.boundedTo(natural);
    const QImage intermediate = Rendered(graphic, step);
    if (intermediate.isNull()) {
        return intermediate;
    }
    return intermediate.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
