#include "platform/PointerClip.h"
#include <QCursor>

namespace {
QRect clipRect;
}

QPoint GetCursorPos() {
    return QCursor::pos();
}

void ClipCursor(const QRect* rect) {
    clipRect = rect != nullptr ? *rect : QRect();
}

QRect CurrentCursorClip() {
    return clipRect;
}
