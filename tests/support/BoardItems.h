#pragma once
// The picture items of a main window: as its list holds them, and as its board holds them
// (back to front, which is the drawing order).
#include <QList>

class TForm1;
class TImage;

QList<TImage*> ListItems(const TForm1& form);
QList<TImage*> ItemsOnBoard(const TForm1& form);
