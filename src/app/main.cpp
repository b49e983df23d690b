/*
 * Sets up the process, then the application and its form, and returns Run's result.
 */
#include "app/FirstPaintProbe.h"
#include "app/StartUp.h"
#include "controls/TApplication.h"
#include "form/TForm1.h"

int main(int argc, char* argv[]) {
    PrepareProcess();
    TApplication app(argc, argv);
    FirstPaintProbe::InstallIfAsked();
    PrepareApplication();
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(Form1);
    const int code = Application->Run();
    // The form goes first, while app still exists.
    delete Form1;
    Form1 = nullptr;
    return code;
}
