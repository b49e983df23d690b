#pragma once
// A small non-modal note over a window telling how far a long piece of work has come. It
// stays hidden during the first moments, so short work shows nothing, and goes with the
// object.
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

class ProgressIndicator {
public:
    static constexpr int kDelayMs = 300;

    explicit ProgressIndicator(QWidget* window);
    ~ProgressIndicator();
    ProgressIndicator(const ProgressIndicator&) = delete;
    ProgressIndicator& operator=(const ProgressIndicator&) = delete;

    // Sets the text; the note shows once the work has run for longer than kDelayMs.
    void Update(const QString& text);
    bool Shown() const;
    QString Text() const;

private:
    QPointer<QWidget> window_;
    QPointer<QLabel> label_;
    QElapsedTimer clock_;
};
