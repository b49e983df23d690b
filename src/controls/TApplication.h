#pragma once
// The application object: start-up steps, the message loop, message pumping, and the
// default failure report.
#include "controls/MouseTypes.h"
#include <QString>
#include <exception>
#include <memory>

class QApplication;
class QWidget;

class TApplication {
public:
    // Makes the Qt application object, or uses the one that already exists.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}
    bool MainFormOnTaskBar = false;

    // Allocates the form, stores it in ref before the form is built, builds it, and makes
    // the first form created the main form.
    template <typename T> void CreateForm(T*& ref) {
        ref = nullptr;
        auto* form = new T(ref);
        if (mainForm_ == nullptr) {
            SetMainForm(form);
        }
    }

    // Shows the main form and dispatches events until it is closed; returns the exit code.
    int Run();
    // Handles every event that is waiting and returns.
    void ProcessMessages();
    // The same, first waiting for an event when none is waiting (or for a wake-up of the
    // event loop).
    void HandleMessage();

    QString Title() const { return title_; }
    QWidget* MainForm() const { return mainForm_; }

    // The failure report: cancels a pointer grab in progress, ignores EAbort, otherwise
    // shows the message in a modal error box with the title as caption.
    void HandleException(std::exception_ptr failure);
    void ShowException(const QString& message);

    // Called before a failure is reported, for whoever holds pointer state to reset it.
    TNotifyEvent OnCancelMode;

    // The default title: the executable's file name up to its first ".", the first
    // character kept and the rest in lower case.
    static QString DefaultTitle(const QString& executablePath);
    // The text shown for a message: "." appended when the message is not empty and its
    // last character's code is above that of ".".
    static QString ReportText(const QString& message);

private:
    void SetMainForm(QWidget* form);

    std::unique_ptr<QApplication> ownApp_;
    QWidget* mainForm_ = nullptr;
    QString title_;
    bool reporting_ = false;
};

extern TApplication* Application;
