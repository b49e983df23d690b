#pragma once
// Routes the pointer events of the board and its picture items as the board's handlers
// expect them:
// - only a left press grabs the pointer, for the control under it, until the left release;
//   otherwise moves and releases go to the control under the pointer (Qt grabs for every
//   button);
// - while the pointer is confined without the system's help, events outside the confining
//   rectangle are brought back inside it;
// - when the program loses the pointer in the middle of a left grab (a popup or a modal
//   window appears, the window is hidden or deactivated, or the left release went
//   elsewhere), the application's cancel-mode event tells whoever holds pointer state.
#include <QObject>
#include <QPointer>

class QMouseEvent;
class QWidget;

class PointerDelivery : public QObject {
    Q_OBJECT
public:
    // Installs the one filter on the application; later calls do nothing.
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PointerDelivery(QObject* parent);

    bool FilterMouse(QWidget* receiver, QMouseEvent& event);
    void WatchPointerLoss(QObject* watched, const QEvent& event);
    void PointerLost();
    void Redispatch(QWidget* target, const QMouseEvent& event, const QPointF& screenPos);

    static PointerDelivery* instance_;

    bool leftHeld_ = false;
    QPointer<QWidget> leftGrabber_;
};
