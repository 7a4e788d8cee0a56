// Shows the real window with its settings file at PATH and tries twice to close it,
// printing what happens, so that a test can run it as an unprivileged user: as root every
// file is writable and access errors never show.
//   settings_probe PATH
// prints "box <text>" for each message as it is shown, "shown <top> <left> <position>"
// once the window is up, and "open" or "closed" after each attempt to close it.
#include "printing_sink.h"
#include "qt/form1.h"
#include "form/settings_file.h"
#include "ui_form1.h"

#include <cstdio>

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_probe PATH\n");
        return 2;
    }
    InitializeApplication();
    PrintingSink sink;
    UseSettingsFilePath(argv[1]);
    {
        Form1Window form;
        form.show();
        std::printf("shown %d %d %d\n", form.y(), form.x(), form.ui->TrackBar1->Position());
        for (int attempt = 0; attempt < 2 && form.isVisible(); ++attempt)
            std::printf(form.close() ? "closed\n" : "open\n");
    }
    return 0;
}
