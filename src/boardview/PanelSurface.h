#pragma once
// An opaque widget lying exactly over a panel, just above it, that draws the panel and its
// picture items. Qt visits every child of a widget it repaints; drawing here keeps a
// repaint from walking the panel's many items. For the same reason Qt finds this widget,
// not the panel, under the pointer (its search for the widget under a point walks every
// child of the panel): the pointer router sends mouse events on to the panel or its items,
// and the surface hands the wheel and the menu key to the panel and drags and drops to the
// panel's drop slots. Both have the same coordinates.
#include <QWidget>

class TPanel;

class PanelSurface : public QWidget {
    Q_OBJECT
public:
    explicit PanelSurface(TPanel& panel);

    TPanel& Panel() const { return panel_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TPanel& panel_;
};
