/*
 * Polls for a visible popup menu from a timer and hands it to a callback once, with helpers that
 * click or dismiss the menu. Waiting timers are children of the application under a shared object
 * name, which is how CancelAll finds them.
 */
#include "support/PopupWatcher.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>

void PopupWatcher::WhenPopup(std::function<void(QMenu*)> act, int timeoutMs) {
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("PopupWatcher"));
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, clock, timeoutMs] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu != nullptr && menu->isVisible()) {
            timer->stop();
            // Deletion is deferred because this lambda belongs to the timer's connection and is
            // still running.
            timer->deleteLater();
            act(menu);
        } else if (clock.elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

void PopupWatcher::CancelAll() {
    const QList<QTimer*> timers =
        qApp->findChildren<QTimer*>(QStringLiteral("PopupWatcher"), Qt::FindDirectChildrenOnly);
    for (QTimer* timer : timers) {
        // Deleted at once, so no later event loop is needed to get rid of them.
        timer->stop();
        delete timer;
    }
}

void PopupWatcher::Choose(QMenu* menu, QAction* entry) {
    // The menu must already be shown, as it has no window handle before that.
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                      menu->actionGeometry(entry).center());
}

void PopupWatcher::Dismiss(QMenu* menu) {
    QTest::keyClick(menu, Qt::Key_Escape);
}
