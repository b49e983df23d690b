#pragma once
// A panel with a lowered one-pixel bevel, its own background colour, pointer event slots
// and an optional context menu that opens after a right release over it or its children.
#include "platform/TControlEvents.h"
#include "platform/TPopupMenu.h"
#include <QColor>
#include <QPointer>
#include <QWidget>

class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget* owner = nullptr);

    void SetColor(const QColor& color);
    QColor Color() const { return color_; }
    void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }
    bool DoubleBuffered() const { return doubleBuffered_; }

    // Repaints the whole panel.
    void Invalidate() { update(); }

    void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }
    TPopupMenu* PopupMenu() const { return popupMenu_; }

    // Opens the panel's menu at a screen point, after the current event has been handled.
    void ContextPopup(const QPoint& globalPos);
    // A right release at a screen point, reported by the panel or one of its children:
    // opens the menu there when the point lies on the panel.
    void ContextRequestAt(const QPoint& globalPos);

    TControlEvents Events;
    TMouseEvent& OnMouseDown = Events.OnMouseDown;
    TMouseMoveEvent& OnMouseMove = Events.OnMouseMove;
    TMouseEvent& OnMouseUp = Events.OnMouseUp;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor color_ = Qt::white;
    bool doubleBuffered_ = false;
    QPointer<TPopupMenu> popupMenu_;
};
