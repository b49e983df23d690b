// Scaling a picture item with the wheel, about the pointer.
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "form/ItemScaling.h"
#include "form/TForm1.h"
#include <QWheelEvent>
#include <algorithm>

namespace {

int Coordinate(qint64 value) {
    return int(std::clamp<qint64>(value, -TImage::kFarAway, TImage::kFarAway));
}

} // namespace

// Fine-grained wheels turn in parts of a notch; the parts add up to whole notches.
void TForm1::BoardWheel(QWheelEvent& event) {
    if (event.modifiers().testFlag(Qt::ControlModifier)) {
        BoardZoom(event);
        return;
    }
    event.accept();
    wheelRemainder_ += event.angleDelta().y();
    const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0) {
        return;
    }
    TImage* item = Panel1->ItemAt(event.position().toPoint());
    Panel1MouseWheel(item, notches, Panel1->ClientPointAt(event.position()));
}

// The box becomes the picture's, scaled; the item then draws its picture stretched into the
// box, as the board file's AutoSize off and Stretch on mean.
void TForm1::Panel1MouseWheel(TImage* item, int notches, QPoint at) {
    if (item == nullptr || FDragFlag) {
        return;
    }
    const ItemScaling::Box box{item->Left(), item->Top(), item->Width(), item->Height()};
    const QSize picture(item->Picture().Width(), item->Picture().Height());
    const std::optional<ItemScaling::Box> scaled = ItemScaling::Scaled(box, picture, at, notches);
    if (!scaled) {
        return;
    }
    item->SetAutoSize(false);
    item->SetStretch(true);
    item->SetWidth(int(scaled->width));
    item->SetHeight(int(scaled->height));
    item->SetLeft(Coordinate(scaled->left));
    item->SetTop(Coordinate(scaled->top));
}
