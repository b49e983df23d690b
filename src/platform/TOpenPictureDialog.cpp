/*
 * Wraps a single QFileDialog that picks one existing file, translating the filter string for Qt
 * and keeping the last confirmed name.
 */
#include "platform/TOpenPictureDialog.h"
#include <QFileDialog>
#include <QStringList>

TOpenPictureDialog::TOpenPictureDialog(QWidget* owner) : dialog_(new QFileDialog(owner)) {
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
}

TOpenPictureDialog::~TOpenPictureDialog() = default;

void TOpenPictureDialog::SetFilter(const QString& filter) {
    filter_ = filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList names;
    // Parts come in pairs of label and pattern; a last part without a partner is ignored. "JPEG
    // (*.jpg;*.jpeg)|*.jpg;*.jpeg" becomes "JPEG (*.jpg *.jpeg)", as Qt separates patterns by
    // spaces.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        names << parts[i].section(QLatin1Char('('), 0, 0) + QLatin1Char('(') +
                     pattern.replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    }
    dialog_->setNameFilters(names);
}

void TOpenPictureDialog::SetInitialDir(const QString& dir) {
    initialDir_ = dir;
    if (initialDir_.size() > 1 && initialDir_.endsWith(QLatin1Char('/'))) {
        initialDir_.chop(1);
    }
}

bool TOpenPictureDialog::Execute() {
    // With no initial directory set, the dialog stays in the one it last showed.
    if (!initialDir_.isEmpty()) {
        dialog_->setDirectory(initialDir_);
    }
    if (dialog_->exec() != QDialog::Accepted || dialog_->selectedFiles().isEmpty()) {
        // Cancelling leaves the earlier file name in place.
        return false;
    }
    fileName_ = dialog_->selectedFiles().constFirst();
    return true;
}
