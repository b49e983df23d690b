#pragma once
// The open-picture dialog: Qt's own file dialog with a picture preview beside the file list.
// Made once and reused, so it keeps the confirmed file name, directory and filter entry.
#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QWidget;
class PicturePreview;

class TOpenPictureDialog {
public:
    explicit TOpenPictureDialog(QWidget* owner);
    ~TOpenPictureDialog();
    TOpenPictureDialog(const TOpenPictureDialog&) = delete;
    TOpenPictureDialog& operator=(const TOpenPictureDialog&) = delete;

    // The filter: "shown text|patterns|shown text|patterns|...", patterns separated by ";".
    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter);
    // The shown texts of the filter entries, in order, exactly as the filter has them.
    const QStringList& FilterTexts() const { return shownTexts_; }
    // The selected entry, counted from 1; the first until a choice is confirmed.
    int FilterIndex() const { return filterIndex_; }

    QString InitialDir() const { return initialDir_; }
    // Drops one trailing "/" unless the directory is the root.
    void SetInitialDir(const QString& dir);
    // The full path of the last confirmed file.
    QString FileName() const { return fileName_; }

    // Shows the dialog modally over its owner; true when the user confirmed a file. Only a
    // confirmed choice changes FileName and FilterIndex.
    bool Execute();

    QFileDialog* Dialog() const { return dialog_; }
    PicturePreview* Preview() const { return preview_; }

private:
    static void CloseLeftoverPopups();
    void AddPreview();
    void ShowShownTexts();
    void OfferFileName();
    int SelectedEntry() const;
    // The dialog's file type box and file name box, found by Qt's names for them.
    QComboBox* TypeCombo() const;
    QLineEdit* FileNameEdit() const;

    // Goes with its owner window, or with this object when that comes first.
    QPointer<QFileDialog> dialog_;
    PicturePreview* preview_ = nullptr;
    QString filter_;
    QStringList shownTexts_;
    int filterIndex_ = 1;
    QString initialDir_;
    QString fileName_;
};
