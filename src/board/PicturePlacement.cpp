// Placing a new picture item, or replacing the picture of the item double-clicked.
#include "shell/TForm1.h"

void TForm1::MenuCreateNewClick(QObject*) {}
