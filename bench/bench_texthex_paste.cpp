// The dump pages on the real window (offscreen), beside bare Qt widgets doing the least the
// same result needs. Runs are interleaved, one of each contender per round; figures are
// medians in milliseconds.
//
// paste:  a dump pasted with Ctrl+V over Memo3's whole text, until every field is updated
//         and painted (the decode, Edit5, the String2Hex rebuild, the memo's rows laid out);
//         beside it a bare QPlainTextEdit of Memo3's size and font given the same dump and a
//         bare QLineEdit given the decoded text, both painted. The bare memo uses Qt's
//         default word wrap where that is not quadratic (a dump with spaces), and breaks
//         anywhere for a dense dump (the same rows; word wrap would take minutes).
// type:   one character typed at the end and at the start of a long Edit3 (and taken away
//         again with Backspace), until painted; beside it the same keystroke into a bare
//         QLineEdit of the same text, and the String2Hex rebuild alone (the handler called
//         directly). At the start every row of the dump moves.
//
// text:   a text pasted with Ctrl+V over Edit3's whole text, until painted (the String2Hex
//         dump rebuilt); beside it the same paste into a bare QLineEdit.
//
//   bench_texthex_paste [MiB pasted] [rounds] [KiB typed]      (defaults: 1, 5, 100)

#include "bench_window.h"
#include "qt/controls.h"
#include "texthex/dump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Bytes of a fixed pseudo-random text of printable characters, so that the dump decodes to a
// text every field can show.
std::string SampleText(std::size_t size)
{
    std::string text(size, ' ');
    unsigned seed = 12345;
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(0x21 + (seed >> 16) % 0x5e);
    }
    return text;
}

// Every block of the memo laid out, as painting or counting its rows needs.
void LayOut(QPlainTextEdit* memo)
{
    QAbstractTextDocumentLayout* layout = memo->document()->documentLayout();
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        layout->blockBoundingRect(block);
}

struct Contender {
    const char* name;
    std::function<double()> run; // one timed run, in milliseconds
    std::vector<double> ms = {};
};

void RunRounds(std::vector<Contender>& contenders, int rounds)
{
    for (Contender& c : contenders)
        c.run(); // untimed: first use fills caches and grows buffers
    for (int round = 0; round < rounds; ++round)
        for (Contender& c : contenders)
            c.ms.push_back(c.run());
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double pastedMiB = argc > 1 ? std::max(0.01, std::atof(argv[1])) : 1.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const double typedKiB = argc > 3 ? std::max(1.0, std::atof(argv[3])) : 100.0;

    QApplication app(argc, argv);
    InitializeApplication();
    BenchWindow window("bench_texthex_paste");
    Form1Window& form = window.form();
    Ui::TForm1& ui = window.ui();

    // The bare widgets live in a window of their own, of the same size and font.
    QWidget bareWindow;
    bareWindow.setFixedSize(301, 160);
    bareWindow.setFont(ui.PageControl1->font());
    QPlainTextEdit bareMemo(&bareWindow);
    bareMemo.setGeometry(ui.Memo3->geometry());
    bareMemo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QLineEdit bareField(&bareWindow);
    bareField.setGeometry(ui.Edit5->geometry());
    bareField.setMaxLength(std::numeric_limits<int>::max());
    bareWindow.show();
    if (!QTest::qWaitForWindowExposed(&bareWindow))
        Fail("bench_texthex_paste", "the reference window was never exposed");

    // ---- paste --------------------------------------------------------------------------
    const std::size_t dumpSize = static_cast<std::size_t>(pastedMiB * 1024 * 1024);
    struct Dump {
        const char* name;
        std::string text;
        std::string decoded;
        QTextOption::WrapMode bareWrap;
    };
    std::vector<Dump> dumps;
    for (const bool spaces : {true, false}) {
        const std::string text = SampleText(dumpSize / (spaces ? 3 : 2));
        dumps.push_back({spaces ? "spaced" : "dense", EncodeDump(text, spaces, false), text,
                         spaces ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere});
    }

    form.activateWindow();
    ui.PageControl1->setCurrentWidget(ui.TabSheet6);
    ui.Memo3->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    // One group per kind of dump, so that the memo keeps the wrap mode that kind needs, as
    // it does for a user who pastes one dump after another; a paste that changes the mode
    // lays the text out once more.
    bool pasteIntact = true;
    std::printf("paste %.2f MiB over Memo3's text, %d rounds, platform %s (milliseconds, medians)\n", pastedMiB, rounds,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-8s %10s %10s %7s\n", "dump", "page", "bare Qt", "ratio");
    for (const Dump& dump : dumps) {
        const QString dumpText = ToQString(dump.text);
        std::vector<Contender> paste;
        paste.push_back({dump.name, [&] {
                             QGuiApplication::clipboard()->setText(dumpText);
                             Press(ui.Memo3, QKeySequence::SelectAll);
                             QTest::keyClick(ui.Memo3, Qt::Key_Delete);
                             Settle(&form);
                             const Clock::time_point start = Clock::now();
                             // The memo's rows follow the edit itself; the paint shows them.
                             Press(ui.Memo3, QKeySequence::Paste);
                             Settle(&form);
                             const double ms = Milliseconds(Clock::now() - start);
                             pasteIntact = pasteIntact && ui.Edit5->Text() == dump.decoded
                                 && ui.Memo3->JoinedLines() == dump.text;
                             return ms;
                         }});
        paste.push_back({"bare", [&] {
                             // Cleared first: the old dump laid out again in the new mode
                             // could be the quadratic case.
                             bareMemo.clear();
                             bareMemo.setWordWrapMode(dump.bareWrap);
                             bareField.clear();
                             Settle(&bareWindow);
                             const Clock::time_point start = Clock::now();
                             bareMemo.setPlainText(dumpText);
                             bareField.setText(ToQString(dump.decoded));
                             LayOut(&bareMemo);
                             Settle(&bareWindow);
                             return Milliseconds(Clock::now() - start);
                         }});
        RunRounds(paste, rounds);
        const double page = Median(paste[0].ms);
        const double bare = Median(paste[1].ms);
        std::printf("%-8s %10.1f %10.1f %7.2f\n", dump.name, page, bare, page / bare);
    }
    std::printf("goal: page <= 2x bare%s\n\n", pasteIntact ? "" : "  (INVALID RUN: wrong text)");

    // ---- type ---------------------------------------------------------------------------
    const std::size_t typedSize = static_cast<std::size_t>(typedKiB * 1024);
    const std::string longText = SampleText(typedSize);
    ui.PageControl1->setCurrentWidget(ui.TabSheet5);
    bareField.setText(ToQString(longText));
    bool typeIntact = true;
    // Each contender types "x" and takes it away again on its next run, just before the
    // place it was typed.
    const auto typeInto = [](QWidget* window, QWidget* field, bool& add) {
        add = !add;
        const Clock::time_point start = Clock::now();
        if (add)
            QTest::keyClick(field, Qt::Key_X);
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        Settle(window);
        return Milliseconds(Clock::now() - start);
    };
    std::printf("one character typed into a %.0f KiB Edit3, %d keystrokes each (milliseconds, medians)\n",
                typedKiB, rounds * 4);
    std::printf("%-8s %-6s %10s %12s %14s\n", "dump", "where", "keystroke", "rebuild only", "bare QLineEdit");
    ui.Edit3->SetText(longText);
    for (const bool spaces : {true, false}) {
        ui.CheckBox2->setChecked(spaces);
        for (const bool atEnd : {true, false}) {
            // The caret stands where the next keystroke goes: after the "x" once typed.
            const auto place = [atEnd](QWidget* field, bool typed) {
                QTest::keyClick(field, atEnd ? Qt::Key_End : Qt::Key_Home);
                if (!atEnd && typed)
                    QTest::keyClick(field, Qt::Key_Right);
            };
            std::vector<Contender> type;
            type.push_back({spaces ? "spaces" : "dense", [&, spaces, add = false]() mutable {
                                ui.Edit3->setFocus(Qt::MouseFocusReason);
                                place(ui.Edit3, add);
                                Settle(&form);
                                const double ms = typeInto(&form, ui.Edit3, add);
                                typeIntact =
                                    typeIntact && ui.Memo2->Text() == EncodeDump(ui.Edit3->Text(), spaces, false);
                                return ms;
                            }});
            type.push_back({"handler", [&] {
                                const Clock::time_point start = Clock::now();
                                Form1->Edit3Change();
                                ui.Memo2->LineCount();
                                Settle(&form);
                                return Milliseconds(Clock::now() - start);
                            }});
            type.push_back({"bare", [&, add = false]() mutable {
                                bareField.setFocus(Qt::MouseFocusReason);
                                place(&bareField, add);
                                Settle(&bareWindow);
                                return typeInto(&bareWindow, &bareField, add);
                            }});
            RunRounds(type, rounds * 4);
            std::printf("%-8s %-6s %10.1f %12.1f %14.1f\n", type[0].name, atEnd ? "end" : "start", Median(type[0].ms),
                        Median(type[1].ms), Median(type[2].ms));
        }
    }
    std::printf("goal: keystroke < 16 ms%s\n", typeIntact ? "" : "  (INVALID RUN: wrong dump)");

    // ---- text ---------------------------------------------------------------------------
    const std::string pastedText = SampleText(dumpSize);
    const QString pastedQText = ToQString(pastedText);
    bool textIntact = true;
    std::printf("\npaste a %.2f MiB text over Edit3's text, %d rounds (milliseconds, medians)\n", pastedMiB, rounds);
    std::printf("%-8s %10s %14s %7s\n", "dump", "page", "bare QLineEdit", "ratio");
    for (const bool spaces : {true, false}) {
        ui.CheckBox2->setChecked(spaces);
        const auto pasteInto = [&](QWidget* window, QWidget* field, const QString& before) {
            QGuiApplication::clipboard()->setText(before);
            field->setFocus(Qt::MouseFocusReason);
            Press(field, QKeySequence::SelectAll);
            Press(field, QKeySequence::Paste);
            QGuiApplication::clipboard()->setText(pastedQText);
            Press(field, QKeySequence::SelectAll);
            Settle(window);
            const Clock::time_point start = Clock::now();
            Press(field, QKeySequence::Paste);
            Settle(window);
            return Milliseconds(Clock::now() - start);
        };
        std::vector<Contender> paste;
        paste.push_back({spaces ? "spaces" : "dense", [&, spaces] {
                             const double ms = pasteInto(&form, ui.Edit3, QStringLiteral("short"));
                             textIntact = textIntact && ui.Edit3->Text() == pastedText
                                 && ui.Memo2->Text() == EncodeDump(pastedText, spaces, false);
                             return ms;
                         }});
        paste.push_back({"bare", [&] { return pasteInto(&bareWindow, &bareField, QStringLiteral("short")); }});
        RunRounds(paste, rounds);
        const double page = Median(paste[0].ms);
        const double bare = Median(paste[1].ms);
        std::printf("%-8s %10.1f %14.1f %7.2f\n", paste[0].name, page, bare, page / bare);
    }
    if (!textIntact)
        std::printf("(INVALID RUN: wrong text or dump)\n");

    return window.boxes.shown == 0 && pasteIntact && typeIntact && textIntact ? 0 : 1;
}
