// Pictures dropped onto the board: placed as the new-item command places them.
#include "base/Exception.h"
#include "base/Paths.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "form/DroppedPictures.h"
#include "form/TForm1.h"
#include "graphics/TPicture.h"
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// How far each picture of a drop lies right of and below the one placed before it.
constexpr int kDropStep = 16;

int Shifted(int start, qint64 offset) {
    return int(std::clamp<qint64>(start + offset, -TImage::kFarAway, TImage::kFarAway));
}

bool Offered(const QDropEvent& event) {
    return event.mimeData() != nullptr && DroppedPictures::Offers(*event.mimeData()) &&
           event.possibleActions().testFlag(Qt::CopyAction);
}

} // namespace

// The drop cursor shows whether the board takes what is dragged over it; it only ever
// copies.
void TForm1::BoardDragOver(QDragMoveEvent& event) {
    if (!Offered(event)) {
        event.ignore();
        return;
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

// The data is copied while the drop lasts; the pictures are placed once it has ended, as a
// menu command runs, so the drag's source never waits on loading or on a failure report.
void TForm1::BoardDrop(QDropEvent& event) {
    if (!Offered(event)) {
        event.ignore();
        return;
    }
    DroppedPictures pictures = DroppedPictures::From(*event.mimeData());
    const QPoint at = Panel1->ClientPointAt(event.position());
    event.setDropAction(Qt::CopyAction);
    event.accept();
    QTimer::singleShot(
        0, this, [this, pictures = std::move(pictures), at] { Panel1DragDrop(pictures, at); });
}

// Every source is read into a picture of its own before any item is made for it, so a
// failed one leaves nothing behind; the failures are reported together at the end.
void TForm1::Panel1DragDrop(const DroppedPictures& pictures, QPoint at) {
    QStringList failures;
    qint64 placed = 0;
    for (const DroppedPictures::Source& source : pictures.Sources()) {
        if (!source.fileName.isEmpty()) {
            FPictDir = ExtractFileDir(source.fileName);
        }
        TPicture picture;
        try {
            DroppedPictures::Load(source, picture);
        } catch (const Exception& failure) {
            failures << DroppedPictures::NameOf(source) + QStringLiteral(": ") + failure.Message();
            continue;
        }
        // Steps of the screen's pixels, whatever the view.
        const qint64 offset = std::llround(double(placed * kDropStep) / Panel1->View().Zoom());
        PlaceNewItem(picture, Shifted(at.x(), offset), Shifted(at.y(), offset));
        ++placed;
    }
    if (placed > 0) {
        Panel1->Invalidate();
    }
    if (!failures.isEmpty()) {
        throw Exception(failures.join(QLatin1Char('\n')));
    }
}
