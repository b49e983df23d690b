#pragma once
// A small non-modal note over a window telling how far a long piece of work has come. It
// stays hidden during the first moments, so short work shows nothing, and goes with the
// object. The note is painted at once when its text is set, with whatever lies under it, and
// the next text is taken only after kRepaintShare times that repaint's time, so that
// however costly the window's repaint the note takes a small share of the work's time.
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

class ProgressIndicator {
public:
    static constexpr int kDelayMs = 300;
    static constexpr int kRepaintShare = 10;

    explicit ProgressIndicator(QWidget* window);
    ~ProgressIndicator();
    ProgressIndicator(const ProgressIndicator&) = delete;
    ProgressIndicator& operator=(const ProgressIndicator&) = delete;

    // Sets the text and repaints the note; the note shows once the work has run for longer
    // than kDelayMs. A text given before the last repaint's share has passed is dropped.
    void Update(const QString& text);
    bool Shown() const;
    QString Text() const;

private:
    QPointer<QWidget> window_;
    QPointer<QLabel> label_;
    QElapsedTimer clock_;
    qint64 nextUpdateMs_ = 0;
};
