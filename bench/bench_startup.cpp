// Start-up of the program beside plain Qt Widgets windows of the same size: the time from
// exec to the window being mapped, and the resident memory once it is up. The goal is set
// against a window of the same kind in plain Qt (a tab control of six pages, a few line
// edits and labels, default font): whatever the program costs beyond that is its own. An
// empty window, which lays out and draws no text at all, shows what any window pays.
// Runs are interleaved (the order rotating per round) so that a slow phase of the machine
// hits all alike; the figures are medians over the rounds, after one unmeasured warm-up run
// of each that brings the shared libraries into the page cache.
//
//   bench_startup [rounds] [program empty-window [earlier-program]]
//
// (default: 15 rounds, built paths). An earlier build of the program, when given, runs as a
// fourth contender in the same rounds, so that a change is measured against the same noise.
//
// Uses $DISPLAY when set, otherwise a private Xvfb. Both executables run from copies in a
// private temporary folder, so the program's settings file never lands in the build tree,
// and each run ends with SIGTERM (SIGKILL if need be), so the program writes nothing.

#include "bench_support.h"
#include "private_x_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The same for both contenders: the first paint and whatever work is deferred past the
// mapping has happened by then.
constexpr auto kSettle = 500ms;
constexpr auto kMapTimeout = 20s;

// Thrown, so that the X server and the processes started so far are ended on the way out.
[[noreturn]] void Fail(const std::string& message)
{
    throw std::runtime_error(message);
}

// A private folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "bench_startup.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            Fail("mkdtemp: " + std::string(std::strerror(errno)));
        path_ = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Watches the root window for mappings and tells whose window was mapped.
class MapWatcher {
public:
    explicit MapWatcher(const std::string& display)
    {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            Fail("cannot connect to X display " + display);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        if (!atom)
            Fail("cannot intern _NET_WM_PID");
        pidAtom_ = atom->atom;
        std::free(atom);
        xcb_flush(connection_);
    }
    ~MapWatcher() { xcb_disconnect(connection_); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    // Forgets the mappings of earlier runs.
    void Drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
    }

    // Waits for a top-level window of pid to be mapped; the moment it was seen, or nothing
    // when the process ended or the time ran out.
    std::optional<Clock::time_point> WaitForMap(pid_t pid)
    {
        const Clock::time_point deadline = Clock::now() + kMapTimeout;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const Clock::time_point seen = Clock::now();
                bool mine = false;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
                    mine = BelongsTo(reinterpret_cast<xcb_map_notify_event_t*>(event)->window, pid, true);
                std::free(event);
                if (mine)
                    return seen;
            }
            if (xcb_connection_has_error(connection_))
                Fail("lost the X connection");
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms)
                return std::nullopt;
            pollfd waiting{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        }
    }

private:
    // A window manager maps its frame, not the client; the client is then its child.
    bool BelongsTo(xcb_window_t window, pid_t pid, bool lookAtChildren)
    {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        bool mine = false;
        if (property) {
            if (property->format == 32 && xcb_get_property_value_length(property) == 4)
                mine = *static_cast<const std::uint32_t*>(xcb_get_property_value(property))
                       == static_cast<std::uint32_t>(pid);
            std::free(property);
        }
        if (mine || !lookAtChildren)
            return mine;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !mine; ++i)
            mine = BelongsTo(children[i], pid, false);
        std::free(tree);
        return mine;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = 0;
};

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Ends the process without letting it close its window (closing would write its settings).
void Stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + 2s;
    while (Clock::now() < deadline) {
        const pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
        if (ended == pid || (ended < 0 && errno == ECHILD))
            return;
        std::this_thread::sleep_for(5ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

struct Contender {
    std::string name;
    fs::path program; // the private copy
    std::vector<std::string> arguments;
    std::vector<double> milliseconds;
    std::vector<double> residentMiB;
};

class Runner {
public:
    Runner(const std::string& display, fs::path folder)
        : folder_(std::move(folder))
        , watcher_(display)
    {
        for (char** variable = environ; *variable; ++variable) {
            const std::string entry = *variable;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
                environment_.push_back(entry);
        }
        environment_.push_back("DISPLAY=" + display);
        environment_.push_back("QT_QPA_PLATFORM=xcb");
    }

    // One run; false when the window never appeared.
    bool Run(Contender& contender, bool measure)
    {
        std::error_code ignored;
        fs::remove(folder_ / "settings.ini", ignored);

        std::vector<char*> envp;
        for (std::string& entry : environment_)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = contender.program.string();
        std::vector<std::string> arguments = contender.arguments;
        std::vector<char*> argv = {program.data()};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        watcher_.Drain();
        const Clock::time_point started = Clock::now();
        const pid_t pid = ::fork();
        if (pid < 0)
            Fail("fork: " + std::string(std::strerror(errno)));
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (::chdir(folder_.c_str()) != 0)
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        std::optional<Clock::time_point> mapped;
        try {
            mapped = watcher_.WaitForMap(pid);
        } catch (...) {
            Stop(pid);
            throw;
        }
        if (!mapped) {
            Stop(pid);
            std::fprintf(stderr, "bench_startup: %s showed no window\n", contender.name.c_str());
            return false;
        }
        std::this_thread::sleep_for(kSettle);
        const long resident = ResidentKiB(pid);
        Stop(pid);
        fs::remove(folder_ / "settings.ini", ignored);
        if (measure) {
            contender.milliseconds.push_back(std::chrono::duration<double, std::milli>(*mapped - started).count());
            contender.residentMiB.push_back(static_cast<double>(resident) / 1024.0);
        }
        return true;
    }

private:
    fs::path folder_;
    MapWatcher watcher_;
    std::vector<std::string> environment_;
};

int Benchmark(int argc, char* argv[])
{
    int rounds = 15;
    fs::path program = QUORVEX_PROGRAM;
    fs::path empty = QUORVEX_EMPTY_WINDOW;
    std::optional<fs::path> earlier;
    if (argc >= 2)
        rounds = std::max(1, std::atoi(argv[1]));
    if (argc == 4 || argc == 5) {
        program = argv[2];
        empty = argv[3];
        if (argc == 5)
            earlier = argv[4];
    } else if (argc != 1 && argc != 2) {
        std::fprintf(stderr, "usage: bench_startup [rounds] [program empty-window [earlier-program]]\n");
        return 2;
    }

    std::optional<PrivateXServer> server;
    std::string display;
    if (const char* set = std::getenv("DISPLAY"); set && *set) {
        display = set;
    } else {
        server.emplace();
        display = server->Display();
    }

    const TemporaryFolder temporary;
    const fs::path& folder = temporary.Path();
    std::vector<Contender> contenders = {{"quorvex", folder / "quorvex", {}, {}, {}},
                                         {"empty window", folder / "bench_empty_window", {}, {}, {}},
                                         {"tabs and text", folder / "bench_empty_window", {"--text"}, {}, {}}};
    fs::copy_file(program, contenders[0].program);
    fs::copy_file(empty, contenders[1].program);
    if (earlier) {
        contenders.push_back({"earlier build", folder / "quorvex-earlier", {}, {}, {}});
        fs::copy_file(*earlier, contenders.back().program);
    }
    const std::size_t count = contenders.size();

    bool ok = true;
    Runner runner(display, folder);
    for (Contender& contender : contenders)
        ok = ok && runner.Run(contender, false);
    for (int round = 0; round < rounds && ok; ++round) {
        for (std::size_t i = 0; i < count && ok; ++i)
            ok = runner.Run(contenders[(i + static_cast<std::size_t>(round)) % count], true);
    }
    if (!ok)
        return 1;

    std::printf("start-up on display %s%s, %d interleaved rounds, memory read %lld ms after mapping\n",
                display.c_str(), server ? " (private Xvfb)" : "", rounds,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(kSettle).count()));
    std::printf("%-14s %12s %10s %10s %14s\n", "", "to map (ms)", "min", "max", "resident (MiB)");
    for (const Contender& c : contenders)
        std::printf("%-14s %12.1f %10.1f %10.1f %14.1f\n", c.name.c_str(), Median(c.milliseconds),
                    *std::min_element(c.milliseconds.begin(), c.milliseconds.end()),
                    *std::max_element(c.milliseconds.begin(), c.milliseconds.end()), Median(c.residentMiB));
    // Against the plain window with tabs and text, the floor; against the empty one for scale.
    const double timeRatio = Median(contenders[0].milliseconds) / Median(contenders[2].milliseconds);
    const double memoryRatio = Median(contenders[0].residentMiB) / Median(contenders[2].residentMiB);
    std::printf("ratio quorvex/tabs and text: time %.3f, memory %.3f (goal <= 1.15 each: %s, %s)\n", timeRatio,
                memoryRatio, timeRatio <= 1.15 ? "met" : "missed", memoryRatio <= 1.15 ? "met" : "missed");
    std::printf("ratio quorvex/empty: time %.3f, memory %.3f (for comparison only)\n",
                Median(contenders[0].milliseconds) / Median(contenders[1].milliseconds),
                Median(contenders[0].residentMiB) / Median(contenders[1].residentMiB));
    if (earlier)
        std::printf("ratio earlier build/tabs and text: time %.3f, memory %.3f\n",
                    Median(contenders[3].milliseconds) / Median(contenders[2].milliseconds),
                    Median(contenders[3].residentMiB) / Median(contenders[2].residentMiB));
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    try {
        return Benchmark(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_startup: %s\n", error.what());
        return 1;
    }
}
