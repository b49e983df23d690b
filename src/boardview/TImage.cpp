#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include <QCoreApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <limits>

TImage::TImage(QWidget* owner) : QWidget(owner) {
    resize(105, 105);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    picture_.OnChange = [this] { PictureChanged(); };
}

TImage::~TImage() {
    Repaint();
    if (OnBoard()) {
        Board()->ItemLeft(this);
    }
}

namespace {
int Reachable(int coordinate) {
    return std::clamp(coordinate, -TImage::kFarAway, TImage::kFarAway);
}

// Qt keeps a widget's sides within QWIDGETSIZE_MAX; taken so before the rectangle is made.
int SideOf(int value) {
    return std::clamp(value, 0, QWIDGETSIZE_MAX);
}
} // namespace

int TImage::Left() const {
    return Reachable(left_) == x() ? left_ : x();
}
int TImage::Top() const {
    return Reachable(top_) == y() ? top_ : y();
}

int TImage::Shifted(int coordinate, qint64 distance) {
    return int(std::clamp<qint64>(qint64(coordinate) + distance, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

void TImage::SetLeft(int value) {
    const int top = Top();
    const bool moved = value != Left();
    left_ = value;
    top_ = top;
    SetBounds(QRect(QPoint(Reachable(value), y()), size()), moved);
}
void TImage::SetTop(int value) {
    const int left = Left();
    const bool moved = value != Top();
    left_ = left;
    top_ = value;
    SetBounds(QRect(QPoint(x(), Reachable(value)), size()), moved);
}
void TImage::SetWidth(int value) {
    SetBounds(QRect(pos(), QSize(SideOf(value), height())));
}
void TImage::SetHeight(int value) {
    SetBounds(QRect(pos(), QSize(width(), SideOf(value))));
}

void TImage::SetBounds(const QRect& bounds, bool moved) {
    if (bounds == geometry() && !moved) {
        return;
    }
    if (!OnBoard()) {
        setGeometry(bounds);
        return;
    }
    const QRect old = geometry();
    Repaint();
    setGeometry(bounds);
    Board()->ItemMoved(this);
    Repaint();
    ReportGeometry(old);
}

// Qt holds back move and resize events of a hidden widget; an item reports them at once.
void TImage::ReportGeometry(const QRect& old) {
    if (old.topLeft() != pos()) {
        setAttribute(Qt::WA_PendingMoveEvent, false);
        QMoveEvent moved(pos(), old.topLeft());
        QCoreApplication::sendEvent(this, &moved);
    }
    if (old.size() != size()) {
        setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resized(size(), old.size());
        QCoreApplication::sendEvent(this, &resized);
    }
}

void TImage::SetParent(QWidget* parent) {
    if (parent == parentWidget()) {
        return;
    }
    setParent(parent);
    if (parent != nullptr) {
        // Qt appends a new child at the end, the front; its raise would only look the
        // child up among all the others, and make the control's Qt state, which is made
        // here instead.
        if (parent->children().constLast() != this) {
            raise();
        } else if (!testAttribute(Qt::WA_WState_Created) &&
                   parent->testAttribute(Qt::WA_WState_Created)) {
            create();
        }
        ShowOnParent();
    }
}

// On a board the board keeps the stacking order; Qt's would take a search and a move
// among all the board's items.
void TImage::BringToFront() {
    if (OnBoard()) {
        Board()->BringItemToFront(this);
    } else {
        raise();
    }
    Repaint();
}
void TImage::SendToBack() {
    if (OnBoard()) {
        Board()->SendItemToBack(this);
    } else {
        lower();
    }
    Repaint();
}

void TImage::SetVisible(bool value) {
    if (value == visible_) {
        return;
    }
    Repaint();
    visible_ = value;
    ShowOnParent();
    Repaint();
}

// A board in its destructor is no TPanel any more, so its items do not report to it then.
TPanel* TImage::Board() const {
    return qobject_cast<TPanel*>(parentWidget());
}

bool TImage::OnBoard() const {
    return Board() != nullptr;
}

// Qt shows a child that was never hidden explicitly together with its parent, so a
// board's items are hidden explicitly.
void TImage::ShowOnParent() {
    if (parentWidget() != nullptr) {
        setVisible(visible_ && !OnBoard());
    }
}

bool TImage::Showing() const {
    if (!OnBoard()) {
        return isVisible();
    }
    return visible_ && parentWidget()->isVisible();
}

void TImage::Repaint() {
    if (!OnBoard()) {
        update();
        return;
    }
    if (visible_) {
        Board()->InvalidateItem(this);
    }
}

bool TImage::event(QEvent* event) {
    // The board repaints the place an item leaves or enters, whoever changes the parent.
    switch (event->type()) {
    case QEvent::ParentAboutToChange:
        Repaint();
        if (OnBoard()) {
            Board()->ItemLeft(this);
        }
        break;
    case QEvent::ParentChange:
        ShowOnParent();
        if (OnBoard()) {
            Board()->ItemEntered(this);
        }
        Repaint();
        break;
    case QEvent::ZOrderChange:
        if (OnBoard()) {
            Board()->ItemRestacked(this);
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TImage::SetTransparent(bool value) {
    transparent_ = value;
    scaled_.Reset();
    PassTransparency();
    Repaint();
}

void TImage::SetAutoSize(bool value) {
    autoSize_ = value;
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0) {
        SetBounds(QRect(pos(), QSize(picture_.Width(), picture_.Height())));
    }
}

void TImage::SetStretch(bool value) {
    stretch_ = value;
    Repaint();
}

void TImage::SetCenter(bool value) {
    center_ = value;
    Repaint();
}

void TImage::SetProportional(bool value) {
    proportional_ = value;
    Repaint();
}

// Metafiles and icons keep their own transparency; every other picture follows the control.
void TImage::PassTransparency() {
    TGraphic* graphic = picture_.Graphic();
    if (graphic != nullptr && !graphic->KeepsOwnTransparency()) {
        graphic->SetTransparent(transparent_);
    }
}

void TImage::PictureChanged() {
    scaled_.Reset();
    PassTransparency();
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0) {
        SetBounds(QRect(pos(), QSize(picture_.Width(), picture_.Height())));
    }
    Repaint();
}

QRect TImage::DestRect() const {
    int w = picture_.Width();
    int h = picture_.Height();
    const int cw = width();
    const int ch = height();
    if (stretch_ || (proportional_ && (w > cw || h > ch))) {
        if (proportional_ && w > 0 && h > 0) {
            const double scale = qMin(double(cw) / w, double(ch) / h);
            w = qRound(w * scale);
            h = qRound(h * scale);
        } else {
            w = cw;
            h = ch;
        }
    }
    if (center_) {
        return QRect((cw - w) / 2, (ch - h) / 2, w, h);
    }
    return QRect(0, 0, w, h);
}

namespace {

// Whether a picture drawn at drawn device pixels is drawn at most half its size on both sides.
bool Halved(const TGraphic& graphic, QSize drawn) {
    return 2 * qint64(drawn.width()) <= graphic.Width() &&
           2 * qint64(drawn.height()) <= graphic.Height();
}

} // namespace

QSize TImage::DrawnSize() const {
    const TPanel* board = Board();
    if (board != nullptr && board->DrawsIntoViewBoxes()) {
        return ScaledPicture::DrawnSize(board->PictureRect(*this).size(), DevicePixelRatio());
    }
    return ScaledPicture::DrawnSize(DestRect().size(), DevicePixelRatio());
}

bool TImage::DrawsScaledCopy() const {
    const TGraphic* graphic = picture_.Graphic();
    if (graphic == nullptr || graphic->Empty()) {
        return false;
    }
    const TPanel* board = Board();
    if (board != nullptr && board->DrawsIntoViewBoxes()) {
        const QSize box = board->PictureRect(*this).size();
        return Halved(*graphic, ScaledPicture::DrawnSize(box, DevicePixelRatio())) &&
               ScaledPicture::Scales(*graphic, box);
    }
    return ScaledPicture::Scales(*graphic, DestRect().size());
}

qreal TImage::DevicePixelRatio() const {
    const QWidget* shown = parentWidget() != nullptr ? parentWidget() : this;
    return shown->devicePixelRatioF();
}

bool TImage::ScaledCopyCurrent() const {
    return scaled_.Holds(DrawnSize());
}

void TImage::PaintInto(QPainter& painter, const QRect& dest) const {
    const TGraphic* graphic = picture_.Graphic();
    if (graphic == nullptr || graphic->Empty()) {
        return;
    }
    if (ScaledPicture::Scales(*graphic, dest.size())) {
        scaled_.Draw(painter, *graphic, dest,
                     ScaledPicture::DrawnSize(dest.size(), DevicePixelRatio()));
        return;
    }
    scaled_.Reset();
    graphic->Draw(painter, dest);
}

void TImage::PaintZoomed(QPainter& painter, const QRect& box) const {
    const TGraphic* graphic = picture_.Graphic();
    if (graphic == nullptr || graphic->Empty()) {
        return;
    }
    const QSize drawn = ScaledPicture::DrawnSize(box.size(), DevicePixelRatio());
    if (Halved(*graphic, drawn) && ScaledPicture::Scales(*graphic, box.size())) {
        scaled_.Draw(painter, *graphic, box, drawn);
        return;
    }
    scaled_.Reset();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    graphic->Draw(painter, box);
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintOn(painter);
}

void TImage::mousePressEvent(QMouseEvent* event) {
    Events.DeliverPress(this, *event);
}
void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
    Events.DeliverPress(this, *event);
}
void TImage::mouseMoveEvent(QMouseEvent* event) {
    Events.DeliverMove(this, *event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    Events.DeliverRelease(this, *event);
    // A picture item has no menu of its own: the request goes on to the board.
    if (event->button() == Qt::RightButton) {
        if (auto* panel = qobject_cast<TPanel*>(parentWidget())) {
            panel->ContextRequestAt(event->globalPosition().toPoint());
        }
    }
}
