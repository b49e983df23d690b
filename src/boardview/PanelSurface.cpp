#include "boardview/PanelSurface.h"
#include "boardview/TPanel.h"
#include <QPaintEvent>
#include <QPainter>

PanelSurface::PanelSurface(TPanel& panel) : QWidget(panel.parentWidget()), panel_(panel) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void PanelSurface::paintEvent(QPaintEvent* event) {
    panel_.RepaintsDone();
    QPainter painter(this);
    panel_.PaintBoard(painter, event->rect());
}
