#pragma once
// The pointer's screen position, and confining the pointer to a screen rectangle.
#include <QPoint>
#include <QRect>

QPoint GetCursorPos();
// Confines the pointer to rect (screen coordinates); a null rect frees it. Under X11 the
// system keeps the pointer inside when rect is a window's client area; elsewhere the
// pointer is moved back inside whenever an event reports it outside.
void ClipCursor(const QRect* rect);
// The rectangle the pointer is confined to, or an empty rectangle.
QRect CurrentCursorClip();
// The point of the confining rectangle nearest to a screen point; the point itself when
// the pointer is free.
QPoint ClampToCursorClip(const QPoint& screenPoint);
