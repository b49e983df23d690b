/*
 * Polls for a modal widget from a timer, because a dialog's own event loop blocks the code that
 * opened it. The watcher is therefore armed before the dialog opens, and it acts at most once.
 */
#include "support/ModalWatcher.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

void ModalWatcher::WhenModal(std::function<void(QWidget*)> act, int timeoutMs) {
    auto* timer = new QTimer(qApp);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, clock, timeoutMs] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before act runs, since act may spin an event loop in which the timer would
            // fire again.
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (clock.elapsed() > timeoutMs) {
            // Giving up is silent: act is never called.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

void ModalWatcher::AcceptNextMessageBox(QString* title, QString* text, int timeoutMs) {
    WhenModal(
        [title, text](QWidget* modal) {
            // Both pointers may be null; otherwise they must stay valid until the watcher has
            // acted or timed out.
            if (title != nullptr) {
                *title = modal->windowTitle();
            }
            if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && text != nullptr) {
                *text = box->text();
            }
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->accept();
            }
        },
        timeoutMs);
}
