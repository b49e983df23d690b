#pragma once
// An opaque widget lying exactly over a panel, just above it, that draws the panel and its
// picture items. Qt visits every child of a widget it repaints; drawing here keeps a
// repaint from walking the panel's many items. Pointer events pass through to the panel.
#include <QWidget>

class TPanel;

class PanelSurface : public QWidget {
    Q_OBJECT
public:
    explicit PanelSurface(TPanel& panel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPanel& panel_;
};
