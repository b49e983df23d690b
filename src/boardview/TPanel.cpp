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
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

int Int32(qint64 value) {
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

} // namespace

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

void TPanel::InvalidateItem(const TImage* item) {
    InvalidateRect(DrawnRect(item));
}

// Moved by whole pixels at the same zoom, what is shown moves with the view: Qt moves the
// pixels already drawn, and only the strips uncovered are painted, as a scrolled view is.
// The bevel stays: through a view items are drawn inside it.
void TPanel::SetView(const BoardView& view) {
    if (view == view_) {
        return;
    }
    const BoardView before = std::exchange(view_, view);
    const QPointF shift = (before.Origin() - view.Origin()) * view.Zoom();
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const bool near = std::abs(shift.x()) < inner.width() && std::abs(shift.y()) < inner.height();
    const QPoint whole =
        near ? QPoint(int(std::lround(shift.x())), int(std::lround(shift.y()))) : QPoint();
    const bool byWholePixels =
        near && std::abs(shift.x() - whole.x()) < 1e-6 && std::abs(shift.y() - whole.y()) < 1e-6;
    if (!surface_ || !surface_->isVisible() || view.Zoom() != before.Zoom() || !byWholePixels ||
        before.IsIdentity() || view.IsIdentity() || wholeInvalid_) {
        Invalidate();
        return;
    }
    surface_->scroll(whole.x(), whole.y(), inner);
}

QPoint TPanel::ClientPointAt(QPointF pos) const {
    if (view_.IsIdentity()) {
        return pos.toPoint();
    }
    const BoardView::Point at = view_.BoardPointAt(pos);
    return QPoint(Int32(at.x), Int32(at.y));
}

QPoint TPanel::ScreenToClient(const QPoint& screenPoint) const {
    return ClientPointAt(QPointF(mapFromGlobal(screenPoint)));
}

BoardView::Box TPanel::BoxOf(const TImage& item) {
    return {item.Left(), item.Top(), qint64(item.Left()) + item.Width() - 1,
            qint64(item.Top()) + item.Height() - 1};
}

// Within half of where Qt places items, so that moving the rectangle by an item's place
// stays in range.
QRect TPanel::BoardRectOf(const QRect& area) const {
    if (view_.IsIdentity()) {
        return area;
    }
    const BoardView::Box shown = view_.BoardBoxOf(area);
    const auto reach = [](qint64 v) {
        return int(std::clamp<qint64>(v, -TImage::kFarAway / 2, TImage::kFarAway / 2));
    };
    return QRect(QPoint(reach(shown.left), reach(shown.top)),
                 QPoint(reach(shown.right), reach(shown.bottom)));
}

QRect TPanel::DrawnRect(const TImage* item) const {
    return view_.DrawnRect(items_.BoxOf(item));
}

bool TPanel::DrawsIntoViewBoxes() const {
    return view_.Zoom() != 1.0 && view_.Zoom() <= kSmoothUpTo;
}

QRect TPanel::PictureRect(const TImage& item) const {
    const QRect dest = item.DestRect();
    if (dest == item.rect()) {
        return DrawnRect(&item);
    }
    const qint64 left = qint64(item.Left()) + dest.left();
    const qint64 top = qint64(item.Top()) + dest.top();
    return view_.DrawnRect({left, top, left + dest.width() - 1, top + dest.height() - 1});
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
// the picture within the item's rectangle (all that is drawn of it) holding area. In 64
// bits, as items lie anywhere in the 32-bit range.
bool HidesArea(const TImage& item, const PanelItemIndex::Box& area) {
    const TGraphic* graphic = item.Picture().Graphic();
    if (!item.Visible() || graphic == nullptr || graphic->Empty() || !graphic->Opaque()) {
        return false;
    }
    const QRect drawn = item.rect() & item.DestRect();
    if (drawn.isEmpty() || area.Empty()) {
        return false;
    }
    const qint64 left = qint64(item.Left()) + drawn.left();
    const qint64 top = qint64(item.Top()) + drawn.top();
    return left <= area.left && top <= area.top && left + drawn.width() - 1 >= area.right &&
           top + drawn.height() - 1 >= area.bottom;
}

} // namespace

// Each item starts from a painter as fresh as one opened on it, clipped to the part of its
// rectangle that is painted. The pictures still to be decoded are decoded ahead, together.
// Without a view items are drawn over the bevel too, as child controls are; through one,
// inside it. Those behind the front-most item that hides all of the area are not drawn.
void TPanel::PaintItems(QPainter& painter, const QRect& area) const {
    const QRect dirty = view_.IsIdentity() ? area : area & rect().adjusted(1, 1, -1, -1);
    if (dirty.isEmpty()) {
        return;
    }
    const PanelItemIndex::Box board =
        view_.IsIdentity() ? PanelItemIndex::BoxOf(dirty) : view_.BoardBoxOf(dirty);
    const QList<TImage*> items = items_.ItemsShowing(
        board, [&board](const TImage* item) { return HidesArea(*item, board); });
    PanelSurfaceDecoder decoder(items, BoardRectOf(dirty));
    // The pen and font a painter opened on an item starts with are set once for all items
    // that share them (those of the board), and again only for an item of its own.
    painter.save();
    const QColor boardPen = palette().color(QPalette::WindowText);
    const QFont boardFont = font();
    painter.setPen(boardPen);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(boardFont);
    for (qsizetype i = 0; i < items.size(); ++i) {
        TImage* item = items.at(i);
        if (!item->Visible()) {
            continue;
        }
        decoder.Before(i);
        const QRect drawn = DrawnRect(item);
        if (!drawn.intersects(dirty)) {
            continue;
        }
        painter.save();
        const QColor pen = item->palette().color(item->foregroundRole());
        if (pen != boardPen) {
            painter.setPen(pen);
        }
        if (item->font() != boardFont) {
            painter.setFont(item->font());
        }
        PaintItem(painter, *item, drawn, dirty);
        painter.restore();
    }
    painter.restore();
}

// At a zoom of 1 an item is drawn as without a view, moved by whole pixels. Reduced or
// enlarged up to kSmoothUpTo, its picture is drawn smoothly into the box it is drawn at,
// as a scaled item's is; further enlarged, the item as drawn at its own scale is magnified.
void TPanel::PaintItem(QPainter& painter, const TImage& item, const QRect& drawn,
                       const QRect& dirty) const {
    const double zoom = view_.Zoom();
    if (zoom == 1.0) {
        painter.translate(drawn.topLeft());
        painter.setClipRect(item.rect() & dirty.translated(-drawn.topLeft()), Qt::IntersectClip);
        item.PaintOn(painter);
        return;
    }
    painter.setClipRect(drawn & dirty, Qt::IntersectClip);
    if (zoom > kSmoothUpTo) {
        painter.translate(view_.ToPanel(QPointF(item.Left(), item.Top())));
        painter.scale(zoom, zoom);
        item.PaintOn(painter);
        return;
    }
    item.PaintZoomed(painter, item.DestRect() == item.rect() ? drawn : PictureRect(item));
}

QList<TImage*> TPanel::ItemsDrawnIn(const QRect& shown) const {
    if (view_.IsIdentity()) {
        return items_.ItemsMeeting(shown);
    }
    const QRect area = shown & rect().adjusted(1, 1, -1, -1);
    if (area.isEmpty()) {
        return {};
    }
    QList<TImage*> items = items_.ItemsMeeting(view_.BoardBoxOf(area));
    items.removeIf([&](const TImage* item) { return !DrawnRect(item).intersects(area); });
    return items;
}

TImage* TPanel::ItemAt(const QPoint& pos, bool allowDisabled) const {
    const QList<TImage*> items = ItemsDrawnIn(QRect(pos, QSize(1, 1)));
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
    items_.Place(item, BoxOf(*item));
    ItemRestacked(item);
}

void TPanel::ItemLeft(TImage* item) {
    items_.Remove(item);
}

void TPanel::ItemMoved(TImage* item) {
    items_.Place(item, BoxOf(*item));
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
