#pragma once
// The pointer's screen position, and confining the pointer to a screen rectangle.
#include <QPoint>
#include <QRect>

QPoint GetCursorPos();
// Confines the pointer to rect (screen coordinates); a null rect frees it.
void ClipCursor(const QRect* rect);
// The rectangle the pointer is confined to, or an empty rectangle.
QRect CurrentCursorClip();
