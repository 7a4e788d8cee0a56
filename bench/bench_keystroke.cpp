// One keystroke in the Convertor's hex and decimal fields, in both character modes, on the
// real window (offscreen). Four figures per case:
//   key event  - the whole QTest::keyClick (press and release) delivered to the focused field
//   in event   - the field's change handling as it runs inside that key event
//   direct     - the change handler called directly with the field focused, after the other
//                fields were emptied (outside the clock), so its writes are real writes
//   repaint    - the event processing after each key event, which paints what it changed
// Each keystroke types a digit onto a prepared text or takes it away again with Backspace,
// so every keystroke converts a full-length number.
//
//   bench_keystroke [keystrokes per case]        (default 20000)

#include "bench_window.h"
#include "qt/controls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

namespace {

using Clock = std::chrono::steady_clock;

// Focuses a control as a user's click does.
void ClickInto(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(4, widget->height() / 2));
}

double Microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Figures {
    double median;
    double p99;
};

Figures Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
    };
    return {at(0.5), at(0.99)};
}

struct Case {
    const char* field;
    TEdit* edit;
    std::function<void()> handler;
    std::string prepared; // typed before measuring; with one digit more, four groups convert
    std::vector<TEdit*> others;
};

void Measure(const Case& c, const char* mode, int keystrokes, const BoxCounter& boxes)
{
    ClickInto(c.edit);
    if (QApplication::focusWidget() != c.edit) {
        std::fprintf(stderr, "bench_keystroke: the %s field did not take the focus\n", c.field);
        std::exit(1);
    }
    QTest::keyClick(c.edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c.edit, Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(c.prepared));
    if (c.edit->Text() != c.prepared) {
        std::fprintf(stderr, "bench_keystroke: the %s field holds \"%s\"\n", c.field, c.edit->Text().c_str());
        std::exit(1);
    }

    // Untimed: the first keystrokes of a field fill caches the later ones find warm.
    for (int i = 0; i < std::max(2, keystrokes / 10) / 2 * 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Backspace : Qt::Key_7);
        QCoreApplication::processEvents();
    }

    // The handler's share of each key event, timed from inside.
    std::vector<double> inEvent;
    inEvent.reserve(static_cast<std::size_t>(keystrokes));
    const Handler original = c.edit->OnChange;
    c.edit->OnChange = [&] {
        const Clock::time_point start = Clock::now();
        original();
        inEvent.push_back(Microseconds(Clock::now() - start));
    };

    std::vector<double> keyEvent;
    keyEvent.reserve(static_cast<std::size_t>(keystrokes));
    std::vector<double> repaint;
    repaint.reserve(static_cast<std::size_t>(keystrokes));
    for (int i = 0; i < keystrokes; ++i) {
        QWidget* focus = QApplication::focusWidget();
        const Qt::Key key = i % 2 ? Qt::Key_Backspace : Qt::Key_7;
        const Clock::time_point start = Clock::now();
        QTest::keyClick(focus, key);
        const Clock::time_point typed = Clock::now();
        QCoreApplication::processEvents();
        repaint.push_back(Microseconds(Clock::now() - typed));
        keyEvent.push_back(Microseconds(typed - start));
    }
    c.edit->OnChange = original;
    const bool intact = c.edit->Text() == c.prepared && inEvent.size() == keyEvent.size();

    std::vector<double> direct;
    direct.reserve(static_cast<std::size_t>(keystrokes));
    for (int i = 0; i < keystrokes; ++i) {
        for (TEdit* other : c.others)
            other->SetText("");
        const Clock::time_point start = Clock::now();
        c.handler();
        direct.push_back(Microseconds(Clock::now() - start));
    }
    QCoreApplication::processEvents();

    const Figures k = Summarise(keyEvent);
    const Figures e = Summarise(inEvent.empty() ? std::vector<double>{0} : inEvent);
    const Figures d = Summarise(direct);
    const Figures r = Summarise(repaint);
    std::printf("%-5s %-10s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f%s\n", c.field, mode, k.median, k.p99,
                e.median, e.p99, d.median, d.p99, r.median, r.p99,
                intact && boxes.shown == 0 ? "" : "  (INVALID RUN)");
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Even, so that each field ends with the text it was prepared with.
    const int keystrokes = argc > 1 ? std::max(2, std::atoi(argv[1])) / 2 * 2 : 20000;

    QApplication app(argc, argv);
    InitializeApplication();
    BenchWindow window("bench_keystroke");

    Ui::TForm1& ui = window.ui();
    const std::vector<Case> cases = {
        {"hex", ui.Edit1, [] { Form1->Edit1Change(); }, "4142434", {ui.Edit2, ui.Edit4}},
        {"dec", ui.Edit2, [] { Form1->Edit2Change(); }, "123456789", {ui.Edit1, ui.Edit4}},
    };

    std::printf("one keystroke on the Convertor page, %d keystrokes per case, platform %s\n", keystrokes,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-5s %-10s %19s %19s %19s %19s   (microseconds)\n", "", "", "key event", "in event", "direct",
                "repaint");
    std::printf("%-5s %-10s %9s %9s %9s %9s %9s %9s %9s %9s\n", "field", "mode", "median", "p99", "median", "p99",
                "median", "p99", "median", "p99");
    for (const char* caption : {"1", "2"}) {
        ui.Label10->SetCaption(caption);
        const char* mode = caption[0] == '1' ? "one char" : "four chars";
        for (const Case& c : cases)
            Measure(c, mode, keystrokes, window.boxes);
    }
    std::printf("goal: the change handling (in event, direct) <= 50 us per keystroke\n");
    return window.boxes.shown == 0 ? 0 : 1;
}
