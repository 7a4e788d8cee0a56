// The start-up references for bench_startup: what a Qt Widgets program of the main window's
// fixed size costs, built with the same compiler, flags and Qt as the program.
//
//   bench_empty_window           an empty window: no text is ever laid out or drawn
//   bench_empty_window --text    a window of the same kind as ours, in plain Qt: a tab
//                                control of six pages, a few line edits and labels, laid
//                                out before mapping, in the default font; so the font
//                                machinery (font configuration, font database, shaping) and
//                                the widgets' own start-up are paid too, and what is left is
//                                the program's own

#include <cstring>

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Titles as long as the program's, so that the tab bar shapes as much text.
void AddTabsAndText(QWidget& window)
{
    auto* tabs = new QTabWidget(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);

    auto* first = new QWidget;
    auto* rows = new QFormLayout(first);
    for (const char* label : {"Hex", "Dec", "Char"})
        rows->addRow(QString::fromLatin1(label), new QLineEdit(first));
    tabs->addTab(first, QStringLiteral("Convertor"));

    for (const char* title : {"String2Hex", "Hex2String"}) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addWidget(new QLineEdit(QStringLiteral("Enter string here!!!"), page));
        column->addWidget(new QLabel(QStringLiteral("45 6E 74 65 72"), page));
        tabs->addTab(page, QString::fromLatin1(title));
    }
    for (const char* title : {"Memo", "Options", "About"}) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addWidget(new QLabel(QString::fromLatin1(title), page));
        tabs->addTab(page, QString::fromLatin1(title));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty window"));
    window.setFixedSize(301, 160);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        AddTabsAndText(window);
    window.show();
    return QApplication::exec();
}
