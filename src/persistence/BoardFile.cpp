// Saving every picture item to the board file and loading the board back from it.
#include "shell/TForm1.h"

void TForm1::Button1Click(QObject*) {
    SaveImageData(FFilePath);
}
void TForm1::Button2Click(QObject*) {
    LoadImageData(FFilePath);
}
void TForm1::SaveImageData(const QString&) {}
void TForm1::LoadImageData(const QString&) {}
