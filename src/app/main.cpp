/*
 * Sets the platform preference before QApplication loads its plugin, then runs the window.
 */
#include "app/display_server.h"
#include "app/form1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    PreferX11Platform();
    QApplication app(argc, argv);
    InitializeApplication();
    TForm1 form;
    form.show();
    return QApplication::exec();
}
