/*
 * Keeps one clip rectangle for the process: ClipCursor sets it, and ClampToCursorClip limits
 * points to it.
 */
#include "platform/PointerClip.h"
#include "platform/X11PointerConfinement.h"
#include <QCursor>

namespace {
QRect clipRect;
}

QPoint GetCursorPos() {
    return QCursor::pos();
}

void ClipCursor(const QRect* rect) {
    clipRect = rect != nullptr ? rect->normalized() : QRect();
    if (clipRect.isEmpty()) {
        // An empty rectangle need not be null, and ClampToCursorClip tests for null, so it is
        // reset.
        clipRect = QRect();
        X11PointerConfinement::Release();
        return;
    }
    // If confinement fails, the pointer is only moved inside once.
    if (!X11PointerConfinement::Confine(clipRect)) {
        X11PointerConfinement::Release();
        const QPoint inside = ClampToCursorClip(QCursor::pos());
        if (inside != QCursor::pos()) {
            QCursor::setPos(inside);
        }
    }
}

QRect CurrentCursorClip() {
    return clipRect;
}

QPoint ClampToCursorClip(const QPoint& screenPoint) {
    if (clipRect.isNull()) {
        return screenPoint;
    }
    // QRect's right and bottom are inclusive: left 10 and width 5 allow x up to 14.
    return {qBound(clipRect.left(), screenPoint.x(), clipRect.right()),
            qBound(clipRect.top(), screenPoint.y(), clipRect.bottom())};
}
