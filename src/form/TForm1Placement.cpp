// Placing a new picture item, or replacing the picture of the item double-clicked.
#include "base/Paths.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TOpenPictureDialog.h"
#include "form/TForm1.h"
#include "graphics/TPicture.h"
#include <QPointer>

// With a sender the chosen picture becomes a new item at the menu point; without one it
// replaces the picture of the item under the pointer.
void TForm1::MenuCreateNewClick(QObject* Sender) {
    // The item to receive the picture, watched through the modal dialog and the load, so a
    // picture never goes to an item that has been destroyed in the meantime.
    const QPointer<TImage> target = Sender == nullptr ? FImageItemUnderMouse : nullptr;
    if (FPictDir.isEmpty()) {
        OpenPictureDialog1->SetInitialDir(ExtractFileDir(ExpandFileName(QStringLiteral("../"))));
    } else {
        OpenPictureDialog1->SetInitialDir(FPictDir);
    }
    if (!OpenPictureDialog1->Execute()) {
        return;
    }
    // Remembered before loading, so a picture that fails still moves the next dialog there.
    FPictDir = ExtractFileDir(OpenPictureDialog1->FileName());

    TPicture picture;
    picture.LoadFromFile(OpenPictureDialog1->FileName());
    if (Sender == nullptr) {
        if (target.isNull()) {
            return;
        }
        target->Picture().Assign(picture);
    } else {
        PlaceNewItem(picture, FMouseX, FMouseY);
    }
    Panel1->Invalidate();
}

// Owned by the board once it has a parent; on the board and in the list, self-sizing,
// before the picture arrives, so it takes the picture's size at (x, y).
void TForm1::PlaceNewItem(const TPicture& picture, int x, int y) {
    auto* image = new TImage(nullptr);
    image->SetLeft(x);
    image->SetTop(y);
    image->SetParent(Panel1);
    image->SetTransparent(true);
    image->SetAutoSize(true);
    image->OnMouseMove = BoundMouseMove();
    image->OnMouseDown = BoundMouseDown();
    image->OnMouseUp = BoundMouseUp();
    FImageDataList->Add(image);
    image->Picture().Assign(picture);
}
