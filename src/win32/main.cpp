/*
 * Sets the application up before building its form; Run's result becomes the exit code.
 */
#include "win32/win_form1.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show)
{
    InitializeApplication();
    Form1Win form;
    form.Show(show);
    return form.Run();
}
