#pragma once
// The three pointer event slots of a board control, and their delivery from Qt events.
#include "controls/MouseTypes.h"

class QMouseEvent;
class QWidget;

class ControlEvents {
public:
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    // Qt's button and modifier state as a shift state; a double-click event adds ssDouble.
    static TShiftState ShiftOf(const QMouseEvent& event);
    static bool ButtonOf(const QMouseEvent& event, TMouseButton& button);

    void DeliverPress(QWidget* sender, const QMouseEvent& event) const;
    void DeliverMove(QWidget* sender, const QMouseEvent& event) const;
    void DeliverRelease(QWidget* sender, const QMouseEvent& event) const;
};
