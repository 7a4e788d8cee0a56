// A long text pasted into every text control that takes a paste (Edit3, Memo1, Memo3) of the
// real window (offscreen), and the memory it takes and gives back; beside it the same paste
// into a bare QLineEdit / QPlainTextEdit of the same size and font.
//
// Each control, shape and size runs in a process of its own, so that its memory figures are
// its own:
//   paste   Ctrl+V of the text into the emptied control, until every control the paste
//           changes is updated and the window painted;
//   rows    for a memo, the paste and then the program's read of its line count, which
//           waits for every row the paste left to the event loop: when the scroll bar
//           and the line count are exact;
//   undo    Ctrl+A, Delete, then Ctrl+Z: the time of the undo, until painted;
//   start   VmRSS before the text is made (MB);
//   peak    VmHWM once the undo is painted (MB), read before the benchmark asks every control
//           for its text to count it (each answer is a whole copy of its own, which the
//           program never makes), and peak - start as a multiple of the text every control
//           then holds, in bytes of the code page (Edit3's text makes Memo2's dump three
//           times as long: both count); "x made" counts from the text made and put on the
//           clipboard instead, which a paste from another program holds too;
//   cleared VmRSS once every control is cleared, the clipboard (and under X the primary
//           selection) emptied and the benchmark's own copy of the text freed, without
//           another edit (MB).
// With QUORVEX_BENCH_PHASES=1 a line per step follows each page run: the peak of VmHWM within
// that step alone (the kernel's high-water mark is reset before it) and the live heap after
// it, both in MB above start, to tell which step the peak comes from.
// The bare memo breaks anywhere on a text with no space at all, as bench_controls says.
//
// Where the text comes from: "own" puts it on the clipboard of the measured process itself
// (offscreen), where the clipboard keeps the very text the benchmark made, so that the
// process holds it as well as what the paste makes of it. "x" starts a private X server and
// another process that makes the text and owns the clipboard, as when the user copied it in
// another program: the measured process (on the xcb platform) makes nothing itself and
// receives the text through the X selection, so its peak is only what it holds, and "x made"
// is "x". The paste's time then includes the transfer.
//
//   bench_paste [MiB list] [shapes] [controls] [bare] [source]
//     defaults: "16,64", every shape, "Edit3,Memo1,Memo3", 1 (0: no bare Qt), "own" ("x", "own,x")

#include "bench_window.h"
#include "text_shapes.h"
#include "qt/controls.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "private_x_server.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Mb(std::size_t bytes) { return double(bytes) / (1024 * 1024); }

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A line of /proc/self/status in MB.
double Status(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atof(line.c_str() + length + 1) / 1024;
    return -1;
}

// The heap the C library has handed out and not had back, in MB.
double LiveHeap()
{
    const struct mallinfo2 info = mallinfo2();
    return Mb(info.uordblks + info.hblkhd);
}

// Starts a new high-water mark of VmRSS from what is resident now.
void ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

struct Phase {
    const char* name;
    double peak;
    double heap;
};

// Whether the text comes through a real X clipboard owned by another process.
bool g_fromX = false;

bool PhasesWanted() { return qEnvironmentVariableIntValue("QUORVEX_BENCH_PHASES") != 0; }

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (comma > from)
            parts.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return parts;
}

bool NoSpace(const std::string& shape) { return shape == "run" || shape == "dense"; }

QString MakeText(const std::string& shape, qsizetype size)
{
    for (const Shape& s : TextShapes()) {
        if (shape == s.name) {
            Source source;
            return s.make(size, source);
        }
    }
    Fail("bench_paste", "no such shape");
}

QWidget* Focus(QWidget* control)
{
    control->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    QWidget* focus = control->window()->focusWidget();
    return focus ? focus : control;
}

struct Figures {
    double paste = 0;
    double rows = 0;
    double undo = 0;
    double start = 0;
    double made = 0; // VmRSS with the text made and on the clipboard, before the paste
    double peak = 0;
    double cleared = 0;
    double held = 0; // MB of text every control holds after the paste
    bool valid = true;
    double heapStart = 0;
    std::vector<Phase> phases;
};

// Closes a step: its own peak and the heap after it, both above start; opens the next.
void EndPhase(Figures& f, const char* name)
{
    if (!PhasesWanted())
        return;
    f.phases.push_back(Phase {name, Status("VmHWM") - f.start, LiveHeap() - f.heapStart});
    ResetPeak();
}

// Under X, selecting all made the text the primary selection too, which holds it as long
// as nothing else is selected: emptied with the clipboard.
void EmptyClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (clipboard->supportsSelection())
        clipboard->clear(QClipboard::Selection);
}

// VmHWM since start, through the steps' own marks when they were reset.
double PeakSoFar(const Figures& f)
{
    double peak = Status("VmHWM");
    for (const Phase& p : f.phases)
        peak = std::max(peak, f.start + p.peak);
    return peak;
}

// Times the paste and the undo of its deletion in target, settling window.
void PasteAndUndo(QWidget* window, QWidget* target, const QString& text, Figures& f, TMemo* memo = nullptr)
{
    if (!g_fromX)
        QGuiApplication::clipboard()->setText(text);
    f.made = Status("VmRSS");
    EndPhase(f, "made");
    Clock::time_point start = Clock::now();
    Press(target, QKeySequence::Paste);
    Settle(window);
    f.paste = Milliseconds(Clock::now() - start);
    EndPhase(f, "paste");
    if (memo) {
        memo->LineCount();
        f.rows = Milliseconds(Clock::now() - start);
        EndPhase(f, "rows");
    }
    Press(target, QKeySequence::SelectAll);
    QTest::keyClick(target, Qt::Key_Delete);
    Settle(window);
    EndPhase(f, "delete");
    start = Clock::now();
    Press(target, QKeySequence::Undo);
    Settle(window);
    f.undo = Milliseconds(Clock::now() - start);
    EndPhase(f, "undo");
}

Figures RunPage(int argc, char* argv[], const std::string& control, const std::string& shape, qsizetype size)
{
    Figures f;
    QApplication app(argc, argv);
    InitializeApplication();
    BenchWindow window("bench_paste");
    auto& form = window.form();
    Ui::TForm1& ui = window.ui();
    Settle(&form);
    f.start = Status("VmRSS");
    f.heapStart = LiveHeap();
    if (PhasesWanted())
        ResetPeak();
    {
        const QString text = g_fromX ? QString() : MakeText(shape, size);
        QWidget* target = nullptr;
        TMemo* memo = nullptr;
        if (control == "Edit3") {
            ui.PageControl1->setCurrentWidget(ui.TabSheet5);
            target = Focus(ui.Edit3);
            ui.Edit3->SetText("");
        } else {
            memo = control == "Memo1" ? ui.Memo1 : ui.Memo3;
            ui.PageControl1->setCurrentWidget(control == "Memo1" ? ui.TabSheet4 : ui.TabSheet6);
            target = Focus(memo);
            memo->Clear();
        }
        Settle(&form);
        PasteAndUndo(&form, target, text, f, memo);
        f.peak = PeakSoFar(f);
        const std::size_t held = ui.Edit3->Text().size() + ui.Edit5->Text().size() + ui.Memo1->Text().size()
                + ui.Memo2->Text().size() + ui.Memo3->Text().size();
        f.held = Mb(held);
        if (held < std::size_t(size))
            f.valid = false;
        EmptyClipboard();
    }
    // Every control cleared by the program's own operations, as a user's clear leaves undo.
    ui.Memo1->Clear();
    ui.Memo3->Clear();
    ui.Edit3->SetText("");
    ui.Edit5->SetText("");
    Settle(&form);
    f.cleared = Status("VmRSS");
    EndPhase(f, "cleared");
    return f;
}

Figures RunBare(int argc, char* argv[], const std::string& control, const std::string& shape, qsizetype size)
{
    Figures f;
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(297, 171);
    QLineEdit field(&window);
    field.setGeometry(8, 8, 281, 21);
    field.setMaxLength(std::numeric_limits<int>::max());
    QPlainTextEdit memo(&window);
    memo.setGeometry(8, 32, 281, 121);
    memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(11);
    window.setFont(font);
    if (NoSpace(shape))
        memo.setWordWrapMode(QTextOption::WrapAnywhere);
    const bool isField = control == "Edit3";
    field.setVisible(isField);
    memo.setVisible(!isField);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        Fail("bench_paste", "the bare window was never exposed");
    Settle(&window);
    f.start = Status("VmRSS");
    {
        const QString text = g_fromX ? QString() : MakeText(shape, size);
        QWidget* target = Focus(isField ? static_cast<QWidget*>(&field) : &memo);
        PasteAndUndo(&window, target, text, f);
        f.held = Mb(isField ? field.text().size() : memo.document()->characterCount());
        EmptyClipboard();
    }
    field.clear();
    memo.clear();
    Settle(&window);
    f.cleared = Status("VmRSS");
    f.peak = PeakSoFar(f);
    return f;
}

// The other program: makes the text, owns the clipboard with it and says so on its
// standard output, then serves it until it is ended.
int Owner(char* argv[])
{
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const QString text = MakeText(argv[2], qsizetype(std::atof(argv[3]) * 1024 * 1024));
    QGuiApplication::clipboard()->setText(text);
    QCoreApplication::processEvents();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

int Child(int argc, char* argv[])
{
    g_fromX = argc > 6 && std::string_view(argv[6]) == "x";
    const std::string who = argv[2];
    const std::string control = argv[3];
    const std::string shape = argv[4];
    const double mib = std::atof(argv[5]);
    const qsizetype size = qsizetype(mib * 1024 * 1024);
    int qtArgc = 1;
    const Figures f = who == "page" ? RunPage(qtArgc, argv, control, shape, size) : RunBare(qtArgc, argv, control, shape, size);
    const double ratio = f.held > 0 ? (f.peak - f.start) / f.held : 0;
    const double pasteRatio = f.held > 0 ? (f.peak - f.made) / f.held : 0;
    const std::string source = who + (g_fromX ? "/x" : "");
    std::printf("%-6s %-7s %4.0f %-6s %9.0f %9.0f %9.0f %7.0f %7.0f %6.2f %6.2f %7.0f%s\n", control.c_str(), shape.c_str(), mib,
                source.c_str(), f.paste, f.rows, f.undo, f.start, f.peak, ratio, pasteRatio, f.cleared, f.valid ? "" : "  INVALID");
    if (!f.phases.empty()) {
        std::printf("       steps (peak within / heap after, MB above start):");
        for (const Phase& p : f.phases)
            std::printf(" %s %.0f/%.0f", p.name, p.peak, p.heap);
        std::printf("\n");
    }
    std::fflush(stdout);
    return f.valid ? 0 : 1;
}

std::vector<char*> Arguments(const char* self, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The clipboard's owner for one run, ended with the object.
class ClipboardOwner {
public:
    ClipboardOwner(const char* self, const std::string& shape, const std::string& size)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            Fail("bench_paste", "no pipe for the clipboard's owner");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv = Arguments(self, {"--owner", shape, size});
        const int spawned = posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string said;
        pollfd waiting {fds[0], POLLIN, 0};
        char c = 0;
        while (spawned == 0 && said != "ready\n" && ::poll(&waiting, 1, 120000) > 0 && ::read(fds[0], &c, 1) == 1)
            said += c;
        ::close(fds[0]);
        if (said != "ready\n") {
            End();
            Fail("bench_paste", "the clipboard's owner never said it was ready");
        }
    }
    ~ClipboardOwner() { End(); }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

private:
    void End()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
};

bool Spawn(const char* self, const std::vector<std::string>& args)
{
    std::vector<char*> argv = Arguments(self, args);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 5 && std::string_view(argv[1]) == "--child")
        return Child(argc, argv);
    if (argc > 3 && std::string_view(argv[1]) == "--owner")
        return Owner(argv);
    const std::vector<std::string> sizes = Split(argc > 1 ? argv[1] : "16,64");
    std::vector<std::string> shapes = Split(argc > 2 ? argv[2] : "");
    if (shapes.empty())
        for (const Shape& s : TextShapes())
            shapes.push_back(s.name);
    const std::vector<std::string> controls = Split(argc > 3 ? argv[3] : "Edit3,Memo1,Memo3");
    const bool bare = argc > 4 ? std::atoi(argv[4]) != 0 : true;
    const std::vector<std::string> sources = Split(argc > 5 ? argv[5] : "own");
    const std::string platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();

    std::printf("bench_paste: paste and undo of its deletion in ms; memory in MB (peak x: (peak - start) / text held)\n");
    std::printf("%-6s %-7s %4s %-6s %9s %9s %9s %7s %7s %6s %6s %7s\n", "ctrl", "shape", "MiB", "who", "paste", "rows", "undo", "start",
                "peak", "x", "x made", "cleared");
    std::fflush(stdout);
    std::optional<PrivateXServer> server;
    std::string runtime;
    bool ok = true;
    try {
        for (const std::string& size : sizes)
            for (const std::string& control : controls)
                for (const std::string& shape : shapes)
                    for (const std::string& source : sources) {
                        const bool fromX = source == "x";
                        if (fromX && !server) {
                            // The xcb platform's runtime folder, private to this run.
                            if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
                                char folder[] = "/tmp/bench_paste.XXXXXX";
                                if (::mkdtemp(folder) == nullptr)
                                    Fail("bench_paste", "no runtime folder");
                                runtime = folder;
                                ::setenv("XDG_RUNTIME_DIR", folder, 1);
                            }
                            server.emplace();
                            ::setenv("DISPLAY", server->Display().c_str(), 1);
                        }
                        ::setenv("QT_QPA_PLATFORM", fromX ? "xcb" : platform.c_str(), 1);
                        for (const char* who : {"page", "bare"}) {
                            if (std::string_view(who) == "bare" && !bare)
                                continue;
                            std::optional<ClipboardOwner> owner;
                            if (fromX)
                                owner.emplace(argv[0], shape, size);
                            ok = Spawn(argv[0], {"--child", who, control, shape, size, source}) && ok;
                        }
                    }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_paste: %s\n", e.what());
        ok = false;
    }
    server.reset();
    if (!runtime.empty())
        ::rmdir(runtime.c_str());
    return ok ? 0 : 1;
}
