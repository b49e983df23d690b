#pragma once
// One entry of a menu. The caption "-" makes a separator line.
#include "platform/MouseTypes.h"
#include <QAction>

class TMenuItem : public QAction {
    Q_OBJECT
public:
    TMenuItem(const QString& caption, QObject* owner);

    QString Caption() const { return caption_; }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool value) { setVisible(value); }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool value) { setEnabled(value); }

    // Runs OnClick as a menu choice would.
    void Click();

    TNotifyEvent OnClick;

private:
    QString caption_;
};
