/*
 * Gives a top-level window its create and destroy callbacks and its first position. Exceptions
 * from either callback go to the global Application, which must exist by then. Placement happens
 * in the first showEvent, with one later correction.
 */
#include "controls/TForm.h"
#include "controls/TApplication.h"
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

TForm::~TForm() {
    DoDestroy();
}

void TForm::DoCreate() {
    if (!OnCreate) {
        return;
    }
    try {
        OnCreate(this);
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
}

void TForm::DoDestroy() {
    if (destroyed_) {
        return;
    }
    // Set before the callback runs, so the base destructor's call does nothing after a derived
    // destructor has made its own.
    destroyed_ = true;
    if (!OnDestroy) {
        return;
    }
    try {
        OnDestroy(this);
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
}

// An 800 x 600 frame on a 1920 x 1080 screen at 0, 0 goes to 560, 240. A frame 2000 wide would
// start at -40, so it is held at 0.
QPoint TForm::CentredPosition(const QRect& screen, const QSize& frame) {
    const int left = screen.left() + (screen.width() - frame.width()) / 2;
    const int top = screen.top() + (screen.height() - frame.height()) / 2;
    return {qMax(left, screen.left()), qMax(top, screen.top())};
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows leave the window where the user put it.
    if (placed_) {
        return;
    }
    placed_ = true;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // The frame is known only once the window manager has framed the window; place by the
    // client size first and correct by the frame when it arrives.
    const QSize frameExtra = frameGeometry().size() - size();
    move(CentredPosition(screen->geometry(), size() + frameExtra));
    // Passing this as the context drops the timer if the form is destroyed before it fires.
    QTimer::singleShot(50, this, [this, screen] {
        const QPoint target = CentredPosition(screen->geometry(), frameGeometry().size());
        if (frameGeometry().topLeft() != target) {
            move(target);
        }
    });
}
