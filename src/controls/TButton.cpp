/*
 * Forwards Qt's clicked signal to OnClick, which is looked up at each click and may be empty.
 */
#include "controls/TButton.h"

TButton::TButton(const QString& caption, QWidget* owner) : QPushButton(caption, owner) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) {
            OnClick(this);
        }
    });
}
