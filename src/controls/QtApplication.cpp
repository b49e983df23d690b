/*
 * Wraps event delivery so that an exception from a handler goes to the global Application, when
 * there is one, and the event counts as handled.
 */
#include "controls/QtApplication.h"
#include "controls/TApplication.h"

QtApplication::QtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QtApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (Application != nullptr) {
            Application->HandleException(std::current_exception());
        }
        return true;
    }
}
