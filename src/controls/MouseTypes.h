/*
 * Gives the controls one vocabulary for pointer events: a button, a set of shift flags, and
 * callbacks taking the sender first.
 */
#pragma once
// Pointer event types shared by the board and its picture items.
#include <QFlags>
#include <functional>

class QObject;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Each flag is a separate bit, so held keys and buttons combine: ssShift with ssLeft is 0x009.
enum TShiftFlag : unsigned {
    ssShift = 0x001,
    ssAlt = 0x002,
    ssCtrl = 0x004,
    ssLeft = 0x008,
    ssRight = 0x010,
    ssMiddle = 0x020,
    ssDouble = 0x040,
    ssTouch = 0x080,
    ssPen = 0x100,
};
Q_DECLARE_FLAGS(TShiftState, TShiftFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

using TMouseEvent =
    std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, TShiftState shift, int x, int y)>;
using TNotifyEvent = std::function<void(QObject* sender)>;
