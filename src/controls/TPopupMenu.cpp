/*
 * Runs OnPopup before the blocking exec, so the handler can still adjust the entries. Added items
 * keep their owner.
 */
#include "controls/TPopupMenu.h"
#include "controls/TMenuItem.h"

TPopupMenu::TPopupMenu(QWidget* owner) : QMenu(owner) {}

void TPopupMenu::Add(TMenuItem* item) {
    addAction(item);
}

void TPopupMenu::Popup(const QPoint& globalPos) {
    if (OnPopup) {
        OnPopup(this);
    }
    exec(globalPos);
}
