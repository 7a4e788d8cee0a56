// Which arguments the program leaves to Qt, against Qt itself: a real application object
// is made from each command line, and what it leaves in its arguments must be exactly what
// the program reads as its own. An option of Qt's that the program did not know would
// reach it as unknown; one it wrongly took for Qt's, or whose value it miscounted, would
// hide an argument from it or hand it Qt's value.

#include "qt/command_line.h"

#include <vector>

#include <QApplication>
#include <QTest>

namespace {

struct QtsAnswer {
    QStringList left;
    QString platform;
};

// A fresh application object per command line, as the program makes one.
QtsAnswer AskQt(const QByteArrayList& arguments)
{
    QByteArrayList storage{QByteArrayLiteral("quorvex")};
    storage.append(arguments);
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = int(storage.size());
    QApplication app(argc, argv.data());
    return {QCoreApplication::arguments(), QGuiApplication::platformName()};
}

ArgumentsBesideQts ProgramsView(const QByteArrayList& arguments)
{
    std::vector<const char*> argv{"quorvex"};
    for (const QByteArray& argument : arguments)
        argv.push_back(argument.constData());
    return SetQtOptionsAside(int(argv.size()), argv.data());
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void qtTakesWhatIsSetAside_data();
    void qtTakesWhatIsSetAside();
};

void TestCommandLine::qtTakesWhatIsSetAside_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    // The X11 platform's own options, which only it takes out.
    QTest::addColumn<bool>("x11");

    QTest::newRow("no arguments") << QByteArrayList{} << false;
    QTest::newRow("ours only") << QByteArrayList{"--version", "-h", "--bogus", "notes.txt"} << false;
    QTest::newRow("-platform and ours")
        << QByteArrayList{"-platform", "offscreen", "--version"} << false;
    QTest::newRow("--platform, two dashes") << QByteArrayList{"--platform", "offscreen", "-v"} << false;
    QTest::newRow("-platform=, a form Qt does not read")
        << QByteArrayList{"-platform=offscreen"} << false;
    QTest::newRow("paths and a theme")
        << QByteArrayList{"-platformpluginpath", "/nonexistent", "-platformtheme", "none",
                          "--bogus"}
        << false;
    QTest::newRow("window geometry, icon and title")
        << QByteArrayList{"-qwindowgeometry", "100x50+1+1", "-qwindowicon", "/nonexistent.png",
                          "-qwindowtitle", "a title", "x"}
        << false;
    QTest::newRow("style, both forms")
        << QByteArrayList{"-style", "fusion", "--style=fusion", "-style=fusion", "y"} << false;
    QTest::newRow("style sheet, both forms")
        << QByteArrayList{"-stylesheet", "/nonexistent.qss", "-stylesheet=/nonexistent.qss", "z"}
        << false;
    QTest::newRow("the QML debugger, both forms")
        << QByteArrayList{"-qmljsdebugger", "port:1", "-qmljsdebugger=port:1", "--help"} << false;
    QTest::newRow("a session manager's session")
        << QByteArrayList{"-session", "1a2b_3c", "-v"} << false;
    QTest::newRow("flags take no value")
        << QByteArrayList{"-reverse", "a", "--reverse", "-qdebug", "b", "-qdevel", "c"} << false;
    QTest::newRow("a value that looks like an option")
        << QByteArrayList{"-qwindowtitle", "--version", "-qwindowicon", "-reverse", "--help"} << false;
    QTest::newRow("a value that is empty") << QByteArrayList{"-qwindowtitle", "", "d"} << false;
    QTest::newRow("a name Qt's options begin with")
        << QByteArrayList{"-platforms", "-styles", "-reversed", "-qwindowtitles"} << false;
    QTest::newRow("after --, still Qt's") << QByteArrayList{"--", "-style", "fusion", "e"} << false;

    QTest::newRow("display and name")
        << QByteArrayList{"-name", "quorvex-test", "-display", qgetenv("DISPLAY"), "f"} << true;
    QTest::newRow("geometry, title and icon")
        << QByteArrayList{"-geometry", "100x50+1+1", "-title", "a title", "-icon",
                          "/nonexistent.png", "--title", "t", "g"}
        << true;
    QTest::newRow("grabs and the visual")
        << QByteArrayList{"-nograb", "h", "-dograb", "-visual", "0", "i"} << true;
}

void TestCommandLine::qtTakesWhatIsSetAside()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(bool, x11);

    const ArgumentsBesideQts program = ProgramsView(arguments);
    QCOMPARE(program.missingValue, QString());
    const QStringList& ours = program.ours;
    const QtsAnswer qt = AskQt(arguments);
    if (!x11 || qt.platform == QLatin1String("xcb")) {
        QCOMPARE(ours, qt.left);
    } else {
        // Any other platform leaves them, and the program's second look, once the platform
        // is made, refuses what is left.
        QStringList all{QStringLiteral("quorvex")};
        for (const QByteArray& argument : arguments)
            all.append(QString::fromUtf8(argument));
        QCOMPARE(qt.left, all);
        QVERIFY(AnswerCommandLine(qt.left) == 2);
    }
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
