#pragma once
// The open-picture dialog: made once and reused, so it keeps the chosen file and filter.
#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

class TOpenPictureDialog {
public:
    explicit TOpenPictureDialog(QWidget* owner);
    ~TOpenPictureDialog();

    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter);
    QString InitialDir() const { return initialDir_; }
    // Drops one trailing "/" unless the directory is the root.
    void SetInitialDir(const QString& dir);
    QString FileName() const { return fileName_; }

    // Shows the dialog modally; true when the user confirmed a file.
    bool Execute();

    QFileDialog* Dialog() const { return dialog_; }

private:
    QFileDialog* dialog_;
    QString filter_;
    QString initialDir_;
    QString fileName_;
};
