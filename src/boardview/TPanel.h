#pragma once
// A panel with a lowered one-pixel bevel, its own background colour, pointer event slots
// and an optional context menu that opens after a right release over it or its children.
// It draws its picture items itself, in stacking order, only where a repaint asks for it,
// on a surface lying over it (see PanelSurface). The stacking order is its own (see
// PanelItemIndex): Qt's order of its children, which takes time in proportion to them to
// change, does not count for its items. Items are shown through a view (BoardView), a zoom
// and an origin mapping board coordinates to the panel's pixels: its drawing, its hit tests
// and the positions its pointer events report to items and to itself go through it; the
// identity, its first view, changes nothing.
#include "boardview/BoardView.h"
#include "boardview/PanelItemIndex.h"
#include "controls/ControlEvents.h"
#include "controls/TPopupMenu.h"
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;
class TImage;
class PanelSurface;

class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget* owner = nullptr);
    ~TPanel() override;

    void SetColor(const QColor& color);
    QColor Color() const { return color_; }
    void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }
    bool DoubleBuffered() const { return doubleBuffered_; }

    // Repaints the whole panel, or a rectangle of it, or the place an item is drawn at.
    void Invalidate() { InvalidateRect(rect()); }
    void InvalidateRect(const QRect& area);
    void InvalidateItem(const TImage* item);
    // The panel's background, bevel and shown picture items within area.
    void PaintBoard(QPainter& painter, const QRect& area) const;
    // Told by whatever paints the panel that the repaints asked for so far are being done.
    void RepaintsDone();

    void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }
    TPopupMenu* PopupMenu() const { return popupMenu_; }

    // Opens the panel's menu at a screen point, after the current event has been handled.
    void ContextPopup(const QPoint& globalPos);
    // A right release at a screen point, reported by the panel or one of its children:
    // opens the menu there when the point lies on the panel.
    void ContextRequestAt(const QPoint& globalPos);

    // How the board is shown in the panel: the identity until it is set. Items keep their
    // board coordinates whatever the view; a new view repaints the panel.
    const BoardView& View() const { return view_; }
    void SetView(const BoardView& view);
    // The board point under the pixel at a position of the panel's own, or under a screen
    // point, within the 32-bit range.
    QPoint ClientPointAt(QPointF pos) const;
    QPoint ScreenToClient(const QPoint& screenPoint) const;
    // The board rectangle shown in an area of the panel, as far as Qt places items.
    QRect BoardRectOf(const QRect& area) const;
    // An item's rectangle as drawn, in the panel's own pixels.
    QRect DrawnRect(const TImage* item) const;
    // Zooms up to this draw each picture smoothly into the box the view gives it; larger
    // ones magnify the item as drawn at its own scale pixel by pixel, so pixel art stays
    // sharp.
    static constexpr double kSmoothUpTo = 2.0;
    // Whether pictures are drawn into the boxes the view gives them (PictureRect): at a zoom
    // other than 1, up to kSmoothUpTo.
    bool DrawsIntoViewBoxes() const;
    // The box an item's picture (its DestRect) is drawn into, in the panel's own pixels.
    QRect PictureRect(const TImage& item) const;
    // The rectangle holding every picture item's, in board coordinates.
    BoardView::Box ItemBounds() const { return items_.Bounds(); }

    // The front-most shown picture item drawn over a pixel of the panel's own, only among
    // the enabled ones unless allowDisabled.
    TImage* ItemAt(const QPoint& pos, bool allowDisabled = true) const;
    // The picture items, back to front.
    QList<TImage*> Items() const { return items_.AllItems(); }
    // Whether any child widget is not one of its picture items.
    bool HasOtherChildren() const { return childWidgets_ > items_.Count(); }

    // Brings a picture item in front of all others, or sends it behind them.
    void BringItemToFront(TImage* item);
    void SendItemToBack(TImage* item);

    // Kept informed by the panel's picture items: entering, leaving, moving, and restacking
    // among its children through Qt (which does nothing for an item already in the place
    // asked for among the children).
    void ItemEntered(TImage* item);
    void ItemLeft(TImage* item);
    void ItemMoved(TImage* item);
    void ItemRestacked(TImage* item);

    // A drag over the panel and a drop on it, for a panel that accepts drops; an event the
    // slot leaves alone, or one with no slot, is refused.
    std::function<void(QDragMoveEvent&)> OnDragOver;
    std::function<void(QDropEvent&)> OnDragDrop;
    void DragOver(QDragMoveEvent& event);
    void Dropped(QDropEvent& event);

    // What a pointer event was over: a picture item, the panel itself, or neither.
    enum class Under { Item, Board, Outside };
    // Told of each pointer event over the panel or its items, or held by the panel's
    // grab, once it has been delivered: where it is in the panel's own coordinates.
    std::function<void(const QMouseEvent&, QPointF, Under)> OnViewMouse;

    ControlEvents Events;
    TMouseEvent& OnMouseDown = Events.OnMouseDown;
    TMouseMoveEvent& OnMouseMove = Events.OnMouseMove;
    TMouseEvent& OnMouseUp = Events.OnMouseUp;

protected:
    bool event(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintItems(QPainter& painter, const QRect& area) const;
    // drawn: the item's rectangle as drawn, which meets dirty.
    void PaintItem(QPainter& painter, const TImage& item, const QRect& drawn,
                   const QRect& dirty) const;
    // The items drawn in an area of the panel, back to front: through a view, not over the
    // bevel.
    QList<TImage*> ItemsDrawnIn(const QRect& area) const;
    // Where an item lies on the board, in 64 bits.
    static BoardView::Box BoxOf(const TImage& item);
    void FollowWithSurface();

    static constexpr int kMaxPendingRepaints = 64;

    QColor color_ = Qt::white;
    int pendingRepaints_ = 0;
    qsizetype childWidgets_ = 0;
    bool wholeInvalid_ = false;
    bool doubleBuffered_ = false;
    QPointer<TPopupMenu> popupMenu_;
    QPointer<PanelSurface> surface_;
    PanelItemIndex items_;
    BoardView view_;
};
