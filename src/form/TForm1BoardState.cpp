// The board state's shared operation: destroying every picture item.
#include "boardview/TImage.h"
#include "form/TForm1.h"

void TForm1::FreeAllImages() {
    for (int i = FImageDataList->Count() - 1; i >= 0; --i) {
        delete FImageDataList->Items(i);
        FImageDataList->SetItems(i, nullptr);
    }
    FImageDataList->Clear();
    FImageItemUnderMouse = nullptr;
}
