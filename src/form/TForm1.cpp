/*
 * Builds the main window and its controls, ties their events to the form's handlers and takes
 * everything down again. The constructor creates the controls, then binds them, then lets DoCreate
 * run FormCreate, which makes the item list and board path that saving, loading and the menu
 * commands share. Later resizes keep the board filling the client area, and an event filter takes
 * the board's wheel turns. The destructor runs its destroy step while the controls still exist.
 */
#include "form/TForm1.h"
#include "base/Paths.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "controls/TApplication.h"
#include "controls/TButton.h"
#include "controls/TMenuItem.h"
#include "controls/TOpenPictureDialog.h"
#include "controls/TPopupMenu.h"
#include "graphics/TPictureFormatTable.h"
#include "streams/SafeFileStream.h"
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWheelEvent>

TForm1* Form1 = nullptr;

namespace {

// Distances of the board's right and bottom edges from the client area's edges.
constexpr int kBoardLeft = 85;
constexpr int kBoardTop = 2;
constexpr int kBoardRightMargin = 5;
constexpr int kBoardBottomMargin = 8;

} // namespace

TForm1::TForm1(TForm1*& self) {
    self = this;
    BuildFromDescription();
    // Binding dereferences the buttons, menu items and Panel1, so the controls must exist by now;
    // it also sets OnCreate, so it must come before DoCreate or FormCreate would not run.
    BindHandlers();
    DoCreate();
}

TForm1::~TForm1() {
    if (Application != nullptr) {
        // The handler captures this window, so it is cleared first: a cancel arriving during the
        // teardown must not reach it.
        Application->OnCancelMode = nullptr;
    }
    DoDestroy();
    // The board's children, the picture items, go with it; then the menu and the dialog.
    delete Button1;
    delete Button2;
    delete Panel1;
    // resizeEvent tests this pointer, so a resize from here on skips the deleted board.
    Panel1 = nullptr;
    delete PopupMenu1;
    delete OpenPictureDialog1;
}

void TForm1::BuildFromDescription() {
    SetCaption(QStringLiteral("Form1"));
    setObjectName(QStringLiteral("Form1"));
    // Panel1 is still null, so a resize event raised here leaves the board for setGeometry below.
    SetClientSize(314, 192);
    move(537, 190);
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    // Pixels, not points, keep the text in proportion to the fixed button sizes whatever the
    // screen's DPI.
    font.setPixelSize(12);
    setFont(font);

    Button1 = new TButton(QStringLiteral("保存"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(4, 2, 75, 23);
    Button2 = new TButton(QStringLiteral("読込"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(4, 26, 75, 23);
    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The size resizeEvent works out for the 314 by 192 client area: 314 - 85 - 5 = 224 and 192 -
    // 2 - 8 = 182.
    Panel1->setGeometry(kBoardLeft, kBoardTop, 224, 182);
    Panel1->SetColor(Qt::white);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Panel1);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MenuCreateNew = new TMenuItem(QStringLiteral("新規"), PopupMenu1);
    MenuDelete = new TMenuItem(QStringLiteral("削除"), PopupMenu1);
    MenuDeleteAll = new TMenuItem(QStringLiteral("全て削除"), PopupMenu1);
    N3 = new TMenuItem(QStringLiteral("-"), PopupMenu1);
    MenuMoveTop = new TMenuItem(QStringLiteral("最前面に移動"), PopupMenu1);
    MenuMoveLast = new TMenuItem(QStringLiteral("最背面に移動"), PopupMenu1);
    for (TMenuItem* item :
         {MenuCreateNew, MenuDelete, MenuDeleteAll, N3, MenuMoveTop, MenuMoveLast}) {
        PopupMenu1->Add(item);
    }
    MenuCreateNew->setObjectName(QStringLiteral("MenuCreateNew"));
    MenuDelete->setObjectName(QStringLiteral("MenuDelete"));
    MenuDeleteAll->setObjectName(QStringLiteral("MenuDeleteAll"));
    N3->setObjectName(QStringLiteral("N3"));
    MenuMoveTop->setObjectName(QStringLiteral("MenuMoveTop"));
    MenuMoveLast->setObjectName(QStringLiteral("MenuMoveLast"));

    OpenPictureDialog1 = new TOpenPictureDialog(this);
    OpenPictureDialog1->SetFilter(TPictureFormatTable::Instance().GraphicFilter());

    Panel1->SetPopupMenu(PopupMenu1);
}

void TForm1::BindHandlers() {
    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnDestroy = [this](QObject* s) { FormDestroy(s); };
    MenuCreateNew->OnClick = [this](QObject* s) { MenuCreateNewClick(s); };
    MenuDelete->OnClick = [this](QObject* s) { MenuDeleteClick(s); };
    MenuDeleteAll->OnClick = [this](QObject* s) { MenuDeleteAllClick(s); };
    MenuMoveTop->OnClick = [this](QObject* s) { MenuMoveTopClick(s); };
    MenuMoveLast->OnClick = [this](QObject* s) { MenuMoveLastClick(s); };
    PopupMenu1->OnPopup = [this](QObject* s) { PopupMenu1Popup(s); };
    Button1->OnClick = [this](QObject* s) { Button1Click(s); };
    Button2->OnClick = [this](QObject* s) { Button2Click(s); };
    // PlaceNewItem and LoadImageData give the items these same three handlers, so a change in them
    // affects both.
    Panel1->OnMouseDown = BoundMouseDown();
    Panel1->OnMouseMove = BoundMouseMove();
    Panel1->OnMouseUp = BoundMouseUp();
    Panel1->OnDragOver = [this](QDragMoveEvent& event) { BoardDragOver(event); };
    Panel1->OnDragDrop = [this](QDropEvent& event) { BoardDrop(event); };
    Panel1->OnViewMouse = [this](const QMouseEvent& event, QPointF at, TPanel::Under under) {
        BoardViewMouse(event, at, under);
    };
    Panel1->setAcceptDrops(true);
    Panel1->installEventFilter(this);
    // Losing the pointer, or a failure report, in the middle of a drag ends the drag.
    if (Application != nullptr) {
        Application->OnCancelMode = [this](QObject*) {
            CancelDrag();
            EndPan();
        };
    }
}

// The placeholders pass the five event arguments on in order, the sender first. The result holds a
// bare pointer to this window, so its holders must go before the window does, as the destructor
// sees to for the board and its items.
TMouseEvent TForm1::BoundMouseDown() {
    using namespace std::placeholders;
    return std::bind(&TForm1::Panel1MouseDown, this, _1, _2, _3, _4, _5);
}

TMouseMoveEvent TForm1::BoundMouseMove() {
    using namespace std::placeholders;
    return std::bind(&TForm1::Panel1MouseMove, this, _1, _2, _3, _4);
}

TMouseEvent TForm1::BoundMouseUp() {
    using namespace std::placeholders;
    return std::bind(&TForm1::Panel1MouseUp, this, _1, _2, _3, _4, _5);
}

void TForm1::FormCreate(QObject*) {
    FImageDataList = std::make_unique<TList<TImage>>();
    // Expanded once; Button1Click and Button2Click both use the result, so they save and load the
    // same file.
    FFilePath = ExpandFileName(QStringLiteral("../ATest.dat"));
    // New files left beside the board file by saves that were killed.
    SafeFileStream::RemoveLeftovers(FFilePath);
    FDragFlag = false;
    Panel1->SetDoubleBuffered(true);
}

// Drops the list alone: items on the board are deleted with Panel1, their parent, and those still
// off it by LoadedItems.
void TForm1::FormDestroy(QObject*) {
    FImageDataList.reset();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    TForm::resizeEvent(event);
    if (Panel1 != nullptr) {
        const QSize client = event->size();
        // Clamped at zero, since a small window would give a negative size: a client width of 60
        // leaves 60 - 85 - 5 = -30, so the board gets width 0.
        Panel1->setGeometry(kBoardLeft, kBoardTop,
                            qMax(0, client.width() - kBoardLeft - kBoardRightMargin),
                            qMax(0, client.height() - kBoardTop - kBoardBottomMargin));
    }
}

// The window has no key handler of its own: keys go to the focused control as usual.
void TForm1::keyPressEvent(QKeyEvent* event) {
    event->ignore();
}

// A window manager gives the focus when it activates the window; without one the window
// still receives the keyboard, so the first control gets the focus on the first showing.
void TForm1::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    if (shownOnce_) {
        return;
    }
    shownOnce_ = true;
    // Focus already given to a control is kept.
    if (focusWidget() == nullptr) {
        Button1->setFocus(Qt::OtherFocusReason);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Panel1) {
        return TForm::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Wheel:
        BoardWheel(*static_cast<QWheelEvent*>(event));
        // True stops the event here, so Panel1's own wheel handling does not run.
        return true;
    default:
        return TForm::eventFilter(watched, event);
    }
}
