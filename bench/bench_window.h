#pragma once

// The real main window for the benchmarks that time it, set up as a user finds it.

#include "bench_support.h"
#include "qt/dialogs.h"
#include "qt/form1.h"
#include "form/settings_file.h"
#include "ui_form1.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QTemporaryDir>
#include <QTest>

// Paints what is due and handles what the painting posted, as the event loop would before
// the user sees the result.
inline void Settle(QWidget* window)
{
    window->repaint();
    QCoreApplication::processEvents();
}

inline void Press(QWidget* target, QKeySequence::StandardKey keys)
{
    const QKeyCombination combination = QKeySequence(keys)[0];
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

// Ends the benchmark: its figures would mean nothing.
[[noreturn]] inline void Fail(const char* program, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", program, what);
    std::exit(1);
}

// A run that brings up a box is no valid run: the boxes are counted, the first is reported
// with the start of its text (a dump's box can be huge), none is shown. Takes the boxes over
// for as long as it lives.
class BoxCounter : public MessageSink {
public:
    explicit BoxCounter(const char* program) : program_(program) { SetMessageSink(this); }
    ~BoxCounter() override { SetMessageSink(nullptr); }
    BoxCounter(const BoxCounter&) = delete;
    BoxCounter& operator=(const BoxCounter&) = delete;

    void ErrorDialog(const std::string& text) override { Complain(text); }
    void ErrorDisplay(const std::string& message) override { Complain(message); }

    int shown = 0;

private:
    void Complain(const std::string& text)
    {
        if (shown++ == 0)
            std::fprintf(stderr, "%s: unexpected box \"%s\"\n", program_, text.substr(0, 80).c_str());
    }

    const char* program_;
};

// The window shown and active, with its settings file in a private temporary folder and
// every box counted; ends the benchmark where the window never gets there. Build it once
// the application is initialised.
class BenchWindow {
public:
    explicit BenchWindow(const char* program) : boxes(program)
    {
        UseSettingsFilePath(settings_.filePath(QStringLiteral("settings.ini")).toStdString());
        form_ = std::make_unique<Form1Window>();
        form_->show();
        if (!QTest::qWaitForWindowExposed(form_.get()))
            Fail(program, "the window was never exposed");
        form_->activateWindow();
        if (!QTest::qWaitForWindowActive(form_.get()))
            Fail(program, "the window never became active");
    }

    Form1Window& form() const { return *form_; }
    Ui::TForm1& ui() const { return *form_->ui; }

    BoxCounter boxes;

private:
    QTemporaryDir settings_;
    std::unique_ptr<Form1Window> form_;
};
