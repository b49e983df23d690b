#pragma once
// The open-picture dialog: Qt's own file dialog with a picture preview beside the file list.
// Made once, when it is first shown or asked for, and reused, so it keeps the confirmed file
// name, directory and filter entry. Until then it holds the settings alone: a window that
// owns one starts without building Qt's file dialog.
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

    // Qt's dialog and the preview, made on the first call.
    QFileDialog* Dialog() const;
    PicturePreview* Preview() const;

private:
    static void CloseLeftoverPopups();
    void Make() const;
    void AddPreview() const;
    void ApplyFilter() const;
    void ShowShownTexts() const;
    void OfferFileName();
    int SelectedEntry() const;
    // The dialog's file type box and file name box, found by Qt's names for them.
    QComboBox* TypeCombo() const;
    QLineEdit* FileNameEdit() const;

    QPointer<QWidget> owner_;
    // Goes with its owner window, or with this object when that comes first. Made on
    // demand, also from the const accessors: what the dialog shows follows the settings.
    mutable QPointer<QFileDialog> dialog_;
    mutable PicturePreview* preview_ = nullptr;
    QString filter_;
    QStringList shownTexts_;
    QStringList qtFilters_;
    int filterIndex_ = 1;
    QString initialDir_;
    QString fileName_;
};
