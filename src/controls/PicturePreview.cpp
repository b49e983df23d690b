/*
 * Draws a reduced copy of a picture file into one label and writes its original size, or the
 * reason it could not be read, into a second label below. ShowFile empties both labels, then hands
 * a real file to ShowPicture, which loads, scales and renders it. Exceptions from that path end in
 * ShowFile and become the caption.
 */
#include "controls/PicturePreview.h"
#include "base/Exception.h"
#include "graphics/TPicture.h"
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// The picture's size scaled down, keeping its proportions, to fit a square of side area.
QSize FittedSize(int width, int height, int area) {
    // Small pictures keep their own size; nothing is enlarged.
    if (width <= area && height <= area) {
        return QSize(width, height);
    }
    // 320 x 200 in an area of 160 gives 160 x 100. A thin 1000 x 2 picture would come out with
    // height 0, so each side is raised to at least 1.
    return QSize(width, height).scaled(area, area, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QPixmap Render(const TGraphic& graphic, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before a picture with transparent
    // parts is drawn on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    graphic.Draw(painter, QRect(QPoint(0, 0), size));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

PicturePreview::PicturePreview(QWidget* parent)
    : QFrame(parent), picture_(new QLabel(this)), caption_(new QLabel(this)) {
    setFrameShape(QFrame::StyledPanel);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setFixedSize(kAreaSize, kAreaSize);
    caption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption_->setWordWrap(true);
    caption_->setFixedWidth(kAreaSize);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(caption_);
    layout->addStretch();
}

void PicturePreview::Clear() {
    picture_->clear();
    caption_->clear();
}

void PicturePreview::ShowFile(const QString& path) {
    Clear();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return;
    }
    // The preview is no command: a file that cannot be read is reported here, in the pane,
    // and the user goes on choosing.
    try {
        ShowPicture(path);
    } catch (const Exception& failure) {
        // ShowPicture may fail after part of the pane is filled, so both labels are emptied again
        // before the message goes in.
        Clear();
        caption_->setText(failure.Message());
    } catch (const std::exception& failure) {
        Clear();
        caption_->setText(QString::fromLocal8Bit(failure.what()));
    }
}

void PicturePreview::ShowPicture(const QString& path) {
    // The loaded picture lives only for this call; the label keeps the separately rendered pixmap.
    TPicture holder;
    holder.LoadFromFile(path);
    const TGraphic* graphic = holder.Graphic();
    if (graphic == nullptr) {
        return;
    }
    const int width = graphic->Width();
    const int height = graphic->Height();
    // A graphic without pixels is not drawn, but its size still appears in the caption, such as "0
    // x 0".
    if (width > 0 && height > 0 && !graphic->Empty()) {
        picture_->setPixmap(Render(*graphic, FittedSize(width, height, kAreaSize)));
    }
    caption_->setText(QStringLiteral("%1 x %2").arg(width).arg(height));
}

QImage PicturePreview::ShownPicture() const {
    return picture_->pixmap().toImage();
}

QString PicturePreview::Caption() const {
    return caption_->text();
}
