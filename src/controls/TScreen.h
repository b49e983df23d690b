#pragma once
// The application-wide cursor: any shape but crDefault shows over every window of the program.
#include <QObject>

constexpr int crDefault = 0;
constexpr int crSizeAll = -22;
// Beyond the platform's shapes: the closed hand of a view being moved.
constexpr int kClosedHandCursor = 1;

class TScreen {
public:
    int Cursor() const { return cursor_; }
    void SetCursor(int cursor);

private:
    int cursor_ = crDefault;
};

extern TScreen* Screen;
