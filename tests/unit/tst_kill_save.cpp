// Saves that survive a kill: a child process saves a memo and the settings file over and
// over, alternating between an old and a new content of each, and is killed with SIGKILL
// at random moments. After every kill each file must hold exactly one of its two contents,
// and nothing partial may lie beside it: the new file has no name until it is complete.
// Only a kill in the instant between naming the finished file and renaming it over the
// target may leave it, complete, under its hidden name, and the next completed save of
// that target must take it away. Where the file system has no unnamed files (played here
// by a seccomp filter that refuses O_TMPFILE as such a file system does), a killed save
// leaves its named temporary, a beginning of what it was to become, and the next save of
// that target takes it away too.

#include "rules/file_store.h"
#include "rules/settings_format.h"
#include "support/test_support.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
    std::string name;
    std::string oldContents;
    std::string newContents;
};

// The memo grows large enough that a kill often lands inside its write; the settings
// texts differ in length, so that a file rewritten in place would show.
std::vector<Target> MakeTargets(std::size_t memoSize)
{
    std::string longMemo;
    for (int i = 1; longMemo.size() < memoSize; ++i)
        longMemo += "Hex[1] = " + std::to_string(i) + "\r\n";
    return {
        {"memo.txt", "Hex[1] = 41\r\nDec[1] = 65\r\n", longMemo},
        {"settings.ini", SettingsFileText(325, 443, 55), SettingsFileText(-2000000000, 1024, 7)},
    };
}

std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string contents(std::filesystem::file_size(path), '\0');
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    contents.resize(static_cast<std::size_t>(in.gcount()));
    return contents;
}

// A named temporary of the file store beside name: "." name ".qvx-" and six letters or
// digits.
bool IsTemporaryOf(const std::string& file, const std::string& name)
{
    const std::string prefix = "." + name + ".qvx-";
    return file.size() == prefix.size() + 6 && file.starts_with(prefix)
           && std::all_of(file.begin() + static_cast<std::ptrdiff_t>(prefix.size()), file.end(),
                          [](unsigned char c) { return std::isalnum(c) != 0; });
}

// From here on openat() with O_TMPFILE fails with EOPNOTSUPP, as on a file system that
// has no unnamed files.
bool RefuseUnnamedFiles()
{
    return FailSystemCall(SYS_openat, EOPNOTSUPP, 2, O_TMPFILE & ~O_DIRECTORY);
}

// Saves every target in turn, old contents then new, until killed; saves only `rounds`
// rounds and ends normally when that is not 0. Runs in the forked child: it touches
// nothing but the file store and ends with _exit, never returning into the test.
[[noreturn]] void SaveLoop(const std::string& folder, const std::vector<Target>& targets, int rounds,
                           bool unnamed)
{
    if (!unnamed && !RefuseUnnamedFiles())
        ::_exit(4);
    try {
        for (int round = 0; rounds == 0 || round < rounds; ++round) {
            for (const Target& target : targets)
                ReplaceFileContents(folder + "/" + target.name,
                                    round % 2 == 0 ? target.newContents : target.oldContents);
        }
    } catch (...) {
        ::_exit(3);
    }
    ::_exit(0);
}

pid_t StartSaver(const std::string& folder, const std::vector<Target>& targets, int rounds,
                 bool unnamed = true)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        SaveLoop(folder, targets, rounds, unnamed);
    return pid;
}

// The child's end as text: "exit 0", "signal 9", ...
std::string Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::set<std::string> FolderEntries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

class TestKillSave : public QObject {
    Q_OBJECT

private slots:
    void completedSavesLeaveNoTemporary();
    void killedSavesLeaveOldOrNew_data();
    void killedSavesLeaveOldOrNew();
};

void TestKillSave::completedSavesLeaveNoTemporary()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::vector<Target> targets = MakeTargets(512 * 1024);

    // Three rounds: new, old, new.
    QCOMPARE(Reap(StartSaver(folder, targets, 3)), std::string("exit 0"));
    std::set<std::string> expected;
    for (const Target& target : targets) {
        expected.insert(target.name);
        QVERIFY(Slurp(folder + "/" + target.name) == target.newContents);
    }
    QCOMPARE(FolderEntries(folder), expected);
}

void TestKillSave::killedSavesLeaveOldOrNew_data()
{
    QTest::addColumn<qint64>("memoSize");
    QTest::addColumn<int>("kills");
    QTest::addColumn<bool>("someAfterASave");
    QTest::addColumn<bool>("unnamed");

    QTest::newRow("512 KiB memo") << qint64(512 * 1024) << 200 << true << true;
    // Killed saves of this size leave the disk busy writing back what they wrote, so later
    // saves take longer than the timed ones did, and most kills land inside the first.
    QTest::newRow("64 MiB memo") << qint64(64 << 20) << 24 << false << true;
    QTest::newRow("64 MiB memo, named temporaries") << qint64(64 << 20) << 24 << false << false;
}

void TestKillSave::killedSavesLeaveOldOrNew()
{
    QFETCH(qint64, memoSize);
    QFETCH(int, kills);
    QFETCH(bool, someAfterASave);
    QFETCH(bool, unnamed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::vector<Target> targets = MakeTargets(static_cast<std::size_t>(memoSize));
    // Written here without the file store: a child forked after the parent had used it
    // would inherit its generator of temporary names.
    for (const Target& target : targets)
        std::ofstream(folder + "/" + target.name, std::ios::binary) << target.oldContents;

    // Kills are spread over about three rounds of saving, as long as one takes here.
    const Clock::time_point calibrationStart = Clock::now();
    QCOMPARE(Reap(StartSaver(folder, targets, 4, unnamed)), std::string("exit 0"));
    const auto round = (Clock::now() - calibrationStart) / 4;
    const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(3 * round);

    const char* fixedSeed = std::getenv("QUORVEX_KILL_SEED");
    const unsigned seed = fixedSeed ? static_cast<unsigned>(std::strtoul(fixedSeed, nullptr, 10))
                                    : std::random_device{}();
    const auto roundUs = std::chrono::duration_cast<std::chrono::microseconds>(round).count();
    qInfo("seed %u (QUORVEX_KILL_SEED=%u replays the delays), one round of saves %lld us", seed, seed,
          static_cast<long long>(roundUs));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(0, spread.count());

    std::map<std::string, std::map<std::string, int>> seen; // target -> "old"/"new" -> kills
    int killsLeavingTemporary = 0;
    const Clock::time_point start = Clock::now();
    for (int kill = 1; kill <= kills; ++kill) {
        const long long delayUs = delay(random);
        const pid_t pid = StartSaver(folder, targets, 0, unnamed);
        QVERIFY2(pid > 0, "fork failed");
        const timespec pause{static_cast<time_t>(delayUs / 1000000),
                             static_cast<long>(delayUs % 1000000) * 1000};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        const std::string end = Reap(pid);
        QVERIFY2(end == "signal 9", ("kill " + std::to_string(kill) + ": the saver ended with " + end
                                     + " (exit 3: a save failed)").c_str());

        for (const Target& target : targets) {
            const std::string contents = Slurp(folder + "/" + target.name);
            const bool isOld = contents == target.oldContents;
            QVERIFY2(isOld || contents == target.newContents,
                     ("kill " + std::to_string(kill) + " after " + std::to_string(delayUs) + " us: "
                      + target.name + " holds " + std::to_string(contents.size())
                      + " bytes, neither old nor new").c_str());
            ++seen[target.name][isOld ? "old" : "new"];
        }

        // What else is there is a temporary, from this kill or one whose target has not been
        // saved since: finished where it had no name while it was written.
        int complete = 0;
        for (const std::string& name : FolderEntries(folder)) {
            const auto isTarget = [&](const Target& t) { return t.name == name; };
            if (std::any_of(targets.begin(), targets.end(), isTarget))
                continue;
            const auto owner = std::find_if(targets.begin(), targets.end(),
                                            [&](const Target& t) { return IsTemporaryOf(name, t.name); });
            QVERIFY2(owner != targets.end(), ("kill " + std::to_string(kill) + " left " + name).c_str());
            const std::string left = Slurp(folder + "/" + name);
            const bool whole = left == owner->oldContents || left == owner->newContents;
            const bool begun = owner->oldContents.starts_with(left) || owner->newContents.starts_with(left);
            QVERIFY2(unnamed ? whole : begun,
                     ("kill " + std::to_string(kill) + " left " + name + " with " + std::to_string(left.size())
                      + " bytes, " + (unnamed ? "a partial file" : "something else")).c_str());
            ++complete;
        }
        QVERIFY2(complete <= static_cast<int>(targets.size()),
                 ("kill " + std::to_string(kill) + " left " + std::to_string(complete)
                  + " temporaries; a save removes its target's before it starts").c_str());
        killsLeavingTemporary += complete;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);

    qInfo("%d kills in %lld ms; %d temporaries seen; memo old %d / new %d, settings old %d / new %d",
          kills, static_cast<long long>(elapsed.count()), killsLeavingTemporary, seen["memo.txt"]["old"],
          seen["memo.txt"]["new"], seen["settings.ini"]["old"], seen["settings.ini"]["new"]);
    // Otherwise every kill came before the first save ended, and nothing was tried.
    QVERIFY2(!someAfterASave || (seen["memo.txt"]["new"] > 0 && seen["settings.ini"]["new"] > 0),
             "no kill came after a completed save: the delays do not cover the saves");

    // A save that runs to its end leaves each target alone in the folder.
    QCOMPARE(Reap(StartSaver(folder, targets, 1, unnamed)), std::string("exit 0"));
    std::set<std::string> expected;
    for (const Target& target : targets)
        expected.insert(target.name);
    QCOMPARE(FolderEntries(folder), expected);
}

QTEST_GUILESS_MAIN(TestKillSave)
#include "tst_kill_save.moc"
