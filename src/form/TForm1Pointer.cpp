// Tracking the picture item under the pointer, dragging items, and double-clicks.
#include "boardview/TImage.h"
#include "controls/TScreen.h"
#include "form/TForm1.h"
#include "system/PointerClip.h"

void TForm1::Panel1MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                             int Y) {
    FImageItemUnderMouse = qobject_cast<TImage*>(Sender);
    if (Shift.testFlag(ssDouble)) {
        if (FImageItemUnderMouse != nullptr) {
            MenuCreateNewClick(nullptr);
        }
        return;
    }
    if (Button != TMouseButton::mbLeft || FImageItemUnderMouse == nullptr) {
        return;
    }
    // The main window's client area in screen coordinates; the corner pair is exclusive at
    // the bottom right, as a client rectangle is.
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    const QPoint bottomRight = mapToGlobal(QPoint(ClientWidth(), ClientHeight()));
    const QRect clientArea(topLeft, bottomRight - QPoint(1, 1));
    Screen->SetCursor(crSizeAll);
    ClipCursor(&clientArea);
    FBeginMouseX = X;
    FBeginMouseY = Y;
    FDragFlag = true;
}

void TForm1::Panel1MouseMove(QObject* Sender, TShiftState, int X, int Y) {
    if (FDragFlag) {
        TImage* item = FImageItemUnderMouse;
        item->SetLeft(TImage::Shifted(item->Left(), qint64(X) - FBeginMouseX));
        item->SetTop(TImage::Shifted(item->Top(), qint64(Y) - FBeginMouseY));
        return;
    }
    FImageItemUnderMouse = qobject_cast<TImage*>(Sender);
}

void TForm1::Panel1MouseUp(QObject*, TMouseButton, TShiftState, int, int) {
    if (FDragFlag) {
        FDragFlag = false;
        Screen->SetCursor(crDefault);
        ClipCursor(nullptr);
    }
}

// A load, or losing the pointer without a release, ends a drag in progress fully, so the
// move cursor and the confinement are never left behind.
void TForm1::CancelDrag() {
    if (!FDragFlag) {
        return;
    }
    FDragFlag = false;
    Screen->SetCursor(crDefault);
    ClipCursor(nullptr);
}
