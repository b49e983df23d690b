#pragma once
// The Qt application object, with one place that catches every failure raised inside an
// event handler and hands it to the application's failure report.
#include <QApplication>

class QtApplication : public QApplication {
    Q_OBJECT
public:
    QtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
