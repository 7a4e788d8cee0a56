// Every text control of the real window (offscreen), driven as a user drives it, beside bare
// Qt widgets of the same size, font and text. One row per control, text shape and action;
// the page figure includes all the change handling the action causes and the repaint of the
// window, the bare figure the same action and repaint in a QLineEdit / QPlainTextEdit.
// Actions come in pairs, one and the one that takes it back (a character typed and taken
// away with Backspace, a selection made and undone), each timed; the contenders take turns,
// one action each, and the figures are medians in milliseconds.
//
// The controls are reached only through their own operations, key and mouse events and the
// clipboard, never through a toolkit text widget's API, so that the figures stay comparable
// whatever the controls are built on.
//
// Rows:
//   Edit1 Edit2 Edit4  the Convertor fields hold only what they take (16, 20 and 1 typed
//                      characters): a keystroke under the limit, with the linked fields'
//                      rewrite;
//   Edit3   a keystroke at the end and in the middle, with the String2Hex dump rebuilt
//           into Memo2 (spaces on, so a 3 MiB dump);
//   Memo1   the same in the notes memo (it has no change handling);
//   Memo3   the same in the dump input, every letter of the shape turned into a hex digit
//           (the page decodes only hex digits and spaces; line breaks do not count), with
//           the decode into Edit5 and the String2Hex rebuild it raises (Edit3 short);
//   Edit5   read-only, holding 1 MiB of each shape as the decode of its dump (no spaces)
//           pasted into Memo3: Shift+Right at the start and Shift+Left at the end, and the
//           rewrite that a keystroke at the start of Memo3 causes (every pair moves); the
//           bare contender types into a bare memo and sets a read-only QLineEdit to the new
//           decode;
//   Memo2   read-only, holding a 1 MiB dump with and without spaces (what its page makes)
//           of a text of words in Edit3: selections at the start and in the middle (the
//           scroll bar dragged halfway, then a click), and the rewrite that a keystroke at
//           the end of Edit3 causes; the bare contender types into a QLineEdit and sets a
//           read-only QPlainTextEdit to the new dump;
//   paste   1 MiB pasted with Ctrl+V into an empty Memo1 and Memo3.
// The bare read-only memo also selects with the keyboard, as a user expects of a read-only
// text. The bare memo breaks anywhere on a text with no space at all (one run, a dense dump):
// the same rows, where its word wrap would lay out a megabyte-long word for minutes.
//
// A contender stops taking turns once its actions have taken half a row's time budget
// (after at least one pair), so a slow contender costs seconds, not minutes, and a fast one
// still gets its rounds; n is the number of timed actions of the page and of bare Qt. A
// contender's first pair warms up and is dropped, unless both its actions took 50 ms or more.
//
//   bench_controls [MiB] [rounds] [seconds per row] [sections]
//     defaults: 1, 10, 1; sections: a comma list of convertor, Edit3, Memo1, Memo3,
//     Edit5, Memo2, paste (default: all), and "page" to time the page alone (bare Qt takes
//     seconds a keystroke at 16 MiB and minutes at 64; its window is then not shown)

#include "bench_window.h"
#include "text_shapes.h"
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

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(target, key, modifiers);
}

// The widget that takes the keys once control has the focus: a control may hand its focus
// to a part of itself.
QWidget* Focus(QWidget* control)
{
    control->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    QWidget* focus = control->window()->focusWidget();
    return focus ? focus : control;
}

void Paste(QWidget* target, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    Press(target, QKeySequence::Paste);
}

// A click at point of control (control coordinates), delivered to whatever part of it is
// there, as the pointer would.
void Click(QWidget* control, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = control->childAt(point);
    if (!target)
        target = control;
    QTest::mouseClick(target, Qt::LeftButton, modifiers, target->mapFrom(control, point));
}

// The memo shown halfway down, as after dragging its scroll bar there.
bool ScrollHalfway(QWidget* memo)
{
    for (QScrollBar* bar : memo->findChildren<QScrollBar*>()) {
        if (bar->orientation() == Qt::Vertical && bar->maximum() > bar->minimum()) {
            bar->setValue((bar->minimum() + bar->maximum()) / 2);
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

std::string Bytes(const QString& text)
{
    return FromQString(text);
}

// What a memo's joined lines are for a text: the text without its line breaks.
std::string Joined(const QString& text)
{
    std::string bytes = Bytes(text);
    std::erase(bytes, '\n');
    return bytes;
}

// Where a text is cut in two to put the caret in its middle: never beside a line break,
// which a paste may store differently.
qsizetype Middle(const QString& text)
{
    qsizetype middle = text.size() / 2;
    while (middle < text.size() && (text[middle] == u'\n' || (middle > 0 && text[middle - 1] == u'\n')))
        ++middle;
    return middle;
}

QString HexDigits(const QString& text)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    QString hex = text;
    for (QChar& c : hex)
        if (c >= u'a' && c <= u'z')
            c = QChar(digits[(c.unicode() - u'a') % 16]);
    return hex;
}

bool NoSpace(const char* shape)
{
    return std::string_view(shape) == "run" || std::string_view(shape) == "dense";
}

// One timed action: the first call does it, the next takes it back, and so on.
using Action = std::function<double()>;

Action Alternate(QWidget* window, std::function<void(bool forth)> act)
{
    return [window, act = std::move(act), forth = false]() mutable {
        forth = !forth;
        const Clock::time_point start = Clock::now();
        act(forth);
        Settle(window);
        return Milliseconds(Clock::now() - start);
    };
}

Action Typing(QWidget* window, QWidget* target, char typed)
{
    return Alternate(window, [target, typed](bool forth) {
        if (forth)
            QTest::keyClick(target, typed);
        else
            Key(target, Qt::Key_Backspace);
    });
}

// Shift+arrow one way and back: a selection of one character made and undone.
Action Selecting(QWidget* window, QWidget* target, Qt::Key forthKey, Qt::Key backKey)
{
    return Alternate(window, [target, forthKey, backKey](bool forth) {
        Key(target, forth ? forthKey : backKey, Qt::ShiftModifier);
    });
}

// Shift+clicks at two places in turn, each extending the selection from its anchor.
Action ShiftClicking(QWidget* window, QWidget* control, QPoint one, QPoint other)
{
    return Alternate(window, [control, one, other](bool forth) { Click(control, forth ? one : other, Qt::ShiftModifier); });
}

struct Options {
    double mib = 1;
    int rounds = 10;
    double budget = 1;
    std::string sections;
    bool bare = true;

    bool Wants(const char* section) const
    {
        if (sections.empty() || sections == "page")
            return true;
        return ("," + sections + ",").find("," + std::string(section) + ",") != std::string::npos;
    }
};

class Table {
    static constexpr double kCountedWarmUpMs = 50;

public:
    explicit Table(const Options& options) : options_(options) {}

    void Header() const
    {
        std::printf("%-6s %-7s %-12s %-7s %5s %10s %10s %7s\n", "ctrl", "shape", "action", "where", "n", "page ms",
                    "bare ms", "ratio");
    }

    // Turns until the rounds are done or the time is up; valid tells afterwards
    // whether the control ended as it began.
    void Row(const char* control, const char* shape, const char* action, const char* where, Action page, Action bare,
             const std::function<bool()>& valid)
    {
        // A contender's first pair fills caches and grows buffers; it is not counted unless
        // both its actions are slow enough for that not to matter, which spares a slow
        // contender a pair.
        std::vector<double> pageMs;
        std::vector<double> bareMs;
        double pageSpent = 0;
        double bareSpent = 0;
        {
            const double page1 = page();
            const double bare1 = options_.bare ? bare() : 0;
            const double page2 = page();
            const double bare2 = options_.bare ? bare() : 0;
            if (std::min(page1, page2) >= kCountedWarmUpMs)
                pageMs = {page1, page2};
            if (std::min(bare1, bare2) >= kCountedWarmUpMs)
                bareMs = {bare1, bare2};
            pageSpent = page1 + page2;
            bareSpent = bare1 + bare2;
        }
        // A contender with a pair counted takes no more turns once its actions have taken
        // half the row's time; the other goes on alone.
        const std::size_t rounds = std::size_t(std::max(2, options_.rounds + options_.rounds % 2));
        const auto more = [&](const std::vector<double>& ms, double spent) {
            return ms.size() < rounds && !(ms.size() >= 2 && spent > options_.budget * 500);
        };
        if (!options_.bare)
            bareMs = std::vector<double>(rounds, 0.0);
        for (;;) {
            const bool morePage = more(pageMs, pageSpent);
            const bool moreBare = more(bareMs, bareSpent);
            if (!morePage && !moreBare)
                break;
            for (int i = 0; i < 2; ++i) {
                if (morePage)
                    pageSpent += pageMs.emplace_back(page());
                if (moreBare)
                    bareSpent += bareMs.emplace_back(bare());
            }
        }
        const bool ok = valid();
        intact_ = intact_ && ok;
        const double p = Median(pageMs);
        const double b = Median(bareMs);
        const std::string n = std::to_string(pageMs.size()) + "/" + std::to_string(bareMs.size());
        std::printf("%-6s %-7s %-12s %-7s %5s %10.2f %10.2f %7.2f%s\n", control, shape, action, where, n.c_str(), p, b,
                    b > 0 ? p / b : 0.0, ok ? "" : "  INVALID: text changed");
        std::fflush(stdout);
    }

    void Invalid(const char* what)
    {
        std::printf("INVALID: %s\n", what);
        intact_ = false;
    }

    bool Intact() const { return intact_; }

private:
    const Options& options_;
    bool intact_ = true;
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Options options;
    if (argc > 1)
        options.mib = std::max(0.01, std::atof(argv[1]));
    if (argc > 2)
        options.rounds = std::max(2, std::atoi(argv[2]));
    if (argc > 3)
        options.budget = std::max(0.0, std::atof(argv[3]));
    if (argc > 4)
        options.sections = argv[4];
    if (("," + options.sections + ",").find(",page,") != std::string::npos)
        options.bare = false;
    const qsizetype size = static_cast<qsizetype>(options.mib * 1024 * 1024);

    const Clock::time_point runStart = Clock::now();
    QApplication app(argc, argv);
    InitializeApplication();
    BenchWindow window("bench_controls");
    Form1Window& form = window.form();
    Ui::TForm1& ui = window.ui();

    QWidget bareWindow;
    bareWindow.setFixedSize(form.size());
    bareWindow.setFont(ui.PageControl1->font());
    QLineEdit bareField(&bareWindow);
    bareField.setMaxLength(std::numeric_limits<int>::max());
    QPlainTextEdit bareMemo(&bareWindow);
    bareMemo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Timing the page alone, the bare window stays hidden and empty: shown, its field's
    // blinking caret would repaint (and shape again) a text of many MiB inside the page's
    // figures, and filling it would take minutes.
    if (options.bare) {
        bareWindow.show();
        if (!QTest::qWaitForWindowExposed(&bareWindow))
            Fail("bench_controls", "the reference window was never exposed");
    }
    form.activateWindow();
    QCoreApplication::processEvents();

    // The bare widgets take the place, font and editability of the controls they stand for;
    // one that stands for none is emptied and hidden, as the page's other controls are
    // small or not on screen.
    const auto useBare = [&](QWidget* field, bool fieldReadOnly, QWidget* memo, bool memoReadOnly) {
        bareField.clear();
        bareMemo.clear();
        bareField.setVisible(field);
        bareMemo.setVisible(memo);
        if (field) {
            bareField.setGeometry(field->geometry());
            bareField.setFont(field->font());
            bareField.setReadOnly(fieldReadOnly);
        }
        if (memo) {
            bareMemo.setGeometry(memo->geometry());
            bareMemo.setFont(memo->font());
            bareMemo.setReadOnly(memoReadOnly);
            if (memoReadOnly)
                bareMemo.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
        Settle(&bareWindow);
    };
    const auto bareWrap = [&](const char* shape) {
        bareMemo.setWordWrapMode(NoSpace(shape) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    };
    const auto clearBareMemo = [&] {
        // Emptied before a new mode: the old text laid out again in it could be the slow case.
        bareMemo.clear();
        Settle(&bareWindow);
    };

    std::vector<Shape> shapes;
    for (Shape& shape : TextShapes())
        // Random bytes are timed as pastes by bench_paste; here they would make the dump
        // input's decode fail.
        if (std::string_view(shape.name) != "prose" && std::string_view(shape.name) != "bytes")
            shapes.push_back(std::move(shape));

    Table table(options);
    std::printf("bench_controls: %.2f MiB, up to %d rounds or %.1f s a row, platform %s (milliseconds, medians)\n",
                options.mib, options.rounds, options.budget, qPrintable(QGuiApplication::platformName()));
    table.Header();

    // ---- Convertor fields ---------------------------------------------------------------
    if (options.Wants("convertor")) {
        ui.PageControl1->setCurrentWidget(ui.TabSheet1);
        struct Field {
            const char* name;
            TEdit* edit;
            std::string text; // one character under the limit
            char typed;
        };
        const std::vector<Field> fields = {
            {"Edit1", ui.Edit1, "123456789ABCDE", 'A'},
            {"Edit2", ui.Edit2, "123456789012345678", '5'},
            {"Edit4", ui.Edit4, "", 'A'},
        };
        for (const Field& field : fields) {
            useBare(field.edit, false, nullptr, false);
            for (const bool middle : {false, true}) {
                if (middle && field.text.size() < 2)
                    continue;
                const std::size_t half = middle ? field.text.size() / 2 : field.text.size();
                // The caret after the first half: the rest written, the first half pasted
                // before it. The page's fields follow what was typed.
                QWidget* target = Focus(field.edit);
                field.edit->SetText(field.text.substr(half));
                Key(target, Qt::Key_Home);
                Paste(target, ToQString(field.text.substr(0, half)));
                QWidget* bareTarget = Focus(&bareField);
                bareField.setText(ToQString(field.text.substr(half)));
                Key(bareTarget, Qt::Key_Home);
                Paste(bareTarget, ToQString(field.text.substr(0, half)));
                Settle(&form);
                Settle(&bareWindow);
                if (field.edit->Text() != field.text || !field.edit->Focused())
                    table.Invalid("a Convertor field did not take its text or the focus");
                table.Row(field.name, "page", "keystroke", middle ? "middle" : "end", Typing(&form, target, field.typed),
                          Typing(&bareWindow, bareTarget, field.typed),
                          [&] { return field.edit->Text() == field.text; });
            }
        }
    }

    // ---- Edit3 --------------------------------------------------------------------------
    if (options.Wants("Edit3")) {
        ui.PageControl1->setCurrentWidget(ui.TabSheet5);
        ui.CheckBox2->setChecked(true);
        useBare(ui.Edit3, false, nullptr, false);
        for (const Shape& shape : shapes) {
            Source source;
            const QString text = shape.make(size, source);
            const qsizetype half = Middle(text);
            QWidget* target = Focus(ui.Edit3);
            ui.Edit3->SetText(Bytes(text.mid(half)));
            Key(target, Qt::Key_Home);
            Paste(target, text.left(half));
            QWidget* bareTarget = Focus(&bareField);
            if (options.bare) {
                bareField.setText(text.mid(half));
                Key(bareTarget, Qt::Key_Home);
                Paste(bareTarget, text.left(half));
            }
            Settle(&form);
            Settle(&bareWindow);
            const std::string bytes = Bytes(text);
            if (ui.Edit3->Text() != bytes)
                table.Invalid("Edit3 did not take its text");
            const auto valid = [&] { return ui.Edit3->Text() == bytes; };
            table.Row("Edit3", shape.name, "keystroke", "middle", Typing(&form, target, 'x'),
                      Typing(&bareWindow, bareTarget, 'x'), valid);
            Key(target, Qt::Key_End);
            Key(bareTarget, Qt::Key_End);
            table.Row("Edit3", shape.name, "keystroke", "end", Typing(&form, target, 'x'),
                      Typing(&bareWindow, bareTarget, 'x'), valid);
        }
    }

    // ---- Memo1 and Memo3 ----------------------------------------------------------------
    // Memo3's decode raises the String2Hex rebuild from Edit3, which then holds its
    // designed text.
    ui.Edit3->SetText("Enter string here!!!");
    struct Memo {
        const char* name;
        TMemo* memo;
        QWidget* page;
        bool hex;
        char typed;
    };
    const std::vector<Memo> memos = {
        {"Memo1", ui.Memo1, ui.TabSheet4, false, 'x'},
        {"Memo3", ui.Memo3, ui.TabSheet6, true, 'A'},
    };
    for (const Memo& memo : memos) {
        if (!options.Wants(memo.name))
            continue;
        ui.PageControl1->setCurrentWidget(memo.page);
        useBare(nullptr, false, memo.memo, false);
        for (const Shape& shape : shapes) {
            Source source;
            const QString text = memo.hex ? HexDigits(shape.make(size, source)) : shape.make(size, source);
            const qsizetype half = Middle(text);
            memo.memo->Clear();
            QWidget* target = Focus(memo.memo);
            Paste(target, text.mid(half));
            Key(target, Qt::Key_Home, Qt::ControlModifier);
            Paste(target, text.left(half));
            clearBareMemo();
            bareWrap(shape.name);
            QWidget* bareTarget = Focus(&bareMemo);
            if (options.bare) {
                Paste(bareTarget, text.mid(half));
                Key(bareTarget, Qt::Key_Home, Qt::ControlModifier);
                Paste(bareTarget, text.left(half));
            }
            Settle(&form);
            Settle(&bareWindow);
            const std::string joined = Joined(text);
            if (memo.memo->JoinedLines() != joined)
                table.Invalid("a memo did not take its text");
            const auto valid = [&] { return memo.memo->JoinedLines() == joined; };
            table.Row(memo.name, shape.name, "keystroke", "middle", Typing(&form, target, memo.typed),
                      Typing(&bareWindow, bareTarget, memo.typed), valid);
            Key(target, Qt::Key_End, Qt::ControlModifier);
            Key(bareTarget, Qt::Key_End, Qt::ControlModifier);
            table.Row(memo.name, shape.name, "keystroke", "end", Typing(&form, target, memo.typed),
                      Typing(&bareWindow, bareTarget, memo.typed), valid);
        }
        memo.memo->Clear();
        clearBareMemo();
    }

    // ---- Edit5 --------------------------------------------------------------------------
    if (options.Wants("Edit5")) {
        ui.PageControl1->setCurrentWidget(ui.TabSheet6);
        useBare(ui.Edit5, true, ui.Memo3, false);
        bareMemo.setWordWrapMode(QTextOption::WrapAnywhere);
        for (const Shape& shape : shapes) {
            Source source;
            const std::string text = Bytes(shape.make(size, source));
            const std::string dump = EncodeDump(text, false, false);
            const QString dumpText = ToQString(dump);
            // A keystroke at the dump's start moves every pair: a new decode all through.
            const QString typedDecode = ToQString(DecodeDump("A" + dump).text);
            const QString decode = ToQString(text);
            ui.Memo3->Clear();
            QWidget* memoTarget = Focus(ui.Memo3);
            Paste(memoTarget, dumpText);
            clearBareMemo();
            QWidget* bareMemoTarget = Focus(&bareMemo);
            if (options.bare) {
                Paste(bareMemoTarget, dumpText);
                bareField.setText(decode);
            }
            Settle(&form);
            Settle(&bareWindow);
            if (ui.Edit5->Text() != text)
                table.Invalid("Edit5 did not take the decode");
            const auto valid = [&] { return ui.Edit5->Text() == text; };

            QWidget* target = Focus(ui.Edit5);
            QWidget* bareTarget = Focus(&bareField);
            Key(target, Qt::Key_Home);
            Key(bareTarget, Qt::Key_Home);
            table.Row("Edit5", shape.name, "Shift+Right", "start", Selecting(&form, target, Qt::Key_Right, Qt::Key_Left),
                      Selecting(&bareWindow, bareTarget, Qt::Key_Right, Qt::Key_Left), valid);
            Key(target, Qt::Key_End);
            Key(bareTarget, Qt::Key_End);
            table.Row("Edit5", shape.name, "Shift+Left", "end", Selecting(&form, target, Qt::Key_Left, Qt::Key_Right),
                      Selecting(&bareWindow, bareTarget, Qt::Key_Left, Qt::Key_Right), valid);

            memoTarget = Focus(ui.Memo3);
            bareMemoTarget = Focus(&bareMemo);
            Key(memoTarget, Qt::Key_Home, Qt::ControlModifier);
            Key(bareMemoTarget, Qt::Key_Home, Qt::ControlModifier);
            table.Row("Edit5", shape.name, "rewrite", "start", Typing(&form, memoTarget, 'A'),
                      Alternate(&bareWindow,
                                [&, bareMemoTarget](bool forth) {
                                    if (forth)
                                        QTest::keyClick(bareMemoTarget, 'A');
                                    else
                                        Key(bareMemoTarget, Qt::Key_Backspace);
                                    bareField.setText(forth ? typedDecode : decode);
                                }),
                      valid);
        }
        ui.Memo3->Clear();
        clearBareMemo();
    }

    // ---- Memo2 --------------------------------------------------------------------------
    if (options.Wants("Memo2")) {
        ui.PageControl1->setCurrentWidget(ui.TabSheet5);
        useBare(ui.Edit3, false, ui.Memo2, true);
        const QRect memoRect = ui.Memo2->rect();
        const QPoint centre = memoRect.center();
        const QPoint one(memoRect.width() / 4, memoRect.height() / 4);
        const QPoint other(memoRect.width() * 3 / 4, memoRect.height() * 3 / 4);
        for (const bool spaces : {true, false}) {
            const char* shape = spaces ? "spaced" : "dense";
            ui.CheckBox2->setChecked(spaces);
            Source source;
            const std::string text = Bytes(Words(size / (spaces ? 3 : 2), source, false));
            const std::string dump = EncodeDump(text, spaces, false);
            const QString dumpText = ToQString(dump);
            const QString typedDump = ToQString(EncodeDump(text + "x", spaces, false));
            ui.Edit3->SetText(text);
            clearBareMemo();
            bareWrap(shape);
            if (options.bare) {
                bareMemo.setPlainText(dumpText);
                bareField.setText(ToQString(text));
            }
            Settle(&form);
            Settle(&bareWindow);
            if (ui.Memo2->Text() != dump)
                table.Invalid("Memo2 did not take the dump");
            const auto valid = [&] { return ui.Memo2->Text() == dump; };

            QWidget* target = Focus(ui.Memo2);
            QWidget* bareTarget = Focus(&bareMemo);
            Key(target, Qt::Key_Home, Qt::ControlModifier);
            Key(bareTarget, Qt::Key_Home, Qt::ControlModifier);
            table.Row("Memo2", shape, "Shift+Right", "start", Selecting(&form, target, Qt::Key_Right, Qt::Key_Left),
                      Selecting(&bareWindow, bareTarget, Qt::Key_Right, Qt::Key_Left), valid);
            if (!ScrollHalfway(ui.Memo2) || (options.bare && !ScrollHalfway(&bareMemo)))
                table.Invalid("no vertical scroll bar to drag");
            Click(ui.Memo2, centre);
            Click(&bareMemo, centre);
            Settle(&form);
            Settle(&bareWindow);
            table.Row("Memo2", shape, "Shift+Right", "middle", Selecting(&form, target, Qt::Key_Right, Qt::Key_Left),
                      Selecting(&bareWindow, bareTarget, Qt::Key_Right, Qt::Key_Left), valid);
            table.Row("Memo2", shape, "Shift+click", "middle", ShiftClicking(&form, ui.Memo2, one, other),
                      ShiftClicking(&bareWindow, &bareMemo, one, other), valid);

            QWidget* editTarget = Focus(ui.Edit3);
            QWidget* bareEditTarget = Focus(&bareField);
            Key(editTarget, Qt::Key_End);
            Key(bareEditTarget, Qt::Key_End);
            table.Row("Memo2", shape, "rewrite", "end", Typing(&form, editTarget, 'x'),
                      Alternate(&bareWindow,
                                [&, bareEditTarget](bool forth) {
                                    if (forth)
                                        QTest::keyClick(bareEditTarget, 'x');
                                    else
                                        Key(bareEditTarget, Qt::Key_Backspace);
                                    bareMemo.setPlainText(forth ? typedDump : dumpText);
                                }),
                      valid);
        }
        ui.CheckBox2->setChecked(true);
        ui.Edit3->SetText("Enter string here!!!");
        bareMemo.setReadOnly(false);
    }

    // ---- paste --------------------------------------------------------------------------
    if (options.Wants("paste")) {
        for (const Memo& memo : memos) {
            ui.PageControl1->setCurrentWidget(memo.page);
            useBare(nullptr, false, memo.memo, false);
            for (const Shape& shape : shapes) {
                Source source;
                const QString text = memo.hex ? HexDigits(shape.make(size, source)) : shape.make(size, source);
                const std::string joined = Joined(text);
                clearBareMemo();
                bareWrap(shape.name);
                QWidget* target = Focus(memo.memo);
                QWidget* bareTarget = Focus(&bareMemo);
                // Each paste goes into the emptied memo.
                const auto pasting = [&text](QWidget* window, QWidget* into) -> Action {
                    return [window, into, &text] {
                        Press(into, QKeySequence::SelectAll);
                        Key(into, Qt::Key_Delete);
                        Settle(window);
                        QGuiApplication::clipboard()->setText(text);
                        const Clock::time_point start = Clock::now();
                        Press(into, QKeySequence::Paste);
                        Settle(window);
                        return Milliseconds(Clock::now() - start);
                    };
                };
                table.Row(memo.name, shape.name, "paste", "empty", pasting(&form, target), pasting(&bareWindow, bareTarget),
                          [&] { return memo.memo->JoinedLines() == joined; });
            }
            memo.memo->Clear();
            clearBareMemo();
        }
    }

    std::printf("goal: keystroke < 16 ms; paste no worse than bare Qt; run took %.0f s\n",
                Milliseconds(Clock::now() - runStart) / 1000);
    if (window.boxes.shown)
        std::printf("INVALID RUN: %d boxes\n", window.boxes.shown);
    return window.boxes.shown == 0 && table.Intact() ? 0 : 1;
}
