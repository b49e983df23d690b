// The start-up benchmark's baseline: a bare Qt Widgets window with one button, built with the
// program's compiler flags and the program's own first-paint probe.
#include "app/FirstPaintProbe.h"
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaintProbe::InstallIfAsked();
    QWidget window;
    window.resize(314, 192);
    QPushButton button(QStringLiteral("Button"), &window);
    button.setGeometry(4, 2, 75, 23);
    window.show();
    return QApplication::exec();
}
