#pragma once
// A picture control: shows a TPicture, optionally sizes itself to it, and reports pointer
// events through its three event slots. Hit anywhere inside its rectangle.
// On a board (TPanel) the control stays hidden to Qt: the board draws it and routes the
// pointer to it, so that Qt's repaints never walk the board's many picture items. There it
// is moved, sized and restacked through SetLeft/SetTop/SetWidth/SetHeight, BringToFront and
// SendToBack, which tell the board what to repaint; the board keeps the stacking order,
// so restacking leaves Qt's order of the board's children as it is.
#include "boardview/ScaledPicture.h"
#include "controls/ControlEvents.h"
#include "graphics/TPicture.h"
#include <QVariantMap>
#include <QWidget>

class QPainter;
class TPanel;

class TImage : public QWidget {
    Q_OBJECT
public:
    // A new control has no parent (so is not shown), an empty picture and a size of 105 x 105.
    explicit TImage(QWidget* owner = nullptr);
    ~TImage() override;

    // The position as set, any 32-bit value. Qt is given it clamped to kFarAway, so that
    // the rectangle it holds stays representable; a move made through Qt itself wins.
    int Left() const;
    int Top() const;
    // The farthest a control stands from its parent's corner in Qt's geometry: far beyond
    // any screen, so a clamped place is never seen.
    static constexpr int kFarAway = 1 << 30;
    // A coordinate moved by a distance, kept within the 32-bit range.
    static int Shifted(int coordinate, qint64 distance);
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);

    // Puts the control on a parent as its front-most child; the same parent changes nothing.
    void SetParent(QWidget* parent);
    void BringToFront();
    void SendToBack();

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    bool Proportional() const { return proportional_; }
    void SetProportional(bool value);
    // Shown when on a parent; a hidden control stays hidden when it is put on one.
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    // Visible on a parent that is itself shown: drawn and hit by the pointer.
    bool Showing() const;
    // Draws the picture with painter's origin at the control's top-left corner; a raster
    // picture drawn at another size than its own is drawn smoothly from a scaled copy.
    void PaintOn(QPainter& painter) const { PaintInto(painter, DestRect()); }
    // Draws the picture into a box of painter's coordinates, in the same way.
    void PaintInto(QPainter& painter, const QRect& box) const;
    // Draws the picture into a box of a zoomed view, smoothly: drawn at most half its size
    // on both sides (in device pixels), from the scaled copy, made from the reduced pixels
    // the picture offers; otherwise straight from the picture (which is what the copy would
    // hold), so that a box that changes its size at every step of a zoom makes no copy.
    // Leaves painter drawing pixmaps smoothly.
    void PaintZoomed(QPainter& painter, const QRect& box) const;
    // The size in device pixels the picture is drawn at, at the board's device pixel ratio:
    // the size of the box the board's view draws it into (TPanel::PictureRect) where the
    // board draws into such boxes, else DestRect's size (at 100 %, and magnified past
    // TPanel::kSmoothUpTo, where the item is drawn at its own scale).
    QSize DrawnSize() const;
    // Whether drawing the picture, on its board as it is shown there, goes through a scaled
    // copy of DrawnSize (the copy is made on that draw).
    bool DrawsScaledCopy() const;
    // Whether the picture is drawn from a scaled copy made for its drawn size already.
    bool ScaledCopyCurrent() const;
    // The bytes of that scaled copy, 0 without one.
    qint64 ScaledCopyBytes() const { return scaled_.Bytes(); }

    // Stored properties read from a board file that the control has no use for (Tag,
    // Hint, Margins.Left, ...), by property path, so that a save writes them back.
    QVariantMap StoredProperties;

    ControlEvents Events;
    TMouseEvent& OnMouseDown = Events.OnMouseDown;
    TMouseMoveEvent& OnMouseMove = Events.OnMouseMove;
    TMouseEvent& OnMouseUp = Events.OnMouseUp;

    // The rectangle the picture is drawn into, in the control's own coordinates.
    QRect DestRect() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The device pixel ratio of the board the item is shown on.
    qreal DevicePixelRatio() const;
    void PictureChanged();
    TPanel* Board() const;
    bool OnBoard() const;
    void ShowOnParent();
    // moved: the position changed even where Qt's clamped geometry stays the same.
    void SetBounds(const QRect& bounds, bool moved = false);
    void ReportGeometry(const QRect& old);
    // Repaints the control's place: on a board the board repaints it.
    void Repaint();
    void PassTransparency();

    TPicture picture_;
    bool transparent_ = false;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
    bool proportional_ = false;
    bool visible_ = true;
    int left_ = 0;
    int top_ = 0;
    mutable ScaledPicture scaled_;
};
