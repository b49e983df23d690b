/*
 * Sits as a filter on the application and decides, for each mouse event Qt first delivers to a
 * widget, which control should get it and at what position. eventFilter() hands mouse events to
 * FilterMouse(), which picks the target, updates the grab, and either lets Qt deliver the event or
 * sends a copy through Redispatch() and stops the original. Other events pass through untouched
 * and serve only to notice that a grab has ended early. leftHeld_ and leftGrabber_ are the state
 * both paths share. Install() has an effect only once the application object exists.
 */
#include "boardview/PointerDelivery.h"
#include "boardview/PanelSurface.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TApplication.h"
#include "system/PointerClip.h"
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <limits>

PointerDelivery* PointerDelivery::instance_ = nullptr;

namespace {

bool IsMouseEvent(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
           type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
}

// Qt sends a double click in place of the second press, so it has to start a grab as well.
bool IsPress(const QMouseEvent& event) {
    return event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonDblClick;
}

bool IsLeftRelease(const QMouseEvent& event) {
    return event.type() == QEvent::MouseButtonRelease && event.button() == Qt::LeftButton;
}

// A null widget gives false, which FilterMouse() relies on when a grabber has been deleted.
bool IsBoardControl(const QWidget* widget) {
    return qobject_cast<const TPanel*>(widget) != nullptr ||
           qobject_cast<const PanelSurface*>(widget) != nullptr ||
           qobject_cast<const TImage*>(widget) != nullptr;
}

// The widget of window under a screen point, or nullptr outside the window. Qt finds a
// board's surface there, and the board finds its own items, which are hidden to Qt.
QWidget* WidgetUnder(QWidget* window, const QPointF& screenPos) {
    const QPoint p = window->mapFromGlobal(screenPos).toPoint();
    if (!window->rect().contains(p)) {
        return nullptr;
    }
    QWidget* child = window->childAt(p);
    if (auto* surface = qobject_cast<PanelSurface*>(child)) {
        child = &surface->Panel();
    }
    if (auto* board = qobject_cast<TPanel*>(child)) {
        if (TImage* item = board->ItemAt(board->mapFrom(window, p))) {
            return item;
        }
    }
    return child != nullptr ? child : window;
}

// The board a control belongs to: its surface's, its own, or its item's.
TPanel* BoardOf(QWidget* widget) {
    if (auto* surface = qobject_cast<PanelSurface*>(widget)) {
        return &surface->Panel();
    }
    if (auto* board = qobject_cast<TPanel*>(widget)) {
        return board;
    }
    if (qobject_cast<TImage*>(widget) != nullptr) {
        return qobject_cast<TPanel*>(widget->parentWidget());
    }
    return nullptr;
}

// A board shown through a view other than the identity, for a control of it.
const TPanel* ViewedBoard(QWidget* target) {
    // BoardOf() would answer with the surface's panel; returning early keeps a surface's positions
    // in plain widget coordinates.
    if (qobject_cast<PanelSurface*>(target) != nullptr) {
        return nullptr;
    }
    const TPanel* board = BoardOf(target);
    return board != nullptr && !board->View().IsIdentity() ? board : nullptr;
}

// Board coordinates have 64 bits, while handlers commonly round a mouse position to int. A value
// of 3000000000 becomes 2147483647 instead of overflowing there.
double Int32(qint64 value) {
    return double(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
}

// The event's position for its target: on a viewed board, the board point under the
// pointer, taken off an item's position for an item.
QPointF LocalPosition(QWidget* target, const QPointF& screenPos) {
    const TPanel* board = ViewedBoard(target);
    if (board == nullptr) {
        return target->mapFromGlobal(screenPos);
    }
    const BoardView::Point at = board->View().BoardPointAt(board->mapFromGlobal(screenPos));
    if (const auto* item = qobject_cast<const TImage*>(target)) {
        return QPointF(Int32(at.x - item->Left()), Int32(at.y - item->Top()));
    }
    return QPointF(Int32(at.x), Int32(at.y));
}

TPanel::Under UnderOf(const QWidget* target) {
    if (qobject_cast<const TImage*>(target) != nullptr) {
        return TPanel::Under::Item;
    }
    if (qobject_cast<const TPanel*>(target) != nullptr) {
        return TPanel::Under::Board;
    }
    return TPanel::Under::Outside;
}

// Tells the board whose control received an event of it, once the event has been delivered.
void TellBoard(const QPointer<TPanel>& board, const QMouseEvent& event, const QPointF& screenPos,
               TPanel::Under under) {
    // The guarded pointer is null when a handler deleted the board during delivery. The position
    // passed on is in the panel's widget coordinates, not taken through its view.
    if (board && board->OnViewMouse) {
        board->OnViewMouse(event, board->mapFromGlobal(screenPos), under);
    }
}

} // namespace

PointerDelivery::PointerDelivery(QObject* parent) : QObject(parent) {}

void PointerDelivery::Install() {
    if (instance_ != nullptr || qApp == nullptr) {
        return;
    }
    instance_ = new PointerDelivery(qApp);
    // The application owns the filter and deletes it; clearing the pointer lets Install() work
    // again for a later application object.
    connect(instance_, &QObject::destroyed, [] { instance_ = nullptr; });
    qApp->installEventFilter(instance_);
}

bool PointerDelivery::eventFilter(QObject* watched, QEvent* event) {
    if (!IsMouseEvent(event->type())) {
        WatchPointerLoss(watched, *event);
        return false;
    }
    // Qt shows each event to the filter for its window first, then for the widget; only
    // the widget's first, spontaneous delivery is routed here, never a redispatched copy
    // or the copies Qt passes on to parents.
    if (!watched->isWidgetType() || !event->spontaneous() ||
        QApplication::activePopupWidget() != nullptr) {
        return false;
    }
    return FilterMouse(static_cast<QWidget*>(watched), *static_cast<QMouseEvent*>(event));
}

bool PointerDelivery::FilterMouse(QWidget* receiver, QMouseEvent& event) {
    // A left release also reports the left button as up, so it is excepted. Any other event
    // without that button means the release was missed.
    if (leftHeld_ && !(event.buttons() & Qt::LeftButton) && !IsLeftRelease(event)) {
        PointerLost();
    }
    QPointF screenPos = event.globalPosition();
    const QPoint inside = ClampToCursorClip(screenPos.toPoint());
    const bool clamped = inside != screenPos.toPoint();
    if (clamped) {
        // The real cursor is moved too, so that it matches the position the handlers are given.
        QCursor::setPos(inside);
        screenPos = inside;
    }
    // During a grab the target is the grabber even when it has been deleted and is null; the
    // widget under the pointer is not used instead.
    QWidget* target = leftHeld_ ? leftGrabber_.data() : WidgetUnder(receiver->window(), screenPos);
    // The target is chosen before the grab changes, so the left release still reaches the grabber.
    // The grab changes before delivery, so a modal window opened by the press handler is already
    // seen as a loss.
    if (IsPress(event) && event.button() == Qt::LeftButton && !leftHeld_) {
        leftHeld_ = true;
        leftGrabber_ = target;
    } else if (IsLeftRelease(event)) {
        leftHeld_ = false;
        leftGrabber_ = nullptr;
    }
    // Over an item Qt's receiver is the surface but the target is the item, so the event is
    // rerouted. Two differing ordinary widgets are left to Qt. On a viewed board even a matching
    // receiver is rerouted, because Qt's position ignores the view.
    const bool rerouted =
        (target != receiver && (IsBoardControl(receiver) || IsBoardControl(target))) ||
        (target != nullptr && ViewedBoard(target) != nullptr);
    const QPointer<TPanel> board = BoardOf(receiver);
    // Worked out before delivery, since a handler may delete the target.
    const TPanel::Under under = UnderOf(target);
    if (!clamped && !rerouted) {
        TellBoard(board, event, screenPos, under);
        return false;
    }
    if (target != nullptr) {
        Redispatch(target, event, screenPos);
    }
    TellBoard(board, event, screenPos, under);
    // Stops Qt from delivering the original as well. With a null target the event ends here
    // without reaching a control.
    return true;
}

void PointerDelivery::Redispatch(QWidget* target, const QMouseEvent& event,
                                 const QPointF& screenPos) {
    const QPointF local = LocalPosition(target, screenPos);
    const QPointF inWindow = target->window()->mapFromGlobal(screenPos);
    // A new event is needed to carry the new local position. sendEvent() marks it as not
    // spontaneous, so eventFilter() lets it pass instead of routing it again.
    QMouseEvent copy(event.type(), local, inWindow, screenPos, event.button(), event.buttons(),
                     event.modifiers(), event.pointingDevice());
    copy.setTimestamp(event.timestamp());
    QCoreApplication::sendEvent(target, &copy);
}

void PointerDelivery::WatchPointerLoss(QObject* watched, const QEvent& event) {
    if (!leftHeld_ || !watched->isWidgetType()) {
        return;
    }
    auto* widget = static_cast<QWidget*>(watched);
    switch (event.type()) {
    case QEvent::Show:
        // Other windows, such as tool tips, may appear without ending the grab.
        if (widget->isWindow() && (widget->windowType() == Qt::Popup || widget->isModal())) {
            PointerLost();
        }
        break;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        if (leftGrabber_ && (widget == leftGrabber_ || widget == leftGrabber_->window())) {
            PointerLost();
        }
        break;
    default:
        break;
    }
}

void PointerDelivery::PointerLost() {
    // Cleared before the callback runs: should that open a modal window, WatchPointerLoss() finds
    // no grab and does not cancel a second time.
    leftHeld_ = false;
    leftGrabber_ = nullptr;
    if (Application != nullptr && Application->OnCancelMode) {
        Application->OnCancelMode(nullptr);
    }
}
