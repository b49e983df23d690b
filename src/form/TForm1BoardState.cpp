// The board state's shared operation: destroying every picture item.
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "form/TForm1.h"

// Qt finds a leaving child by a search of its parent's children from the first on, so the
// items on the board go in the order of its children (the order they were put on it, which
// restacking leaves alone), from the first on: each is found at once, and the whole takes
// time in proportion to the items. The list's items not on the board go after. No event is
// handled in between, so the order shows nowhere else.
void TForm1::FreeAllImages() {
    const QObjectList children = Panel1->children();
    for (QObject* child : children) {
        auto* item = qobject_cast<TImage*>(child);
        const int i = item != nullptr ? FImageDataList->IndexOf(item) : -1;
        if (i >= 0) {
            FImageDataList->SetItems(i, nullptr);
            delete item;
        }
    }
    for (int i = 0; i < FImageDataList->Count(); ++i) {
        delete FImageDataList->Items(i);
        FImageDataList->SetItems(i, nullptr);
    }
    FImageDataList->Clear();
    FImageItemUnderMouse = nullptr;
}
