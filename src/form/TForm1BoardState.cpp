// The board state's shared operation: destroying every picture item.
#include "boardview/TImage.h"
#include "form/TForm1.h"

void TForm1::FreeAllImages() {
    // Qt looks a leaving child up in its parent's list from the front, so the items leave
    // the board from the back-most on, each found at once; the destruction itself then goes
    // from the last to the first as ever.
    for (int i = 0; i < FImageDataList->Count(); ++i) {
        FImageDataList->Items(i)->SetParent(nullptr);
    }
    for (int i = FImageDataList->Count() - 1; i >= 0; --i) {
        delete FImageDataList->Items(i);
        FImageDataList->SetItems(i, nullptr);
    }
    FImageDataList->Clear();
    FImageItemUnderMouse = nullptr;
}
