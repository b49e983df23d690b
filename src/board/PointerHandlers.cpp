// Tracking the picture item under the pointer, dragging items, and double-clicks.
#include "platform/PointerClip.h"
#include "platform/TImage.h"
#include "platform/TScreen.h"
#include "shell/TForm1.h"

// Records the picture item under the pointer on a press or a move, as null when the sender is no
// TImage. During a drag, moves leave it unchanged; CancelDrag ends the drag and resets the cursor.
void TForm1::Panel1MouseDown(QObject* Sender, TMouseButton, TShiftState, int, int) {
    FImageItemUnderMouse = qobject_cast<TImage*>(Sender);
}

void TForm1::Panel1MouseMove(QObject* Sender, TShiftState, int, int) {
    if (!FDragFlag) {
        FImageItemUnderMouse = qobject_cast<TImage*>(Sender);
    }
}

void TForm1::Panel1MouseUp(QObject*, TMouseButton, TShiftState, int, int) {}

void TForm1::CancelDrag() {
    // With no drag running, the cursor and the clip stay untouched.
    if (!FDragFlag) {
        return;
    }
    FDragFlag = false;
    Screen->SetCursor(crDefault);
    ClipCursor(nullptr);
}
