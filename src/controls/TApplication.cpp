/*
 * Wraps the Qt application object and its event loop, and turns failures into an error box. The
 * constructor publishes the object through the global Application, which the close filter in Run
 * reads; without a main form Run returns 0 at once. HandleException ends a mouse grab and calls
 * OnCancelMode before it looks at the failure's type, then passes the text to ShowException.
 */
#include "controls/TApplication.h"
#include "base/Exception.h"
#include "controls/QtApplication.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) {
    // Qt permits one application object per process. It keeps references to argc and argv, so both
    // must outlive it.
    if (QCoreApplication::instance() == nullptr) {
        ownApp_ = std::make_unique<QtApplication>(argc, argv);
    }
    // The main window's own close ends the loop; the quit-on-last-window rule would also
    // end it when a dialog is the last window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    title_ = DefaultTitle(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
    Application = this;
}

TApplication::~TApplication() {
    // A later instance may have taken over the global, which is cleared only while it still points
    // here.
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::SetMainForm(QWidget* form) {
    mainForm_ = form;
    form->setAttribute(Qt::WA_QuitOnClose, false);
}

int TApplication::Run() {
    if (mainForm_ == nullptr) {
        return 0;
    }
    mainForm_->show();
    // Closing the main window ends the loop at once, with no question asked.
    struct CloseWatcher : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Close && watched == Application->MainForm()) {
                QCoreApplication::quit();
            }
            return false;
        }
    } watcher;
    mainForm_->installEventFilter(&watcher);
    const int code = QCoreApplication::exec();
    mainForm_->removeEventFilter(&watcher);
    return code;
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleMessage() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

QString TApplication::DefaultTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    // "/opt/VIEWER.1.bin" gives "VIEWER" here and "Viewer" below; a name that starts with a dot
    // gives an empty title.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.size() > 1) {
        name = name.left(1) + name.mid(1).toLower();
    }
    return name;
}

QString TApplication::ReportText(const QString& message) {
    if (message.isEmpty()) {
        return message;
    }
    // Two UTF-16 units are taken because the last character may be a surrogate pair. "Failed"
    // gains a "."; "Failed!" does not, as "!" is 0x21 and "." is 0x2E.
    const QList<uint> codes = message.right(2).toUcs4();
    if (!codes.isEmpty() && codes.last() > uint('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

void TApplication::HandleException(std::exception_ptr failure) {
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    if (OnCancelMode) {
        OnCancelMode(nullptr);
    }
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort&) {
        // The grab is released and OnCancelMode has run by now, so an abort still resets pointer
        // state but shows no box.
        return;
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("不明なエラーです");
    }
    ShowException(message);
}

void TApplication::ShowException(const QString& message) {
    QMessageBox box(QMessageBox::Critical, title_, ReportText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
