// The board's context menu and its arrangement commands.
#include "platform/TImage.h"
#include "shell/TForm1.h"

void TForm1::PopupMenu1Popup(QObject*) {}
void TForm1::MenuDeleteClick(QObject*) {}
void TForm1::MenuDeleteAllClick(QObject*) {}
void TForm1::MenuMoveTopClick(QObject*) {}
void TForm1::MenuMoveLastClick(QObject*) {}
