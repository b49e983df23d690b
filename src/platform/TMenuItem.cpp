/*
 * Sends both QAction's triggered signal and direct Click calls to OnClick, which may be unset.
 */
#include "platform/TMenuItem.h"

TMenuItem::TMenuItem(const QString& caption, QObject* owner) : QAction(caption, owner) {
    setSeparator(caption == QLatin1String("-"));
    connect(this, &QAction::triggered, this, [this] { Click(); });
}

void TMenuItem::Click() {
    if (OnClick) {
        OnClick(this);
    }
}
