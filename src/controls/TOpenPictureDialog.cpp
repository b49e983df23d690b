#include "controls/TOpenPictureDialog.h"
#include "controls/PicturePreview.h"
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>

namespace {

// Qt reads the patterns of a name filter from the parentheses at its end, separated by
// blanks; semicolons would make one pattern that matches nothing.
QString QtNameFilter(const QString& shownText, const QString& patterns) {
    QString name = shownText;
    const qsizetype open = name.lastIndexOf(QLatin1Char('('));
    if (open >= 0 && name.endsWith(QLatin1Char(')'))) {
        name.truncate(open);
    }
    QString blankSeparated = patterns;
    blankSeparated.replace(QLatin1Char(';'), QLatin1Char(' '));
    return name.trimmed() + QStringLiteral(" (") + blankSeparated.simplified() + QLatin1Char(')');
}

} // namespace

TOpenPictureDialog::TOpenPictureDialog(QWidget* owner) : owner_(owner) {}

TOpenPictureDialog::~TOpenPictureDialog() {
    delete dialog_.data();
}

// Qt's file dialog asks the platform for its own dialog and reads the file system and its
// settings as it is made: work a window that has not opened the dialog yet does without.
void TOpenPictureDialog::Make() const {
    if (dialog_ != nullptr) {
        return;
    }
    dialog_ = new QFileDialog(owner_);
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    // Like the platform's default open dialog, a name that does not exist is handed on:
    // opening it then fails where the picture is loaded.
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    AddPreview();
    ApplyFilter();
}

QFileDialog* TOpenPictureDialog::Dialog() const {
    Make();
    return dialog_;
}

PicturePreview* TOpenPictureDialog::Preview() const {
    Make();
    return preview_;
}

void TOpenPictureDialog::AddPreview() const {
    preview_ = new PicturePreview(dialog_);
    preview_->setObjectName(QStringLiteral("picturePreview"));
    // The dialog lays itself out on a grid whose second row holds the file list; the
    // preview takes a new column to its right.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog_->layout())) {
        grid->addWidget(preview_, 1, grid->columnCount());
    }
    QObject::connect(dialog_, &QFileDialog::currentChanged, preview_, &PicturePreview::ShowFile);
}

void TOpenPictureDialog::SetFilter(const QString& filter) {
    filter_ = filter;
    shownTexts_.clear();
    qtFilters_.clear();
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        shownTexts_ << parts[i];
        qtFilters_ << QtNameFilter(parts[i], parts[i + 1]);
    }
    if (dialog_ != nullptr) {
        ApplyFilter();
    }
    filterIndex_ = 1;
}

void TOpenPictureDialog::ApplyFilter() const {
    dialog_->setNameFilters(qtFilters_);
    ShowShownTexts();
}

// The type box shows the filter's own texts; Qt matches with the blank-separated ones, which
// it looks up by position, so only the texts on display change.
void TOpenPictureDialog::ShowShownTexts() const {
    QComboBox* combo = TypeCombo();
    if (combo == nullptr || combo->count() != shownTexts_.size()) {
        return;
    }
    for (int i = 0; i < combo->count(); ++i) {
        combo->setItemText(i, shownTexts_[i]);
    }
}

QComboBox* TOpenPictureDialog::TypeCombo() const {
    return dialog_->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

void TOpenPictureDialog::SetInitialDir(const QString& dir) {
    initialDir_ = dir;
    if (initialDir_.size() > 1 && initialDir_.endsWith(QLatin1Char('/'))) {
        initialDir_.chop(1);
    }
}

// The entry that the type box shows, counted from 1.
int TOpenPictureDialog::SelectedEntry() const {
    if (dialog_ == nullptr) {
        return filterIndex_;
    }
    if (const QComboBox* combo = TypeCombo(); combo != nullptr && combo->currentIndex() >= 0) {
        return combo->currentIndex() + 1;
    }
    const qsizetype index = shownTexts_.indexOf(dialog_->selectedNameFilter());
    return index >= 0 ? int(index) + 1 : filterIndex_;
}

QLineEdit* TOpenPictureDialog::FileNameEdit() const {
    return dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Offers the last confirmed file name, and nothing before the first; text typed into a
// cancelled dialog is not kept.
void TOpenPictureDialog::OfferFileName() {
    if (QLineEdit* edit = FileNameEdit()) {
        edit->setText(fileName_);
    } else if (!fileName_.isEmpty()) {
        dialog_->selectFile(fileName_);
    }
}

// The file name's completion list can outlive the dialog when a typed name is confirmed
// with Return; left open, it would swallow the next click on the main window.
void TOpenPictureDialog::CloseLeftoverPopups() {
    for (int i = 0; i < 8; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) {
            return;
        }
        popup->close();
    }
}

bool TOpenPictureDialog::Execute() {
    Make();
    if (!initialDir_.isEmpty()) {
        dialog_->setDirectory(initialDir_);
    }
    // An index outside the entries falls back to the first, as a fresh dialog has it.
    const int entry = filterIndex_ >= 1 && filterIndex_ <= shownTexts_.size() ? filterIndex_ : 1;
    if (!shownTexts_.isEmpty()) {
        dialog_->selectNameFilter(shownTexts_[entry - 1]);
    }
    OfferFileName();
    preview_->ShowFile(fileName_);
    const int result = dialog_->exec();
    CloseLeftoverPopups();
    if (result != QDialog::Accepted) {
        return false;
    }
    const QStringList files = dialog_->selectedFiles();
    if (files.isEmpty()) {
        return false;
    }
    fileName_ = files.constFirst();
    filterIndex_ = SelectedEntry();
    return true;
}
