// The board's context menu and its arrangement commands.
#include "boardview/FindDragTarget.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TMenuItem.h"
#include "form/TForm1.h"
#include "system/PointerClip.h"

void TForm1::PopupMenu1Popup(QObject*) {
    const QPoint P = GetCursorPos();
    // Kept in board coordinates for MenuCreateNewClick, which places the new item there after the
    // pointer has moved on to the menu.
    const QPoint onBoard = Panel1->ScreenToClient(P);
    FMouseX = onBoard.x();
    FMouseY = onBoard.y();
    // Decides only what the menu offers; the item commands act on FImageItemUnderMouse and check
    // it for null themselves.
    const bool overItem = qobject_cast<TImage*>(FindDragTarget(P, true)) != nullptr;
    MenuCreateNew->SetVisible(!overItem);
    MenuDelete->SetEnabled(overItem);
    MenuDeleteAll->SetEnabled(FImageDataList->Count() > 0);
    MenuMoveTop->SetEnabled(overItem);
    MenuMoveLast->SetEnabled(overItem);
}

void TForm1::MenuDeleteClick(QObject*) {
    if (FImageItemUnderMouse == nullptr) {
        return;
    }
    TImage* item = FImageItemUnderMouse;
    // Both references go before the item does, so neither is left pointing at a destroyed item.
    FImageDataList->Remove(item);
    FImageItemUnderMouse = nullptr;
    delete item;
}

void TForm1::MenuDeleteAllClick(QObject*) {
    if (FImageDataList->Count() == 0) {
        return;
    }
    FreeAllImages();
}

void TForm1::MenuMoveTopClick(QObject*) {
    if (FImageItemUnderMouse == nullptr) {
        return;
    }
    const int i = FImageDataList->IndexOf(FImageItemUnderMouse);
    // The last entry is the topmost item. Saving and loading follow list order, so the new
    // stacking reaches the board file too.
    FImageDataList->Move(i, FImageDataList->Count() - 1);
    FImageItemUnderMouse->BringToFront();
}

void TForm1::MenuMoveLastClick(QObject*) {
    if (FImageItemUnderMouse == nullptr) {
        return;
    }
    const int i = FImageDataList->IndexOf(FImageItemUnderMouse);
    // Index 0 is the bottom of the stack.
    FImageDataList->Move(i, 0);
    Panel1->Invalidate();
    FImageItemUnderMouse->SendToBack();
}
