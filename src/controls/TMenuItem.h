#pragma once
// One entry of a menu. The caption "-" makes a separator line.
#include "controls/MouseTypes.h"
#include <QAction>

class TMenuItem : public QAction {
    Q_OBJECT
public:
    TMenuItem(const QString& caption, QObject* owner);

    QString Caption() const { return caption_; }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool value) { setVisible(value); }
    // Independent of Visible, which Qt's own enabled state is not.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) {
        enabled_ = value;
        setEnabled(value);
    }

    // Runs OnClick as a menu choice would.
    void Click();

    TNotifyEvent OnClick;

private:
    QString caption_;
    bool enabled_ = true;
};
