/*
 * Catches exceptions at event dispatch, before they unwind into Qt's event loop, and reports the
 * event as handled after passing them to Application.
 */
#include "platform/TQtApplication.h"
#include "platform/TApplication.h"

TQtApplication::TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQtApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (Application != nullptr) {
            Application->HandleException(std::current_exception());
        }
        return true;
    }
}
