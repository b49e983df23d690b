#include "system/PointerClip.h"
#include "system/X11PointerConfinement.h"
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
        clipRect = QRect();
        X11PointerConfinement::Release();
        return;
    }
    // Without the system's confinement, the pointer delivery brings every event that
    // reports the pointer outside back inside.
    if (!X11PointerConfinement::Confine(clipRect)) {
        X11PointerConfinement::Release();
    }
}

QRect CurrentCursorClip() {
    return clipRect;
}

QPoint ClampToCursorClip(const QPoint& screenPoint) {
    if (clipRect.isNull()) {
        return screenPoint;
    }
    return {qBound(clipRect.left(), screenPoint.x(), clipRect.right()),
            qBound(clipRect.top(), screenPoint.y(), clipRect.bottom())};
}
