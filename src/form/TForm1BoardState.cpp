// The board state's shared operation: destroying every picture item.
#include "boardview/TImage.h"
#include "form/TForm1.h"

// Qt finds a leaving child by a search of its parent's children from the first on, so the
// items go from the back-most (the board's first child) on: each is found at once, and
// the whole takes time in proportion to the items. No event is handled in between, so the
// order shows nowhere else.
void TForm1::FreeAllImages() {
    for (int i = 0; i < FImageDataList->Count(); ++i) {
        delete FImageDataList->Items(i);
        FImageDataList->SetItems(i, nullptr);
    }
    FImageDataList->Clear();
    FImageItemUnderMouse = nullptr;
}
