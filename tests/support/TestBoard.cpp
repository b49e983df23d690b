/*
 * Drives a real main form so tests can aim pointer events at it. The constructor shows the form
 * and waits for it to be exposed, AddItem fills its Panel1 and image list, and the point methods
 * map panel or item coordinates to the form, as PointerTo expects. The order methods read the form
 * back as object names, so tests can compare plain strings.
 */
#include "support/TestBoard.h"
#include "base/TList.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "form/TForm1.h"
#include "support/BoardItems.h"
#include "support/FakeGraphic.h"
#include <QCoreApplication>
#include <QCursor>
#include <QTest>
#include <QWindow>

TestBoard::TestBoard() {
    TForm1* self = nullptr;
    form_.reset(new TForm1(self));
    form_->show();
    // Gives false on a timeout, which callers read through Exposed().
    exposed_ = QTest::qWaitForWindowExposed(form_.get());
}

// Defaulted here because deleting the form needs the complete TForm1, which the header only
// declares.
TestBoard::~TestBoard() = default;

QWindow* TestBoard::Window() const {
    return form_->windowHandle();
}

TImage* TestBoard::AddItem(const QString& name, int left, int top, int width, int height,
                           const QColor& color) {
    using namespace std::placeholders;
    TForm1* form = form_.get();
    auto* image = new TImage(nullptr);
    image->setObjectName(name);
    image->SetLeft(left);
    image->SetTop(top);
    image->SetParent(form->Panel1);
    image->SetTransparent(true);
    image->SetAutoSize(true);
    image->OnMouseDown = std::bind(&TForm1::Panel1MouseDown, form, _1, _2, _3, _4, _5);
    image->OnMouseMove = std::bind(&TForm1::Panel1MouseMove, form, _1, _2, _3, _4);
    image->OnMouseUp = std::bind(&TForm1::Panel1MouseUp, form, _1, _2, _3, _4, _5);
    form->ImageDataList()->Add(image);
    auto graphic = std::make_unique<FakeGraphic>(FakeGraphic::TextPicture());
    graphic->LoadFromBytes(FakeGraphic::TextBytes(width, height, color));
    image->Picture().SetGraphic(std::move(graphic));
    return image;
}

QPoint TestBoard::AtBoard(int x, int y) const {
    return form_->Panel1->mapTo(form_.get(), QPoint(x, y));
}

QPoint TestBoard::AtItem(const TImage* item, int x, int y) const {
    return item->mapTo(form_.get(), QPoint(x, y));
}

void TestBoard::PointerTo(const QPoint& windowPoint) const {
    QCursor::setPos(form_->mapToGlobal(windowPoint));
    // Handles the pending move events before returning, so a caller sees their effect.
    QCoreApplication::processEvents();
}

QList<QString> TestBoard::ListOrder() const {
    QList<QString> names;
    for (const TImage* item : ListItems(*form_)) {
        names << item->objectName();
    }
    return names;
}

QList<QString> TestBoard::DrawingOrder() const {
    QList<QString> names;
    for (const TImage* item : ItemsOnBoard(*form_)) {
        names << item->objectName();
    }
    return names;
}
