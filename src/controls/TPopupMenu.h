#pragma once
// A context menu: runs OnPopup each time before it shows, then shows its entries.
#include "controls/MouseTypes.h"
#include <QMenu>

class TMenuItem;

class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(QWidget* owner = nullptr);

    void Add(TMenuItem* item);
    // Runs OnPopup and shows the menu at a screen point; returns when it closes.
    void Popup(const QPoint& globalPos);

    TNotifyEvent OnPopup;
};
