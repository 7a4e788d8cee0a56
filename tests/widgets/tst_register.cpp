// "Invert register..." and "Calculator..." on the Convertor page.

#include "form_fixture.h"

#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>

namespace {

// The hex field's value as the user types it, in character mode "1", then the mode the
// row asks for (a click on the label while the hex field has the focus changes the
// caption only, so the character field still shows the mode-"1" character), then the
// focus where the row wants it. The boxes shown while typing are forgotten.
void Prepare(FormFixture& f, const QString& typed, const QString& mode, const QString& focus)
{
    ClickInto(f.ui().Edit1);
    TypeKeys(typed);
    if (mode == QLatin1String("2"))
        QTest::mouseClick(f.ui().Label10, Qt::LeftButton);
    QCOMPARE(f.ui().Label10->text(), mode);
    if (focus == QLatin1String("decimal"))
        ClickInto(f.ui().Edit2);
    else if (focus == QLatin1String("tab strip"))
        ClickInto(f.ui().PageControl1->tabBar());
    f.recorder.Take();
}

QWidget* FocusNamed(FormFixture& f, const QString& name)
{
    if (name == QLatin1String("hex"))
        return f.ui().Edit1;
    if (name == QLatin1String("decimal"))
        return f.ui().Edit2;
    return f.ui().PageControl1->tabBar();
}

// Records each box, then leaves another window active, as a window manager does for a
// moment after a box closed.
class BoxesLeaveWindowInactive : public MessageRecorder {
public:
    BoxesLeaveWindowInactive() { elsewhere_.setGeometry(500, 0, 80, 40); }
    void ErrorDialog(const std::string& text) override
    {
        MessageRecorder::ErrorDialog(text);
        Deactivate();
    }
    void ErrorDisplay(const std::string& message) override
    {
        MessageRecorder::ErrorDisplay(message);
        Deactivate();
    }

private:
    void Deactivate()
    {
        elsewhere_.show();
        elsewhere_.activateWindow();
        if (!QTest::qWaitForWindowActive(&elsewhere_))
            qWarning("the other window did not become active");
    }

    QWidget elsewhere_;
};

// PATH for the test's duration, restored afterwards.
class PathScope {
public:
    explicit PathScope(const QString& path) : saved_(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(path)); }
    ~PathScope() { qputenv("PATH", saved_); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    QByteArray saved_;
};

void WriteScript(const QString& path, const QByteArray& text, bool executable = true)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
    file.close();
    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        mode |= QFile::ExeOwner;
    QVERIFY(file.setPermissions(mode));
}

// A stand-in calculator: writes its own name and its number of arguments to the marker
// file named by the environment (which a detached program inherits).
const QByteArray kFakeCalculator = "#!/bin/sh\nprintf '%s %s\\n' \"${0##*/}\" \"$#\" > \"$QUORVEX_CALC_MARKER\"\n";

} // namespace

class RegisterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void inversion_data();
    void inversion();
    void inversionWithWindowLeftInactive_data() { inversion_data(); }
    void inversionWithWindowLeftInactive();
    void twiceRestores();
    void nextKeystrokeReplacesSwappedText();
    void calculatorStarts_data();
    void calculatorStarts();
    void calculatorMissingIsSilent_data();
    void calculatorMissingIsSilent();
};

// Each row: what the user typed into the hex field, the character mode, where the focus
// is at the click; the three fields, the boxes shown, where the focus is and whether the
// hex field's whole text is selected afterwards.
void RegisterTest::inversion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("dec");
    QTest::addColumn<QByteArray>("chars");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<bool>("selected");

    const QString wrongLength = QStringLiteral("dialog: Must be a 32 bit register value !");
    const QString invalid = QStringLiteral("dialog: The number you have entered is invalid!");
    const QString dashError = QStringLiteral("display: '$EF-EADDE' is not a valid integer value.");
    const auto twice = [](const QString& box) { return box + QStringLiteral(" | ") + box; };

    QTest::newRow("DEADBEEF, hex field focused, mode 1")
        << "DEADBEEF" << "1" << "hex" << QByteArray("EFBEADDE") << QByteArray("4022250974") << QByteArray("\xDE")
        << QString() << "hex" << false;
    QTest::newRow("DEADBEEF, decimal field focused, mode 2")
        << "DEADBEEF" << "2" << "decimal" << QByteArray("EFBEADDE") << QByteArray("4022250974")
        << QByteArray("\xEF\xBE\xAD\xDE") << QString() << "hex" << true;
    QTest::newRow("DEADBEEF, tab strip focused, mode 2")
        << "DEADBEEF" << "2" << "tab strip" << QByteArray("EFBEADDE") << QByteArray("4022250974")
        << QByteArray("\xEF\xBE\xAD\xDE") << QString() << "hex" << true;
    // The low byte of the swapped value is 0: the character field cannot hold it.
    QTest::newRow("00000001, decimal field focused")
        << "00000001" << "1" << "decimal" << QByteArray("01000000") << QByteArray("16777216") << QByteArray()
        << QString() << "hex" << true;

    QTest::newRow("seven characters")
        << "1234567" << "1" << "hex" << QByteArray("1234567") << QByteArray("19088743") << QByteArray("g")
        << wrongLength << "hex" << false;
    QTest::newRow("nine characters, decimal field focused")
        << "123456789" << "1" << "decimal" << QByteArray("123456789") << QByteArray("4886718345")
        << QByteArray("\x89") << wrongLength << "decimal" << false;
    QTest::newRow("empty field") << "" << "1" << "hex" << QByteArray() << QByteArray() << QByteArray()
                                 << wrongLength << "hex" << false;

    // The write changes nothing, so only the direct recomputation brings the other fields
    // up to date: the mode-2 characters show that it ran.
    QTest::newRow("AAAAAAAA swaps to itself, hex field focused")
        << "AAAAAAAA" << "2" << "hex" << QByteArray("AAAAAAAA") << QByteArray("2863311530")
        << QByteArray("\xAA\xAA\xAA\xAA") << QString() << "hex" << false;
    QTest::newRow("AAAAAAAA swaps to itself, decimal field focused")
        << "AAAAAAAA" << "2" << "decimal" << QByteArray("AAAAAAAA") << QByteArray("2863311530")
        << QByteArray("\xAA\xAA\xAA\xAA") << QString() << "hex" << true;

    // A '-' passes the character check but no parse. With the focus in the hex field the
    // write's own change handling reports it first.
    QTest::newRow("dash inside, hex field focused")
        << "DEAD-EEF" << "1" << "hex" << QByteArray("EF-EADDE") << QByteArray("57005") << QByteArray("\xAD")
        << twice(dashError) << "hex" << false;
    QTest::newRow("dash inside, decimal field focused")
        << "DEAD-EEF" << "1" << "decimal" << QByteArray("EF-EADDE") << QByteArray("57005") << QByteArray("\xAD")
        << dashError << "hex" << true;
    QTest::newRow("dashes swapping to themselves, hex field focused")
        << "-A-A-A-A" << "1" << "hex" << QByteArray("-A-A-A-A") << QByteArray() << QByteArray()
        << QStringLiteral("display: '$-A-A-A-A' is not a valid integer value.") << "hex" << false;

    // A rejected character is checked before the focus guard, so the write reports it
    // wherever the focus is.
    QTest::newRow("rejected character, hex field focused")
        << "DEADBEEG" << "1" << "hex" << QByteArray("EGBEADDE") << QByteArray("233495534") << QByteArray("\xEE")
        << twice(invalid) << "hex" << false;
    QTest::newRow("rejected character, decimal field focused")
        << "DEADBEEG" << "1" << "decimal" << QByteArray("EGBEADDE") << QByteArray("233495534")
        << QByteArray("\xEE") << twice(invalid) << "hex" << true;
    QTest::newRow("rejected characters swapping to themselves")
        << "GGGGGGGG" << "1" << "decimal" << QByteArray("GGGGGGGG") << QByteArray() << QByteArray() << invalid
        << "hex" << true;
}

void RegisterTest::inversion()
{
    QFETCH(QString, typed);
    QFETCH(QString, mode);
    QFETCH(QString, focus);
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, dec);
    QFETCH(QByteArray, chars);
    QFETCH(QString, shown);
    QFETCH(QString, focusAfter);
    QFETCH(bool, selected);

    FormFixture f;
    Prepare(f, typed, mode, focus);
    QCOMPARE(QApplication::focusWidget(), FocusNamed(f, focus));

    QTest::mouseClick(f.ui().SpeedButton1, Qt::LeftButton);

    QCOMPARE(Describe(f.recorder.Take()), shown);
    QCOMPARE(ToBytes(f.ui().Edit1->Text()), hex);
    QCOMPARE(ToBytes(f.ui().Edit2->Text()), dec);
    QCOMPARE(ToBytes(f.ui().Edit4->Text()), chars);
    QCOMPARE(QApplication::focusWidget(), FocusNamed(f, focusAfter));
    QCOMPARE(f.ui().Edit1->Model().SelectedText(), selected ? f.ui().Edit1->Model().Text() : QString());
    QCOMPARE(f.ui().PageControl1->currentWidget(), f.ui().TabSheet1);
}

// Under a window manager the main window is activated again only some time after a box
// closed; meanwhile the handler goes on. The same outcomes hold: the boxes each step owes,
// and the focus and selection once the window has the keyboard again.
void RegisterTest::inversionWithWindowLeftInactive()
{
    QFETCH(QString, typed);
    QFETCH(QString, mode);
    QFETCH(QString, focus);
    QFETCH(QByteArray, hex);
    QFETCH(QString, shown);
    QFETCH(QString, focusAfter);
    QFETCH(bool, selected);

    FormFixture f;
    Prepare(f, typed, mode, focus);
    {
        BoxesLeaveWindowInactive boxes;
        QTest::mouseClick(f.ui().SpeedButton1, Qt::LeftButton);
        QCOMPARE(Describe(boxes.Take()), shown);
    }
    f.form()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form()));
    QCOMPARE(ToBytes(f.ui().Edit1->Text()), hex);
    QCOMPARE(QApplication::focusWidget(), FocusNamed(f, focusAfter));
    QCOMPARE(f.ui().Edit1->Model().SelectedText(), selected ? f.ui().Edit1->Model().Text() : QString());
}

void RegisterTest::twiceRestores()
{
    FormFixture f;
    Prepare(f, QStringLiteral("12345678"), QStringLiteral("2"), QStringLiteral("decimal"));
    QTest::mouseClick(f.ui().SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.ui().Edit1->Text(), std::string("78563412"));
    QTest::mouseClick(f.ui().SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.ui().Edit1->Text(), std::string("12345678"));
    QCOMPARE(f.ui().Edit2->Text(), std::string("305419896"));
    QCOMPARE(f.ui().Edit4->Text(), std::string("\x12\x34\x56\x78"));
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

// With the focus elsewhere the swapped text ends up selected in the focused hex field, so
// what the user types next replaces it, and the other fields follow.
void RegisterTest::nextKeystrokeReplacesSwappedText()
{
    FormFixture f;
    Prepare(f, QStringLiteral("DEADBEEF"), QStringLiteral("1"), QStringLiteral("decimal"));
    QTest::mouseClick(f.ui().SpeedButton1, Qt::LeftButton);
    TypeKeys(QStringLiteral("41"));
    QCOMPARE(f.ui().Edit1->Text(), std::string("41"));
    QCOMPARE(f.ui().Edit2->Text(), std::string("65"));
    QCOMPARE(f.ui().Edit4->Text(), std::string("A"));
}

// Each row: the stand-in calculators on PATH (of the preference list) and which one
// must run. The folder's name would break a command line run through a shell.
void RegisterTest::calculatorStarts_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("started");

    QTest::newRow("the only one") << QStringList{QStringLiteral("xcalc")} << "xcalc";
    QTest::newRow("the first of the list wins")
        << QStringList{QStringLiteral("xcalc"), QStringLiteral("kcalc"), QStringLiteral("galculator")} << "kcalc";
}

void RegisterTest::calculatorStarts()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, started);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString bin = root.filePath(QStringLiteral("calc bin; $(x) 'q"));
    QVERIFY(QDir().mkpath(bin));
    for (const QString& name : installed)
        WriteScript(bin + u'/' + name, kFakeCalculator);
    const QString marker = root.filePath(QStringLiteral("marker"));
    qputenv("QUORVEX_CALC_MARKER", QFile::encodeName(marker));

    FormFixture f;
    ClickInto(f.ui().Edit2);
    {
        const PathScope path(bin);
        QTest::mouseClick(f.ui().SpeedButton3, Qt::LeftButton);
    }
    qunsetenv("QUORVEX_CALC_MARKER");
    const auto report = [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_COMPARE(report(), (started + QStringLiteral(" 0\n")).toUtf8());
    QCOMPARE(QApplication::focusWidget(), f.ui().Edit2);
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

// Each row: what lies on PATH under the first calculator's name.
void RegisterTest::calculatorMissingIsSilent_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("executable");

    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("a file that may not be run") << kFakeCalculator << false;
    QTest::newRow("a program that cannot start") << QByteArray("#!/nonexistent/interpreter\n") << true;
}

void RegisterTest::calculatorMissingIsSilent()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, executable);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    if (!script.isEmpty())
        WriteScript(root.filePath(QStringLiteral("gnome-calculator")), script, executable);
    const QString marker = root.filePath(QStringLiteral("marker"));
    qputenv("QUORVEX_CALC_MARKER", QFile::encodeName(marker));

    FormFixture f;
    Prepare(f, QStringLiteral("41"), QStringLiteral("1"), QStringLiteral("hex"));
    {
        const PathScope path(root.path());
        QTest::mouseClick(f.ui().SpeedButton3, Qt::LeftButton);
    }
    qunsetenv("QUORVEX_CALC_MARKER");
    QTest::qWait(200);
    QVERIFY(!QFile::exists(marker));
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(QApplication::focusWidget(), f.ui().Edit1);
    QCOMPARE(f.ui().Edit1->Text(), std::string("41"));
}

QUORVEX_WIDGET_TEST_MAIN(RegisterTest)
#include "tst_register.moc"
