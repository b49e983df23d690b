#pragma once
// A start-up probe for the start-up benchmark: when the environment variable
// PICBOARD_FIRST_PAINT_PROBE is set, writes "painted" and a line end to standard output
// once the first paint of a window has been handed to the window system, then ends the
// event loop. Without the variable it installs nothing. Needs only Qt Widgets, so that a
// bare Qt program built for comparison uses the very same probe.
#include <QObject>

class FirstPaintProbe : public QObject {
public:
    // Installs the probe on the application when the variable asks for it.
    static void InstallIfAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    bool seen_ = false;
};
