/*
 * Translates Qt mouse events into the control's own buttons, shift state and whole coordinates,
 * and calls the matching handler if one is set. ShiftOf and ButtonOf translate for the Deliver
 * methods, which return nothing, so the caller can't tell whether a handler ran.
 */
#include "controls/ControlEvents.h"
#include <QMouseEvent>
#include <QWidget>

TShiftState ControlEvents::ShiftOf(const QMouseEvent& event) {
    TShiftState shift;
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier) {
        shift |= ssShift;
    }
    if (mods & Qt::AltModifier) {
        shift |= ssAlt;
    }
    if (mods & Qt::ControlModifier) {
        shift |= ssCtrl;
    }
    // These are the buttons held after the event: a press includes its own button, while a release
    // no longer does.
    const Qt::MouseButtons buttons = event.buttons();
    if (buttons & Qt::LeftButton) {
        shift |= ssLeft;
    }
    if (buttons & Qt::RightButton) {
        shift |= ssRight;
    }
    if (buttons & Qt::MiddleButton) {
        shift |= ssMiddle;
    }
    // Qt sends the second press of a double click as this type instead of an ordinary press.
    if (event.type() == QEvent::MouseButtonDblClick) {
        shift |= ssDouble;
    }
    return shift;
}

// For other buttons it returns false and leaves button alone, and no press or release is
// delivered.
bool ControlEvents::ButtonOf(const QMouseEvent& event, TMouseButton& button) {
    switch (event.button()) {
    case Qt::LeftButton:
        button = TMouseButton::mbLeft;
        return true;
    case Qt::RightButton:
        button = TMouseButton::mbRight;
        return true;
    case Qt::MiddleButton:
        button = TMouseButton::mbMiddle;
        return true;
    default:
        return false;
    }
}

void ControlEvents::DeliverPress(QWidget* sender, const QMouseEvent& event) const {
    TMouseButton button{};
    if (OnMouseDown && ButtonOf(event, button)) {
        const QPoint p = event.position().toPoint();
        OnMouseDown(sender, button, ShiftOf(event), p.x(), p.y());
    }
}

void ControlEvents::DeliverMove(QWidget* sender, const QMouseEvent& event) const {
    if (OnMouseMove) {
        // The position is fractional and relative to the receiving widget; toPoint rounds it, so
        // 12.6 becomes 13.
        const QPoint p = event.position().toPoint();
        OnMouseMove(sender, ShiftOf(event), p.x(), p.y());
    }
}

void ControlEvents::DeliverRelease(QWidget* sender, const QMouseEvent& event) const {
    TMouseButton button{};
    if (OnMouseUp && ButtonOf(event, button)) {
        const QPoint p = event.position().toPoint();
        OnMouseUp(sender, button, ShiftOf(event), p.x(), p.y());
    }
}
