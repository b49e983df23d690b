#pragma once
// The main window: two buttons, the board and its context menu, the open-picture dialog,
// the board state, and every handler of the program.
#include "base/TList.h"
#include "boardview/BoardView.h"
#include "boardview/TPanel.h"
#include "controls/MouseTypes.h"
#include "controls/TForm.h"
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>

class DroppedPictures;
class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;
class QWheelEvent;
class TButton;
class TImage;
class TPicture;
class TMenuItem;
class TOpenPictureDialog;
class TPopupMenu;

class TForm1 : public TForm {
    Q_OBJECT
public:
    // Stores itself in self before it is built, builds itself from its description and then
    // runs FormCreate.
    explicit TForm1(TForm1*& self);
    ~TForm1() override;

    // Published parts, in declaration order.
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* MenuCreateNew = nullptr;
    TMenuItem* MenuDelete = nullptr;
    TMenuItem* MenuMoveTop = nullptr;
    TMenuItem* MenuMoveLast = nullptr;
    TMenuItem* N3 = nullptr;
    TMenuItem* MenuDeleteAll = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TOpenPictureDialog* OpenPictureDialog1 = nullptr;
    TPanel* Panel1 = nullptr;

    // Published handlers.
    void FormCreate(QObject* Sender);
    void MenuCreateNewClick(QObject* Sender);
    void MenuDeleteClick(QObject* Sender);
    void MenuDeleteAllClick(QObject* Sender);
    void MenuMoveTopClick(QObject* Sender);
    void MenuMoveLastClick(QObject* Sender);
    void PopupMenu1Popup(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Panel1MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Panel1MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Panel1MouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    // Read access to the board state, for tests and tools.
    const TList<TImage>* ImageDataList() const { return FImageDataList.get(); }
    TList<TImage>* ImageDataList() { return FImageDataList.get(); }
    const QString& FilePath() const { return FFilePath; }
    TImage* ImageItemUnderMouse() const { return FImageItemUnderMouse; }
    int MouseX() const { return FMouseX; }
    int MouseY() const { return FMouseY; }
    int BeginMouseX() const { return FBeginMouseX; }
    int BeginMouseY() const { return FBeginMouseY; }
    bool DragFlag() const { return FDragFlag; }
    const QString& PictDir() const { return FPictDir; }

    // Beyond the window's design: pictures dropped onto the board are placed as the new-item
    // command places them, from the board point at, each further one 16 pixels right and
    // down; the wheel over an item scales it by notches (positive up) about a board point.
    void Panel1DragDrop(const DroppedPictures& pictures, QPoint at);
    void Panel1MouseWheel(TImage* item, int notches, QPoint at);
    // The board's view, beyond the design too: Ctrl with the wheel zooms it about the
    // pointer, a drag with the middle button moves it, and a middle double-click on the
    // empty board shows every item (again: back to the identity).
    void FitBoardView();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The first showing gives Button1, first in tab order, the focus.
    void showEvent(QShowEvent* event) override;
    // The board's drops and wheel turns, which its design has no event slot for.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFromDescription();
    void BindHandlers();
    // The board's three pointer handlers, bound to this window, for the board and its items.
    TMouseEvent BoundMouseDown();
    TMouseMoveEvent BoundMouseMove();
    TMouseEvent BoundMouseUp();
    // Makes a new item at (x, y) for picture, in the order the new-item command binds.
    void PlaceNewItem(const TPicture& picture, int x, int y);
    void BoardDragOver(QDragMoveEvent& event);
    void BoardDrop(QDropEvent& event);
    void BoardWheel(QWheelEvent& event);
    void BoardZoom(const QWheelEvent& event);
    void BoardViewMouse(const QMouseEvent& event, QPointF at, TPanel::Under under);
    void EndPan();
    void FreeAllImages();
    // Ends a drag in progress fully: flag, move cursor and pointer confinement.
    void CancelDrag();
    void SaveImageData(const QString& FileName);
    void LoadImageData(const QString& FileName);

    std::unique_ptr<TList<TImage>> FImageDataList;
    QString FFilePath;
    TImage* FImageItemUnderMouse = nullptr;
    int FMouseX = 0;
    int FMouseY = 0;
    int FBeginMouseX = 0;
    int FBeginMouseY = 0;
    bool FDragFlag = false;
    QString FPictDir;
    // Wheel turns not yet making a whole notch, from devices that turn in finer steps.
    int wheelRemainder_ = 0;
    // A middle press's point on the board and the view then, while the button is held.
    std::optional<QPointF> panFrom_;
    BoardView panStart_;
    bool panMoved_ = false;
    bool shownOnce_ = false;
};

extern TForm1* Form1;
