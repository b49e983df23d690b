#pragma once
// A small non-modal note over a window telling how far a long piece of work has come. It
// stays hidden during the first moments, so short work shows nothing, and goes with the
// object.
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

class TProgressIndicator {
public:
    static constexpr int DelayMs = 300;

    explicit TProgressIndicator(QWidget* window);
    ~TProgressIndicator();
    TProgressIndicator(const TProgressIndicator&) = delete;
    TProgressIndicator& operator=(const TProgressIndicator&) = delete;

    // Sets the text; the note shows once the work has run for longer than DelayMs.
    void Update(const QString& text);
    bool Shown() const;
    QString Text() const;

private:
    QPointer<QWidget> window_;
    QPointer<QLabel> label_;
    QElapsedTimer clock_;
};
