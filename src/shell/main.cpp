/*
 * Runs start-up in its required order and deletes the main form while the application object still
 * exists.
 */
#include "platform/TApplication.h"
#include "shell/StartUp.h"
#include "shell/TForm1.h"

int main(int argc, char* argv[]) {
    PrepareProcess();
    TApplication app(argc, argv);
    PrepareApplication();
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(Form1);
    const int code = Application->Run();
    delete Form1;
    Form1 = nullptr;
    return code;
}
