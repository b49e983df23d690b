#pragma once
#include "controls/MouseTypes.h"
#include <QPushButton>

// A push button that runs OnClick.
class TButton : public QPushButton {
    Q_OBJECT
public:
    TButton(const QString& caption, QWidget* owner);

    TNotifyEvent OnClick;
};
