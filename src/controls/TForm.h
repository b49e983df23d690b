#pragma once
// A top-level window with a client area of a given size, centred on the primary screen
// when first shown, with a close button and no minimize or maximize button.
#include "controls/MouseTypes.h"
#include <QWidget>

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientSize(int w, int h) { resize(w, h); }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // Runs OnCreate; a failure is reported and the window is still made.
    void DoCreate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    // Where the window's outer rectangle goes when it is first shown: centred on the
    // screen, halves truncated toward zero, never left of or above the desktop's corner.
    static QPoint CentredPosition(const QRect& screen, const QSize& frame);

protected:
    // Runs OnDestroy; derived classes call it first thing in their destructor.
    void DoDestroy();
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
    bool destroyed_ = false;
};
