#pragma once
// Answers the next modal dialog or message box from a timer, as a user would, and keeps
// what it showed.
#include <QString>
#include <functional>

class QWidget;

class ModalWatcher {
public:
    // Calls act with the active modal widget as soon as one appears (polled every 10 ms,
    // for at most timeoutMs: wide, as the poll ends once the widget shows).
    static void WhenModal(std::function<void(QWidget*)> act, int timeoutMs = 60000);
    // Closes the next message box with OK and stores its title and text.
    static void AcceptNextMessageBox(QString* title, QString* text, int timeoutMs = 60000);
};
