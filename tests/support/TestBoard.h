#pragma once
// A shown main window for pointer and menu tests, with picture items made as the new-item
// command makes them, and points of the board in the window's coordinates.
#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <memory>

class QWindow;
class TForm1;
class TImage;

class TestBoard {
public:
    TestBoard();
    ~TestBoard();
    TestBoard(const TestBoard&) = delete;
    TestBoard& operator=(const TestBoard&) = delete;

    TForm1& Form() const { return *form_; }
    QWindow* Window() const;
    // Whether the window was shown and exposed.
    bool Exposed() const { return exposed_; }

    // A picture item at (left, top) of the board, taking the size of its one-colour
    // picture, appended to the list and put in front, with the board's handlers.
    TImage* AddItem(const QString& name, int left, int top, int width, int height,
                    const QColor& color = Qt::blue);

    // A board point, or a point of an item's own, in the window's coordinates.
    QPoint AtBoard(int x, int y) const;
    QPoint AtItem(const TImage* item, int x, int y) const;
    // Moves the pointer to a window point, where the system reports it.
    void PointerTo(const QPoint& windowPoint) const;

    // Item names in list order and in the board's drawing order, back to front.
    QList<QString> ListOrder() const;
    QList<QString> DrawingOrder() const;

private:
    std::unique_ptr<TForm1> form_;
    bool exposed_ = false;
};
