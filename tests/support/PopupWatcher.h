#pragma once
// Acts on the next popup menu as soon as it is shown, from a timer, as a user would.
#include <functional>

class QAction;
class QMenu;

class PopupWatcher {
public:
    // Calls act with the shown popup menu (polled every 10 ms, for at most timeoutMs: wide,
    // as the poll ends once the menu shows).
    static void WhenPopup(std::function<void(QMenu*)> act, int timeoutMs = 60000);
    // Stops every watcher still waiting, so none outlives the test that armed it.
    static void CancelAll();
    // Clicks an entry of a shown menu with the left button.
    static void Choose(QMenu* menu, QAction* entry);
    // Closes a shown menu with the Escape key, choosing nothing.
    static void Dismiss(QMenu* menu);
};
