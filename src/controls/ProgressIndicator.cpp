/*
 * Paints a label at the bottom centre of the window synchronously, so it appears even while the
 * work keeps the event loop from running. One clock, started at construction, times both the
 * initial delay and the gap between repaints.
 */
#include "controls/ProgressIndicator.h"
#include <QLabel>
#include <QWidget>

ProgressIndicator::ProgressIndicator(QWidget* window) : window_(window) {
    clock_.start();
}

ProgressIndicator::~ProgressIndicator() {
    // Null when the window went first and took its child label along; the delete then does
    // nothing.
    delete label_.data();
}

void ProgressIndicator::Update(const QString& text) {
    if (window_.isNull() || clock_.elapsed() <= kDelayMs || clock_.elapsed() < nextUpdateMs_) {
        return;
    }
    if (label_.isNull()) {
        label_ = new QLabel(window_);
        label_->setObjectName(QStringLiteral("progressIndicator"));
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_->setStyleSheet(QStringLiteral(
            "QLabel { background: rgba(40, 40, 40, 210); color: white; padding: 3px 8px;"
            " border-radius: 4px; }"));
    }
    label_->setText(text);
    label_->adjustSize();
    const QSize size = label_->size();
    label_->move((window_->width() - size.width()) / 2, window_->height() - size.height() - 12);
    label_->raise();
    label_->show();
    // The window under a translucent note repaints with it: a board of many items may take
    // far longer than the work between two notes.
    const qint64 start = clock_.elapsed();
    label_->repaint();
    const qint64 end = clock_.elapsed();
    // With start 500 and end 520 the next text is taken from 520 + 20 * 9 = 700 on, so painting
    // gets 20 ms of those 200.
    nextUpdateMs_ = end + (end - start) * (kRepaintShare - 1);
}

bool ProgressIndicator::Shown() const {
    return !label_.isNull() && label_->isVisible();
}

QString ProgressIndicator::Text() const {
    return label_.isNull() ? QString() : label_->text();
}
