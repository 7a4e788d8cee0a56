// The start-up reference for bench_startup: the least a Qt Widgets program of the main
// window's fixed size costs, built with the same compiler, flags and Qt as the program.
//
//   bench_empty_window           an empty window: no text is ever laid out or drawn
//   bench_empty_window --text    the same with one label, so that the font machinery
//                                (font configuration, font database, shaping) is paid too

#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty window"));
    window.setFixedSize(301, 160);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        // In a layout, the label measures its text before the window is mapped, as the
        // program's fields do when they are built.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Hex"), &window));
    }
    window.show();
    return QApplication::exec();
}
