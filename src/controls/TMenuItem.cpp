#include "controls/TMenuItem.h"

TMenuItem::TMenuItem(const QString& caption, QObject* owner)
    : QAction(caption, owner), caption_(caption) {
    // A separator line shows no text of its own.
    if (caption == QLatin1String("-")) {
        setText(QString());
        setSeparator(true);
    }
    connect(this, &QAction::triggered, this, [this] { Click(); });
}

void TMenuItem::Click() {
    if (OnClick) {
        OnClick(this);
    }
}
