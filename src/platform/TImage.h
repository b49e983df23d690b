#pragma once
// A picture control: shows a TPicture, optionally sizes itself to it, and reports pointer
// events through its three event slots. Hit anywhere inside its rectangle.
#include "platform/TControlEvents.h"
#include "platform/TPicture.h"
#include <QVariantMap>
#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
public:
    // A new control has no parent (so is not shown), an empty picture and a size of 105 x 105.
    explicit TImage(QWidget* owner = nullptr);
    ~TImage() override;

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);

    // Puts the control on a parent as its front-most child; the same parent changes nothing.
    void SetParent(QWidget* parent);
    void BringToFront() { raise(); }
    void SendToBack() { lower(); }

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

    // Stored properties read from a board file that the control has no use for (Tag,
    // Hint, Margins.Left, ...), by property path, so that a save writes them back.
    QVariantMap StoredProperties;

    TControlEvents Events;
    TMouseEvent& OnMouseDown = Events.OnMouseDown;
    TMouseMoveEvent& OnMouseMove = Events.OnMouseMove;
    TMouseEvent& OnMouseUp = Events.OnMouseUp;

    // The rectangle the picture is drawn into, in the control's own coordinates.
    QRect DestRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PictureChanged();
    void PassTransparency();

    TPicture picture_;
    bool transparent_ = false;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
    bool proportional_ = false;
    bool visible_ = true;
};
