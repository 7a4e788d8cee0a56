/*
 * Exits early when the command line yields an exit code, otherwise shows the window and runs the
 * event loop.
 */
#include "qt/command_line.h"
#include "qt/display_server.h"
#include "qt/form1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const auto exitCode = AnswerCommandLine(argc, argv))
        return *exitCode;
    PreferX11Platform();
    QApplication app(argc, argv);
    if (const auto exitCode = AnswerCommandLine(QCoreApplication::arguments()))
        return *exitCode;
    InitializeApplication();
    // Declared after app, so the window is destroyed before it.
    Form1Window form;
    form.show();
    return QApplication::exec();
}
