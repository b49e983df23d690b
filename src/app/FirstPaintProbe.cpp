#include "app/FirstPaintProbe.h"
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

void FirstPaintProbe::InstallIfAsked() {
    if (qEnvironmentVariableIsEmpty("PICBOARD_FIRST_PAINT_PROBE") || qApp == nullptr) {
        return;
    }
    qApp->installEventFilter(new FirstPaintProbe(qApp));
}

// A window's paint, and its children's, happen in one pass that ends with the flush to the
// window system; a zero timer fires after that pass.
bool FirstPaintProbe::eventFilter(QObject* watched, QEvent* event) {
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        seen_ = true;
        QTimer::singleShot(0, this, [] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    return QObject::eventFilter(watched, event);
}
