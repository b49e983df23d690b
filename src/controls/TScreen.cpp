/*
 * Maps cursor numbers to Qt shapes, with the arrow for an unlisted one, and shows them through
 * Qt's override cursor.
 */
#include "controls/TScreen.h"
#include <QCursor>
#include <QGuiApplication>

namespace {
TScreen screenInstance;

Qt::CursorShape ShapeOf(int cursor) {
    switch (cursor) {
    case crSizeAll:
        return Qt::SizeAllCursor;
    case kClosedHandCursor:
        return Qt::ClosedHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}
} // namespace

TScreen* Screen = &screenInstance;

void TScreen::SetCursor(int cursor) {
    if (cursor == cursor_) {
        return;
    }
    cursor_ = cursor;
    // Override cursors form a stack: without emptying it, going back to crDefault would leave an
    // earlier shape showing.
    while (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
    if (cursor != crDefault) {
        QGuiApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
    }
}
