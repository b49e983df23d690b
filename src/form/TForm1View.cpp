// The board's view: zoom with Ctrl and the wheel, move it with the middle button, fit
// every item in with a middle double-click on the empty board.
#include "boardview/BoardView.h"
#include "boardview/TPanel.h"
#include "controls/TScreen.h"
#include "form/TForm1.h"
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

namespace {

// Room left around the items by a fit, in the panel's pixels.
constexpr int kFitMargin = 16;

} // namespace

// A wheel that turns in parts of a notch zooms by as large a part of a step; the board
// point at the centre of the pixel under the pointer stays there.
void TForm1::BoardZoom(const QWheelEvent& event) {
    const QPoint delta = event.angleDelta().y() != 0 ? event.angleDelta() : event.pixelDelta();
    if (delta.y() == 0) {
        return;
    }
    const double notches = double(delta.y()) / int(QWheelEvent::DefaultDeltasPerStep);
    const QPointF at = event.position() + QPointF(0.5, 0.5);
    Panel1->SetView(Panel1->View().ZoomedAbout(at, std::pow(BoardView::kStep, notches)));
}

void TForm1::FitBoardView() {
    const BoardView fit = BoardView::Fitting(Panel1->ItemBounds(), Panel1->size(), kFitMargin);
    Panel1->SetView(Panel1->View() == fit ? BoardView() : fit);
}

// Runs after the board's own handlers have had the event: a middle press still records
// the item under it, and a middle double-click on an item still replaces its picture.
void TForm1::BoardViewMouse(const QMouseEvent& event, QPointF at, TPanel::Under under) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        if (event.button() == Qt::MiddleButton && under != TPanel::Under::Outside && !FDragFlag) {
            panFrom_ = at;
            panStart_ = Panel1->View();
            panMoved_ = false;
        } else if (event.button() == Qt::LeftButton) {
            EndPan();
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (event.button() == Qt::MiddleButton && under == TPanel::Under::Board) {
            FitBoardView();
        }
        break;
    case QEvent::MouseMove:
        if (!panFrom_) {
            break;
        }
        if (!event.buttons().testFlag(Qt::MiddleButton) || FDragFlag) {
            EndPan();
            break;
        }
        if (!panMoved_ && at == *panFrom_) {
            break;
        }
        if (!panMoved_) {
            panMoved_ = true;
            Screen->SetCursor(kClosedHandCursor);
        }
        Panel1->SetView(panStart_.PannedBy(at - *panFrom_));
        break;
    case QEvent::MouseButtonRelease:
        if (event.button() == Qt::MiddleButton) {
            EndPan();
        }
        break;
    default:
        break;
    }
}

void TForm1::EndPan() {
    panFrom_.reset();
    if (panMoved_ && Screen->Cursor() == kClosedHandCursor) {
        Screen->SetCursor(crDefault);
    }
    panMoved_ = false;
}
