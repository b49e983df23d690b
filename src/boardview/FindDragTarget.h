#pragma once
// The control of the program under a screen point.
#include <QPoint>

class QWidget;

// The innermost windowed control under the point, or, inside it, the front-most picture
// control whose rectangle holds the point (disabled ones too when allowDisabled), or
// nullptr when no window of the program lies under the point.
QWidget* FindDragTarget(const QPoint& screenPoint, bool allowDisabled);
