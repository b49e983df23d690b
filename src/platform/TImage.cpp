/*
 * Shows a picture inside a widget and keeps the two in step. A change to the picture arrives
 * through OnChange, which passes on the transparency, resizes the control if autoSize_ is set, and
 * requests a repaint. Painting asks DestRect where the picture goes, and mouse events are
 * forwarded to Events.
 */
#include "platform/TImage.h"
#include "platform/TPanel.h"
#include <QMouseEvent>
#include <QPainter>

TImage::TImage(QWidget* owner) : QWidget(owner) {
    resize(105, 105);
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    picture_.OnChange = [this] { PictureChanged(); };
}

TImage::~TImage() = default;

void TImage::SetLeft(int value) {
    move(value, y());
}
void TImage::SetTop(int value) {
    move(x(), value);
}
void TImage::SetWidth(int value) {
    // Negative sizes are raised to 0.
    resize(qMax(0, value), height());
}
void TImage::SetHeight(int value) {
    resize(width(), qMax(0, value));
}

void TImage::SetParent(QWidget* parent) {
    if (parent == parentWidget()) {
        return;
    }
    setParent(parent);
    if (parent != nullptr) {
        raise();
        // Qt hides a widget when its parent changes, so the wanted visibility has to be applied
        // again.
        setVisible(visible_);
    }
}

void TImage::SetVisible(bool value) {
    visible_ = value;
    // Showing a widget without a parent would open it as a window of its own, so the wish is only
    // stored until SetParent.
    if (parentWidget() != nullptr) {
        setVisible(value);
    }
}

void TImage::SetTransparent(bool value) {
    transparent_ = value;
    // The flag is also kept, so PictureChanged can hand it to a later picture.
    PassTransparency();
    update();
}

void TImage::SetAutoSize(bool value) {
    autoSize_ = value;
    // An empty picture leaves the control's size alone.
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0) {
        resize(picture_.Width(), picture_.Height());
    }
}

void TImage::SetStretch(bool value) {
    stretch_ = value;
    update();
}

void TImage::SetCenter(bool value) {
    center_ = value;
    update();
}

void TImage::SetProportional(bool value) {
    proportional_ = value;
    update();
}

// Metafiles and icons keep their own transparency; every other picture follows the control.
void TImage::PassTransparency() {
    TGraphic* graphic = picture_.Graphic();
    if (graphic == nullptr) {
        return;
    }
    const QString name = graphic->ClassName();
    if (name != QLatin1String("TMetafile") && name != QLatin1String("TIcon")) {
        graphic->SetTransparent(transparent_);
    }
}

void TImage::PictureChanged() {
    PassTransparency();
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0) {
        resize(picture_.Width(), picture_.Height());
    }
    update();
}

QRect TImage::DestRect() const {
    int w = picture_.Width();
    int h = picture_.Height();
    const int cw = width();
    const int ch = height();
    // Proportional alone only shrinks a picture that is too large; together with stretch it also
    // enlarges.
    if (stretch_ || (proportional_ && (w > cw || h > ch))) {
        if (proportional_ && w > 0 && h > 0) {
            // The smaller ratio makes both sides fit: 210 x 100 in a 105 x 105 control scales by
            // 0.5 to 105 x 50, and centring puts it at (0, 27).
            const double scale = qMin(double(cw) / w, double(ch) / h);
            w = qRound(w * scale);
            h = qRound(h * scale);
        } else {
            w = cw;
            h = ch;
        }
    }
    if (center_) {
        // A picture larger than the control gets a negative offset, so it is cropped on both
        // sides.
        return QRect((cw - w) / 2, (ch - h) / 2, w, h);
    }
    return QRect(0, 0, w, h);
}

void TImage::paintEvent(QPaintEvent*) {
    const TGraphic* graphic = picture_.Graphic();
    if (graphic == nullptr || graphic->Empty()) {
        return;
    }
    QPainter painter(this);
    graphic->Draw(painter, DestRect());
}

void TImage::mousePressEvent(QMouseEvent* event) {
    Events.DeliverPress(this, *event);
}
void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click as this event, so it is delivered as a press
    // too.
    Events.DeliverPress(this, *event);
}
void TImage::mouseMoveEvent(QMouseEvent* event) {
    Events.DeliverMove(this, *event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    Events.DeliverRelease(this, *event);
    // A picture item has no menu of its own: the request goes on to the board.
    if (event->button() == Qt::RightButton) {
        // The cast gives null for a parent that is not a TPanel, and the request is then dropped.
        if (auto* panel = qobject_cast<TPanel*>(parentWidget())) {
            panel->ContextRequestAt(event->globalPosition().toPoint());
        }
    }
}
