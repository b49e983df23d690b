#pragma once
// The preview pane of the open-picture dialog: the highlighted file read through the
// program's own picture classes, scaled down to fit, with its pixel size under it. A file
// that cannot be read shows the failure's message instead.
#include <QFrame>
#include <QImage>

class QLabel;

class PicturePreview : public QFrame {
    Q_OBJECT
public:
    explicit PicturePreview(QWidget* parent = nullptr);

    // Previews a file; anything that is not a file (a directory, nothing) clears the pane.
    void ShowFile(const QString& path);
    void Clear();

    // What the pane shows, for tests: the drawn picture (null when none) and the text under it.
    QImage ShownPicture() const;
    QString Caption() const;

    // The largest size a picture is drawn at; larger ones are scaled down to fit.
    static constexpr int kAreaSize = 160;

private:
    void ShowPicture(const QString& path);

    QLabel* picture_;
    QLabel* caption_;
};
