/*
 * A panel widget that paints its own background and bevel, passes mouse events to the Events slots
 * and opens a context menu after a right release. The release first goes through Events, then
 * through ContextRequestAt, which checks the point, and ContextPopup, which queues the opening.
 * The menu key enters at ContextPopup directly, so both ways end in the same queued call.
 */
#include "platform/TPanel.h"
#include "platform/PointerDelivery.h"
#include "platform/TPopupMenu.h"
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

TPanel::TPanel(QWidget* owner) : QWidget(owner) {
    setMouseTracking(true);
    // Qt no longer erases the background, so paintEvent must cover every exposed pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    PointerDelivery::Install();
}

void TPanel::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void TPanel::ContextRequestAt(const QPoint& globalPos) {
    // Qt keeps sending mouse events to the pressed widget, so a release may lie outside the panel;
    // that opens nothing.
    if (rect().contains(mapFromGlobal(globalPos))) {
        ContextPopup(globalPos);
    }
}

void TPanel::ContextPopup(const QPoint& globalPos) {
    QPointer<TPanel> self(this);
    QTimer::singleShot(0, this, [self, globalPos] {
        // Both pointers are checked when the timer fires, because the panel or the menu may be
        // gone by then.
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
        // Mouse requests are swallowed too, otherwise the menu could open twice.
        return true;
    }
    return QWidget::event(event);
}

void TPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), color_);
    // Lowered bevel: shadow on the top and left, highlight on the bottom and right.
    const QRect r = rect();
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    // QRect's right and bottom are inclusive: at 100 by 50 the corner is (99, 49), still inside
    // the panel.
    painter.drawLine(r.topRight(), r.bottomRight());
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    Events.DeliverPress(this, *event);
}
// Qt sends this instead of a second press, so without it a fast second click would be lost.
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
