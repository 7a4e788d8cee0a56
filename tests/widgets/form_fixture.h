#pragma once

// The real main window for widget tests, with its message boxes recorded instead of shown
// and its settings file in a private temporary folder.

#include "qt_warnings.h"
#include "support/test_support.h"
#include "support/widget_input.h"
#include "qt/controls.h"
#include "qt/dialogs.h"
#include "qt/form1.h"
#include "form/settings_file.h"
#include "ui_form1.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

struct ShownMessage {
    enum class Kind { ErrorDialog, ErrorDisplay };
    Kind kind;
    std::string text;
    bool operator==(const ShownMessage&) const = default;
};

// The error dialog ("Error") with its text, and the default error display with its message.
inline ShownMessage DialogBox(std::string text) { return {ShownMessage::Kind::ErrorDialog, std::move(text)}; }
inline ShownMessage ErrorBox(std::string text) { return {ShownMessage::Kind::ErrorDisplay, std::move(text)}; }

inline QString Describe(const std::vector<ShownMessage>& messages)
{
    QStringList parts;
    for (const ShownMessage& m : messages)
        parts << QString::fromLatin1(m.kind == ShownMessage::Kind::ErrorDialog ? "dialog: " : "display: ")
                + ToQString(m.text);
    return parts.join(QStringLiteral(" | "));
}

// Records every box that would be shown, in order.
class MessageRecorder : public MessageSink {
public:
    MessageRecorder() { previous_ = SetMessageSink(this); }
    ~MessageRecorder() override { SetMessageSink(previous_); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void ErrorDialog(const std::string& text) override { messages.push_back(DialogBox(text)); }
    void ErrorDisplay(const std::string& message) override { messages.push_back(ErrorBox(message)); }

    // The messages so far, forgetting them.
    std::vector<ShownMessage> Take() { return std::exchange(messages, {}); }

    std::vector<ShownMessage> messages;

private:
    MessageSink* previous_ = nullptr;
};

// The window the handlers reach as Form1, as the Qt window it is.
inline Form1Window* Form1Qt()
{
    return dynamic_cast<Form1Window*>(Form1);
}

// One window per test function: build it in init(), drop it in cleanup().
class FormFixture {
public:
    // show: whether the window is shown (and so its show handling runs).
    explicit FormFixture(bool show = true)
    {
        settingsDir_ = std::make_unique<QTemporaryDir>();
        UseSettingsFilePath(SettingsPath());
        form_ = std::make_unique<Form1Window>();
        if (show) {
            form_->show();
            QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        }
    }

    Form1Window* form() const { return form_.get(); }
    Ui::TForm1& ui() const { return *form_->ui; }
    std::string SettingsPath() const { return settingsDir_->filePath(QStringLiteral("settings.ini")).toStdString(); }
    QString SettingsFolder() const { return settingsDir_->path(); }

    MessageRecorder recorder;

private:
    std::unique_ptr<QTemporaryDir> settingsDir_;
    std::unique_ptr<Form1Window> form_;
};

// The rows of a memo as the program counts them.
inline QStringList MemoRows(TMemo* memo)
{
    QStringList rows;
    for (int i = 0; i < memo->LineCount(); ++i)
        rows << ToQString(memo->Line(i));
    return rows;
}

// A memo's text with its line breaks as "\n", as the view holds it.
inline QString MemoPlainText(TMemo* memo)
{
    return ToQString(memo->Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Gives a memo a text as the program writes it: cleared, then line 0 written.
inline void WriteMemo(TMemo* memo, const QString& text)
{
    memo->Clear();
    memo->SetLine(0, FromQString(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
}

inline bool& QtWarningsWatched()
{
    static bool watched = false;
    return watched;
}

// Call first thing in initTestCase(), once QtTest has its own message handler: from then on
// every Qt warning or critical message that is not the environment's own is printed as
// usual and fails the test function that is running.
inline void FailOnQtWarnings()
{
    if (std::exchange(QtWarningsWatched(), true))
        return;
    static QtMessageHandler testlib = nullptr;
    testlib = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        const bool fault = type == QtWarningMsg || type == QtCriticalMsg;
        if (fault && IsEnvironmentWarning(message))
            return;
        testlib(type, context, message);
        // QtTest takes failures on its own thread only, and only within a test function.
        if (fault && QTest::currentTestFunction() && QThread::currentThread() == qApp->thread())
            QTest::qFail(qPrintable(QStringLiteral("Qt warned: ") + message), context.file ? context.file : "(Qt)",
                         context.line);
    });
}

// Whether QtTest was asked only to list what it would run.
inline bool OnlyListing(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-functions") == 0 || std::strcmp(argv[i], "-datatags") == 0
            || std::strcmp(argv[i], "-help") == 0)
            return true;
    }
    return false;
}

// Ends a test program that ran without watching Qt's warnings.
inline int RequireWatchedWarnings(int result, int argc, char* argv[])
{
    if (QtWarningsWatched() || OnlyListing(argc, argv))
        return result;
    std::fprintf(stderr, "FAIL: the test never called FailOnQtWarnings() in its initTestCase()\n");
    return result + 1;
}

// Test main for widget tests: the application set up as the program sets it up.
#define QUORVEX_WIDGET_TEST_MAIN(TestClass)                                                        \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        InitializeApplication();                                                                   \
        TestClass test;                                                                            \
        return RequireWatchedWarnings(QTest::qExec(&test, argc, argv), argc, argv);               \
    }
