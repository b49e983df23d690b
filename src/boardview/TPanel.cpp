#include "boardview/TPanel.h"
#include "boardview/PanelSurface.h"
#include "boardview/PanelSurfaceDecoder.h"
#include "boardview/PointerDelivery.h"
#include "boardview/TImage.h"
#include "controls/TPopupMenu.h"
#include "graphics/TGraphic.h"
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

TPanel::TPanel(QWidget* owner) : QWidget(owner) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    PointerDelivery::Install();
    FollowWithSurface();
}

TPanel::~TPanel() {
    delete surface_.data();
}

void TPanel::SetColor(const QColor& color) {
    color_ = color;
    Invalidate();
}

void TPanel::InvalidateRect(const QRect& area) {
    QWidget* target = surface_ ? static_cast<QWidget*>(surface_.data()) : this;
    const QRect shown = area & rect();
    if (shown.isEmpty() || wholeInvalid_) {
        return;
    }
    // Qt keeps the places to repaint as a region whose every addition walks the ones before;
    // past a few, the whole panel is repainted once instead.
    if (++pendingRepaints_ > kMaxPendingRepaints) {
        wholeInvalid_ = true;
        target->update();
        return;
    }
    target->update(shown);
}

void TPanel::RepaintsDone() {
    pendingRepaints_ = 0;
    wholeInvalid_ = false;
}

// The surface keeps the panel's parent, place, size and visibility, directly above it.
void TPanel::FollowWithSurface() {
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        delete surface_.data();
        return;
    }
    if (!surface_ || surface_->parentWidget() != parent) {
        delete surface_.data();
        surface_ = new PanelSurface(*this);
        surface_->stackUnder(this);
        stackUnder(surface_);
    }
    surface_->setGeometry(geometry());
    surface_->setVisible(!isHidden());
}

void TPanel::ContextRequestAt(const QPoint& globalPos) {
    if (rect().contains(mapFromGlobal(globalPos))) {
        ContextPopup(globalPos);
    }
}

void TPanel::ContextPopup(const QPoint& globalPos) {
    QPointer<TPanel> self(this);
    QTimer::singleShot(0, this, [self, globalPos] {
        if (self && self->popupMenu_) {
            self->popupMenu_->Popup(globalPos);
        }
    });
}

bool TPanel::event(QEvent* event) {
    // The menu opens on the right release, not on the press as X11 asks for it; the menu
    // key still opens it at the panel's centre.
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
            ContextPopup(mapToGlobal(rect().center()));
        }
        return true;
    }
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        FollowWithSurface();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TPanel::paintEvent(QPaintEvent* event) {
    RepaintsDone();
    QPainter painter(this);
    PaintBoard(painter, event->rect());
}

void TPanel::PaintBoard(QPainter& painter, const QRect& area) const {
    painter.fillRect(area, color_);
    // Lowered bevel: shadow on the top and left, highlight on the bottom and right.
    const QRect r = rect();
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    PaintItems(painter, area);
}

namespace {

// Whether an item's drawing covers all of area (in the board's coordinates) with opaque
// colour, hiding whatever lies under it there: shown, its picture opaque, and the part of
// the picture within the item's rectangle (all that is drawn of it) holding area.
bool HidesArea(const TImage& item, const QRect& area) {
    const TGraphic* graphic = item.Picture().Graphic();
    if (!item.Visible() || graphic == nullptr || graphic->Empty() || !graphic->Opaque()) {
        return false;
    }
    return (item.rect() & item.DestRect()).translated(item.pos()).contains(area);
}

} // namespace

// Each item starts from a painter as fresh as one opened on it, clipped to the part of its
// rectangle that is painted. The pictures still to be decoded are decoded ahead, together.
void TPanel::PaintItems(QPainter& painter, const QRect& dirty) const {
    // Those behind the front-most item that hides all of the area are not drawn.
    const QList<TImage*> items = items_.ItemsShowing(
        dirty, [&dirty](const TImage* item) { return HidesArea(*item, dirty); });
    PanelSurfaceDecoder decoder(items, dirty);
    for (qsizetype i = 0; i < items.size(); ++i) {
        TImage* item = items.at(i);
        if (!item->Visible()) {
            continue;
        }
        decoder.Before(i);
        painter.save();
        painter.setPen(item->palette().color(item->foregroundRole()));
        painter.setBrush(Qt::NoBrush);
        painter.setFont(item->font());
        painter.translate(item->pos());
        painter.setClipRect(item->rect() & dirty.translated(-item->pos()), Qt::IntersectClip);
        item->PaintOn(painter);
        painter.restore();
    }
}

TImage* TPanel::ItemAt(const QPoint& pos, bool allowDisabled) const {
    const QList<TImage*> items = items_.ItemsMeeting(QRect(pos, QSize(1, 1)));
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if ((*it)->Visible() && (allowDisabled || (*it)->isEnabled())) {
            return *it;
        }
    }
    return nullptr;
}

void TPanel::BringItemToFront(TImage* item) {
    items_.Raise(item);
}

void TPanel::SendItemToBack(TImage* item) {
    items_.Lower(item);
}

void TPanel::ItemEntered(TImage* item) {
    items_.Place(item, item->geometry());
    ItemRestacked(item);
}

void TPanel::ItemLeft(TImage* item) {
    items_.Remove(item);
}

void TPanel::ItemMoved(TImage* item) {
    items_.Place(item, item->geometry());
}

// Qt's raise and lower put the item at an end of the children; stackUnder puts it before
// another child, the next picture item after it then being the one it goes behind.
void TPanel::ItemRestacked(TImage* item) {
    const QObjectList& all = children();
    if (all.last() == item) {
        items_.Raise(item);
        return;
    }
    if (all.first() == item) {
        items_.Lower(item);
        return;
    }
    for (qsizetype i = all.indexOf(item) + 1; i < all.size(); ++i) {
        if (auto* above = qobject_cast<TImage*>(all.at(i))) {
            items_.StackUnder(item, above);
            return;
        }
    }
    items_.Raise(item);
}

void TPanel::childEvent(QChildEvent* event) {
    if (event->child()->isWidgetType()) {
        if (event->added()) {
            ++childWidgets_;
        } else if (event->removed()) {
            --childWidgets_;
        }
    }
    QWidget::childEvent(event);
}

void TPanel::DragOver(QDragMoveEvent& event) {
    event.ignore();
    if (acceptDrops() && OnDragOver) {
        OnDragOver(event);
    }
}

void TPanel::Dropped(QDropEvent& event) {
    event.ignore();
    if (acceptDrops() && OnDragDrop) {
        OnDragDrop(event);
    }
}

void TPanel::dragEnterEvent(QDragEnterEvent* event) {
    DragOver(*event);
}
void TPanel::dragMoveEvent(QDragMoveEvent* event) {
    DragOver(*event);
}
void TPanel::dropEvent(QDropEvent* event) {
    Dropped(*event);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    Events.DeliverPress(this, *event);
}
void TPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    Events.DeliverPress(this, *event);
}
void TPanel::mouseMoveEvent(QMouseEvent* event) {
    Events.DeliverMove(this, *event);
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    Events.DeliverRelease(this, *event);
    if (event->button() == Qt::RightButton) {
        ContextRequestAt(event->globalPosition().toPoint());
    }
}
