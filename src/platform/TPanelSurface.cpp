/*
 * A widget placed beside the panel, under the same parent, that lets the panel paint it and leaves
 * mouse and focus alone.
 */
#include "platform/TPanelSurface.h"
#include "platform/TPanel.h"
#include <QPaintEvent>
#include <QPainter>

TPanelSurface::TPanelSurface(TPanel& panel) : QWidget(panel.parentWidget()), panel_(panel) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void TPanelSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    panel_.PaintBoard(painter, event->rect());
}
