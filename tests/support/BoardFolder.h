#pragma once
// A temporary folder with a working folder "work" inside, made the working directory for
// the object's life, so that a window made meanwhile has FOLDER/ATest.dat as its board
// file. The previous working directory comes back, and the folder goes, on destruction.
#include <QString>
#include <QTemporaryDir>

class BoardFolder {
public:
    BoardFolder();
    ~BoardFolder();
    BoardFolder(const BoardFolder&) = delete;
    BoardFolder& operator=(const BoardFolder&) = delete;

    // Whether the working folder was made and entered.
    bool Entered() const { return entered_; }
    QString Path() const { return dir_.path(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    QString BoardFile() const { return FilePath(QStringLiteral("ATest.dat")); }

private:
    QTemporaryDir dir_;
    QString previous_;
    bool entered_ = false;
};
