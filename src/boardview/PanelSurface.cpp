#include "boardview/PanelSurface.h"
#include "boardview/TPanel.h"
#include <QCoreApplication>
#include <QDropEvent>
#include <QPaintEvent>
#include <QPainter>

PanelSurface::PanelSurface(TPanel& panel) : QWidget(panel.parentWidget()), panel_(panel) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
}

bool PanelSurface::event(QEvent* event) {
    switch (event->type()) {
    // Qt sends a drag's later events to the widget that took its first, this one: they
    // are handed to the panel's slots directly.
    case QEvent::DragEnter:
    case QEvent::DragMove:
        panel_.DragOver(*static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::Drop:
        panel_.Dropped(*static_cast<QDropEvent*>(event));
        return true;
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // Left unaccepted by the panel, the event goes on to the parent both share.
        QCoreApplication::sendEvent(&panel_, event);
        return event->isAccepted();
    default:
        return QWidget::event(event);
    }
}

void PanelSurface::paintEvent(QPaintEvent* event) {
    panel_.RepaintsDone();
    QPainter painter(this);
    panel_.PaintBoard(painter, event->rect());
}
