// Random user input on the real window: a seeded stream of key presses, typed and pasted
// text, clicks on every control, page switches, slider moves, stay-on-top toggles and the
// memo's menu. After every event the window must still hold together; a crash, an event
// that takes longer than 2 s, an exception that leaves an event handler or a warning from
// Qt fails the run.
// The seed is printed at the start, and a failure prints the last events, so a run can be
// replayed, if need be with every event printed as it starts:
//   QUORVEX_MONKEY_SEED=<seed> QUORVEX_MONKEY_EVENTS=<count> QUORVEX_MONKEY_TRACE=1 tst_monkey
// QUORVEX_MONKEY_HUGE_KIB=<n> bounds the huge texts pasted into the fields (100 KiB to
// 512 KiB by default), QUORVEX_MONKEY_MEMO_HUGE_KIB=<n> those pasted into the memos (100 KiB
// to 6 MiB by default).

#include "form_fixture.h"

#include "rules/codepage.h"
#include "rules/settings_format.h"
#include "convert/number_text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ itself, while Clang answers through __has_feature. That query
// sits in an #if of its own because a compiler without __has_feature could not parse the call.
#define QUORVEX_MONKEY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define QUORVEX_MONKEY_SANITIZED 1
#endif
#endif
#ifdef QUORVEX_MONKEY_SANITIZED
// The sanitizer runtime calls this callback just before it ends the process. A sanitizer report
// does not pass through std::terminate, so without the callback the last events would not be
// printed.
extern "C" void __sanitizer_set_death_callback(void (*callback)());
#endif

namespace {

constexpr std::uint64_t kDefaultSeed = 20060802;
// Above the 20000 events from which the two coverage checks at the end of the run apply, so a
// default run must also have clicked every control and checked the hex field.
constexpr long long kDefaultEvents = 100000;
// Huge pasted texts: 100 KiB up to this many KiB, into a field and into a memo. A memo
// costs what is on screen, whatever it holds; the fields' String2Hex rebuild does not.
constexpr long long kDefaultHugeKiB = 512;
// In KiB like the one above; the test multiplies by 1024, so a memo paste is sized at up to
// 6,291,456 characters by default.
constexpr long long kDefaultMemoHugeKiB = 6 * 1024;
// The sanitizers slow every event two to four times; the unsanitized run holds the line.
#ifdef QUORVEX_MONKEY_SANITIZED
constexpr qint64 kHangMs = 3 * 2000;
#else
constexpr qint64 kHangMs = 2000;
#endif
// An event still running after this long will never end: the run is ended from outside.
constexpr std::chrono::seconds kStuck{20};
// Copies of whole fields would otherwise feed pastes that grow threefold with each dump.
constexpr qsizetype kClipboardLimit = 64 * 1024;

// splitmix64: the same stream from a seed with every compiler and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // The state only ever grows by an odd constant, with unsigned wrap-around, so it passes
    // through all 2^64 values before it repeats. The shifts and multiplications mix a copy and
    // never feed back into the state.
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
    // Both ends are included: Between(0, 4) asks for Below(5). high must not be less than low,
    // since high = low - 1 would make the divisor in Below zero.
    int Between(int low, int high) { return low + static_cast<int>(Below(static_cast<std::size_t>(high - low + 1))); }
    // True once in n calls on average. It takes one number from the stream whatever the answer, so
    // an added or removed call shifts every later choice of a seed.
    bool OneIn(std::size_t n) { return Below(n) == 0; }
    // The list must not be empty, as Below(0) divides by zero. The result refers into the list,
    // which has to outlive its use.
    template <class T>
    const T& Pick(const std::vector<T>& items) { return items[Below(items.size())]; }

private:
    std::uint64_t state_;
};

// The last events, for the report of a failure, a crash or an event that never ends.
class EventLog {
public:
    // The lock is needed because the watchdog's thread may read the entries while the test's
    // thread adds one. A traced entry is printed at once, so the last line on stderr names the
    // event that was running when the process died.
    void Add(std::string entry)
    {
        const std::lock_guard lock(mutex_);
        if (trace_)
            std::fprintf(stderr, "%s\n", entry.c_str());
        // The oldest entry goes before the new one comes, so there are never more than 50.
        if (entries_.size() == kKept)
            entries_.pop_front();
        entries_.push_back(std::move(entry));
    }
    // Oldest entry first, one indented line each. It takes the same non-recursive mutex as Add, so
    // it must not be called with the lock held.
    std::string Tail() const
    {
        const std::lock_guard lock(mutex_);
        std::string tail;
        for (const std::string& entry : entries_)
            tail += "  " + entry + "\n";
        return tail;
    }
    // Written without the lock: the test sets it before the first event, and Add is its only
    // reader.
    void SetTrace(bool on) { trace_ = on; }

private:
    static constexpr std::size_t kKept = 50;
    mutable std::mutex mutex_;
    std::deque<std::string> entries_;
    bool trace_ = false;
};

// Points at the log inside the running Monkey and owns nothing. It is global because a terminate
// handler and the sanitizer's callback take no arguments; the test clears it before the Monkey is
// destroyed.
EventLog* runningLog = nullptr;
std::uint64_t runningSeed = 0;

// Shared by the watchdog, the terminate handler and the sanitizer's callback. Outside a run the
// pointer is null and nothing is printed, which matters because the sanitizer's callback stays
// registered after the run.
void PrintTail()
{
    if (runningLog)
        std::fprintf(stderr, "monkey seed %llu, last events:\n%s", static_cast<unsigned long long>(runningSeed),
                     runningLog->Tail().c_str());
}

// Reports an event that never returns, which the run itself cannot do.
class Watchdog {
public:
    Watchdog()
        : thread_([this] { Watch(); })
    {
    }
    // The flag is set under the mutex so that Watch cannot test it, miss the notification and then
    // go to sleep. The notification ends the wait at once instead of after up to 200 ms, and join
    // makes sure the thread is gone before the members it uses.
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // The start time is stored before the index. The other way round, Watch could see the new
    // index with the start time of an earlier event, or with the initial zero, and report a hang
    // that is none.
    void Begin(long long index)
    {
        started_.store(std::chrono::steady_clock::now().time_since_epoch().count());
        running_.store(index);
    }
    // A negative index means that no event is running, and Watch then skips its check.
    void End() { running_.store(-1); }

private:
    void Watch()
    {
        std::unique_lock lock(mutex_);
        // The wait returns true only once stop_ is set, so the body runs after each 200 ms that
        // pass without it. An event that hangs is therefore reported shortly after its 20 s are
        // over, not exactly then.
        while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) {
            const long long index = running_.load();
            if (index < 0)
                continue;
            using Clock = std::chrono::steady_clock;
            // The atomic holds the clock's bare tick count, so the point in time is rebuilt from
            // it before it is compared.
            const auto started = Clock::time_point(Clock::duration(started_.load()));
            if (std::chrono::steady_clock::now() - started < kStuck)
                continue;
            std::fprintf(stderr, "FAIL: monkey event #%lld has not ended after %lld s\n", index,
                         static_cast<long long>(kStuck.count()));
            PrintTail();
            // The hanging event blocks the test's thread, so nothing there can return or clean up;
            // the process is ended from this thread, after the log is out.
            std::abort();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<long long> running_{-1};
    std::atomic<std::chrono::steady_clock::rep> started_{0};
    // Declared last on purpose: members are initialized in this order, so the mutex, the flag and
    // the atomics are ready when the thread starts to read them.
    std::thread thread_;
};

// The test's application: an exception that leaves an event handler, past every error
// boundary of the program, is kept for the running event instead of ending the program.
class MonkeyApplication : public QApplication {
public:
    using QApplication::QApplication;

    // Qt delivers events through this virtual function, nested loops of menus and dialogs
    // included. Catching here stops an exception at the innermost delivery, before it unwinds
    // through Qt's own event loop, and the run goes on until Step looks at what was kept.
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            escaped.push_back(std::string("std::exception \"") + error.what() + "\"");
        } catch (...) {
            escaped.push_back("an exception not derived from std::exception");
        }
        // After an exception the event counts as not handled.
        return false;
    }

    // Step empties the list before each event and fails the run with the first entry found after
    // it. It is static so that Step needs no pointer to the application object.
    static inline std::vector<std::string> escaped;
};

// A widget without a name of its own, or with one of Qt's internal "qt_" names, is described by
// its path from the nearest named ancestor: the viewport "qt_scrollarea_viewport" of a widget
// named Memo1 becomes "Memo1/scrollarea_viewport".
std::string Name(const QWidget* widget)
{
    if (!widget)
        return "(nothing)";
    const std::string name = widget->objectName().toStdString();
    if (!name.empty() && !name.starts_with("qt_"))
        return name;
    const std::string own = name.empty() ? widget->metaObject()->className() : name.substr(3);
    return widget->parentWidget() ? Name(widget->parentWidget()) + "/" + own : own;
}

// The start of a text as the log shows it, with its length.
std::string Preview(const QString& text)
{
    std::string shown;
    for (qsizetype i = 0; i < std::min<qsizetype>(text.size(), 24); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x20 && c < 0x7F && c != u'\\') {
            shown += static_cast<char>(c);
        } else {
            // An escape is six characters and its terminator, as %04X of a 16-bit unit never needs
            // more than four digits.
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            shown += escaped;
        }
    }
    return "\"" + shown + (text.size() > 24 ? "\"..." : "\"") + " (" + std::to_string(text.size()) + " units)";
}

std::string Describe(QPoint point)
{
    return "(" + std::to_string(point.x()) + "," + std::to_string(point.y()) + ")";
}

// A key press with the name it has in the log and in the counters.
struct NamedKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
};

const std::vector<NamedKey>& NamedKeys()
{
    // Shift+Tab is listed as Key_Backtab because that is the key Qt reports for it. Keys are
    // picked by their index, so a key added, removed or moved here changes what every seed
    // replays.
    static const std::vector<NamedKey> keys{
        {Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
        {Qt::Key_Delete, Qt::NoModifier, "Delete"},
        {Qt::Key_Tab, Qt::NoModifier, "Tab"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
        {Qt::Key_Tab, Qt::ControlModifier, "Ctrl+Tab"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Tab"},
        {Qt::Key_Left, Qt::NoModifier, "Left"},
        {Qt::Key_Right, Qt::NoModifier, "Right"},
        {Qt::Key_Up, Qt::NoModifier, "Up"},
        {Qt::Key_Down, Qt::NoModifier, "Down"},
        {Qt::Key_Left, Qt::ShiftModifier, "Shift+Left"},
        {Qt::Key_Right, Qt::ShiftModifier, "Shift+Right"},
        {Qt::Key_Home, Qt::NoModifier, "Home"},
        {Qt::Key_End, Qt::NoModifier, "End"},
        {Qt::Key_Home, Qt::ShiftModifier, "Shift+Home"},
        {Qt::Key_End, Qt::ShiftModifier, "Shift+End"},
        {Qt::Key_PageUp, Qt::NoModifier, "PageUp"},
        {Qt::Key_PageDown, Qt::NoModifier, "PageDown"},
        {Qt::Key_Return, Qt::NoModifier, "Return"},
        {Qt::Key_Enter, Qt::KeypadModifier, "Enter"},
        {Qt::Key_Space, Qt::NoModifier, "Space"},
        {Qt::Key_Escape, Qt::NoModifier, "Escape"},
        {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
        {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"},
        {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"},
        {Qt::Key_X, Qt::ControlModifier, "Ctrl+X"},
        {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Z"},
        {Qt::Key_Y, Qt::ControlModifier, "Ctrl+Y"},
        {Qt::Key_Insert, Qt::ShiftModifier, "Shift+Insert"},
        {Qt::Key_F10, Qt::ShiftModifier, "Shift+F10"},
        {Qt::Key_Menu, Qt::NoModifier, "Menu"},
    };
    return keys;
}

// One character as a keystroke's text: mostly bytes of the code page, also NUL, letters
// the code page lacks, surrogate pairs, lone surrogates and invisible formatting marks.
QString RandomUnit(Random& random)
{
    // Tab, CR and LF are among these, so a single keystroke's text can carry a line break. The
    // order is part of what a seed means, as in the list of keys.
    static const std::vector<char16_t> specials{0x0000, 0x2028, 0x2029, 0xFEFF, 0xFFFD, 0x0301, 0x00A0,
                                                0x20AC, 0x0009, 0x000D, 0x000A, 0xFFFC, 0x200B, 0xFDD0};
    // Cases 0 to 4 come up once in ten each; the other five values fall to the default, so half of
    // the results are a single byte turned into text.
    switch (random.Below(10)) {
    case 0:
        return QStringLiteral("\u03A9"); // Ω
    case 1:
        // Outside the basic plane, so this one character is two UTF-16 units; callers must not
        // take the result to be one unit long.
        return QString::fromUtf16(u"\U0001F600");
    case 2:
        // 0xD800 to 0xDFFF: the high and the low surrogates alike, each without its partner.
        return QString(QChar(static_cast<char16_t>(0xD800 + random.Below(0x800))));
    case 3:
        return QString(QChar(random.Pick(specials)));
    case 4:
        // U+0100 to U+2FFF, since Below(0x2F00) ends at 0x2EFF.
        return QString(QChar(static_cast<char16_t>(0x0100 + random.Below(0x2F00))));
    default: {
        const std::string byte(1, static_cast<char>(random.Below(256)));
        return ToQString(byte);
    }
    }
}

QString RandomBytes(Random& random, std::size_t size)
{
    // Every byte value is equally likely, NUL included, so a text of some length will usually hold
    // several NULs.
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random.Below(256));
    return ToQString(bytes);
}

// Hex pairs as a dump holds them, spaced or dense, in rows of 16 or in one, with now and
// then a pair that is not one.
QString RandomDump(Random& random, std::size_t pairs)
{
    static const char digits[] = "0123456789ABCDEF";
    static const std::vector<QString> rowEnds{QString(), QStringLiteral("\r\n"), QStringLiteral("\n")};
    const QString separator = random.OneIn(2) ? QStringLiteral(" ") : QString();
    const QString rowEnd = random.Pick(rowEnds);
    // Applies to the whole dump at the end, the odd characters among the pairs included.
    const bool lower = random.OneIn(6);
    QString dump;
    // Two digits and a separator for each pair. Row ends are not counted in, which costs no more
    // than a reallocation.
    dump.reserve(static_cast<qsizetype>(pairs * 3));
    for (std::size_t i = 0; i < pairs; ++i) {
        // One pair in 400 is replaced by an arbitrary character, so a short dump is mostly intact
        // while one of thousands of pairs is almost sure to have a fault somewhere.
        if (random.OneIn(400)) {
            dump += RandomUnit(random);
        } else {
            dump += QChar(static_cast<char16_t>(digits[random.Below(16)]));
            dump += QChar(static_cast<char16_t>(digits[random.Below(16)]));
        }
        dump += separator;
        // True for the pairs 15, 31, 47 and so on, the last of each row. The separator comes
        // first, so a row of a spaced dump ends in a space and then the line break, and a full
        // last row has its line break too.
        if (i % 16 == 15)
            dump += rowEnd;
    }
    return lower ? dump.toLower() : dump;
}

// Each position of the alphabet is equally likely, so a character listed twice would come twice as
// often. The alphabet must not be empty.
QString RandomDigits(Random& random, const char* alphabet, std::size_t size)
{
    const std::size_t count = std::char_traits<char>::length(alphabet);
    QString text;
    for (std::size_t i = 0; i < size; ++i)
        text += QChar(static_cast<char16_t>(alphabet[random.Below(count)]));
    return text;
}

// The kind is a string literal for the log and needs no owner. The huge flag makes Paste plan the
// steps that clear the text away again.
struct PasteText {
    QString text;
    const char* kind;
    bool huge = false;
};

PasteText RandomPaste(Random& random)
{
    switch (random.Below(7)) {
    case 0:
        // 0 to 64 bytes, so an empty paste is among the cases.
        return {RandomBytes(random, random.Below(65)), "bytes"};
    case 1:
        // 1 to 24 digits. A 64-bit value has at most 16 hex digits, so the lengths lie on both
        // sides of what converts.
        return {RandomDigits(random, random.OneIn(3) ? "0123456789ABCDEFabcdef-" : "0123456789ABCDEF",
                             1 + random.Below(24)),
                "hex"};
    case 2:
        return {(random.OneIn(3) ? QStringLiteral("-") : QString())
                    + RandomDigits(random, "0123456789", 1 + random.Below(24)),
                "decimal"};
    case 3:
        return {RandomDump(random, 1 + random.Below(200)), "dump"};
    case 4: {
        QString text;
        for (std::size_t n = 1 + random.Below(32); n > 0; --n)
            text += RandomUnit(random);
        return {text, "unicode"};
    }
    case 5: {
        QString text = RandomDigits(random, "0123456789ABCDEF", 1 + random.Below(8));
        // The position runs from 0 to the length itself, so the NUL can come before the first
        // digit, between two or after the last: four digits give five places.
        text.insert(static_cast<qsizetype>(random.Below(static_cast<std::size_t>(text.size()) + 1)), QChar(0));
        return {text, "with NUL"};
    }
    default:
        return {QString(static_cast<qsizetype>(1 + random.Below(40)), QChar(0)), "NULs"};
    }
}

// 100 KiB (or the limit, if smaller) to limit characters. The text comes from a stream of
// its own, so that the events after it are the same whatever the limit.
PasteText RandomHugePaste(Random& random, std::size_t limit)
{
    Random own(random.Next());
    // With the limit at 512 KiB the size is 102400 + Below(421889), at most 524288. With a limit
    // under 100 KiB both ends are the limit and the size is exactly that. Taking the smaller of
    // the two keeps the unsigned subtraction below from wrapping.
    const std::size_t least = std::min<std::size_t>(100 * 1024, limit);
    const std::size_t size = least + own.Below(limit - least + 1);
    switch (own.Below(5)) {
    case 0:
        return {RandomBytes(own, size), "huge bytes", true};
    case 1:
        // A spaced pair takes three characters, so this comes to about the wanted size; a dense
        // dump comes to about two thirds of it.
        return {RandomDump(own, size / 3), "huge dump", true};
    case 2:
        return {RandomDigits(own, "0123456789ABCDEF", size), "huge hex digits", true};
    case 3:
        return {QString(static_cast<qsizetype>(size), QLatin1Char('A')), "huge run of A", true};
    default: {
        // A block of 64 random characters is drawn once and repeated, which is far cheaper than
        // drawing each. The added repetition makes up for the division rounding down, so the text
        // is not shorter than asked.
        QString unit;
        for (int n = 0; n < 64; ++n)
            unit += RandomUnit(own);
        return {unit.repeated(static_cast<qsizetype>(size) / unit.size() + 1), "huge unicode", true};
    }
    }
}

} // namespace

class MonkeyTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the test itself, so the warnings of the whole run are covered.
    void initTestCase() { FailOnQtWarnings(); }
    void randomInputKeepsTheWindowConsistent();
};

namespace {

// One run of random events on one window.
class Monkey {
public:
    // hugeLimit, memoHugeLimit: the most characters of a huge text pasted into a field, a memo.
    Monkey(FormFixture& fixture, std::uint64_t seed, std::size_t hugeLimit, std::size_t memoHugeLimit);

    // One event and the checks after it; the reason when the run fails.
    std::optional<std::string> Step(long long index);
    std::string Summary(qint64 elapsedMs) const;
    const EventLog& Log() const { return log_; }
    EventLog& Log() { return log_; }
    // Comparisons made between the hex and the decimal field; a long run that made none is counted
    // as failed.
    long long HexChecks() const { return hexChecks_; }
    std::size_t ControlsNeverClicked() const;

private:
    void Act();
    void Note(const std::string& entry);

    QWidget* KeyTarget() const;
    void PressKey();
    void TypeUnit();
    void Paste(const PasteText& paste);
    void ClickControl();
    void ClickTab();
    void ShowPage(QWidget* page);
    QWidget* PageOf(QWidget* widget) const;
    void MoveSlider();
    void ToggleStayOnTop();
    void OpenMemoMenu();
    void CloseWhatOpened();
    void Wheel(QWidget* receiver, QPoint position);

    std::optional<std::string> BrokenInvariant(const std::string& hexBefore, std::size_t messages);
    std::optional<std::string> MemoFault(TMemo* memo);

    // Held by reference, as is its form's ui: the fixture has to outlive the Monkey.
    FormFixture& f_;
    Ui::TForm1& ui_;
    // The one stream behind every choice, also those made in CloseWhatOpened while a menu's own
    // loop runs. The order of the calls is thus part of what a seed replays.
    Random random_;
    std::size_t hugeLimit_;
    std::size_t memoHugeLimit_;
    EventLog log_;
    long long index_ = 0;
    // Where the event's keystroke went, or null if the event set none. It is only compared with
    // the hex field and never dereferenced, so it does no harm if that widget, a menu for
    // instance, is gone by then.
    QWidget* keystrokeTarget_ = nullptr;
    // Steps that must follow a huge paste, first in, first out. Act runs one of them per event
    // before it draws anything new, so each is timed and checked as an event of its own.
    std::deque<std::function<void()>> script_;
    // With an interval of zero it fires whenever an event loop is idle, the nested loop of an open
    // menu included.
    QTimer closer_;
    // Set while CloseWhatOpened is at work, because the keys it sends can run event loops in which
    // the timer fires again.
    bool closing_ = false;
    std::vector<std::string> unexpected_;

    std::vector<QWidget*> controls_;
    // Has an entry for every control from the start, so one that was never clicked shows as a zero
    // and is not just absent.
    std::map<QWidget*, long long> clicks_;
    std::vector<TEdit*> edits_;
    std::vector<TMemo*> memos_;
    // Edits each memo's view reported, and how many of them were last looked at.
    std::map<TMemo*, long long> revision_;
    // A missing entry reads as 0 while revision_ starts at 1, so the first look at a memo always
    // reads its text.
    std::map<TMemo*, long long> checkedRevision_;

    // Holds a total for each kind of event and one for each named key; Summary leaves out those
    // that start with "key ".
    std::map<std::string, long long> counts_;
    long long dialogs_ = 0;
    long long displays_ = 0;
    long long popupsClosed_ = 0;
    long long reactivations_ = 0;
    long long hexChecks_ = 0;
    std::string eventNotes_;
    // Below any real time, so the first event becomes the slowest even if it took 0 ms.
    qint64 slowestMs_ = -1;
    std::string slowest_;
};

Monkey::Monkey(FormFixture& fixture, std::uint64_t seed, std::size_t hugeLimit, std::size_t memoHugeLimit)
    : f_(fixture)
    , ui_(fixture.ui())
    , random_(seed)
    , hugeLimit_(hugeLimit)
    , memoHugeLimit_(memoHugeLimit)
{
    edits_ = {ui_.Edit1, ui_.Edit2, ui_.Edit4, ui_.Edit3, ui_.Edit5};
    memos_ = {ui_.Memo1, ui_.Memo2, ui_.Memo3};
    for (TMemo* memo : memos_) {
        revision_[memo] = 1;
        // Changes are just counted here. However many come within one event, the memo's text is
        // read through once after it.
        QObject::connect(memo, &TextView::textChanged, memo, [this, memo] { ++revision_[memo]; });
    }
    // Widgets without a name or with one of Qt's internal names are left out, and so are menus,
    // which CloseWhatOpened deals with once they are open.
    for (QWidget* widget : f_.form()->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !qobject_cast<QMenu*>(widget))
            controls_.push_back(widget);
    }
    // The form is not among its own children, so it is added by hand. While the window is visible
    // this also keeps ClickControl's list of candidates from being empty.
    controls_.push_back(f_.form());
    for (TMemo* memo : memos_)
        controls_.push_back(memo->verticalScrollBar());
    for (QWidget* control : controls_)
        clicks_[control] = 0;
    // Menus and dialogs run their own event loops; this closes them from inside.
    closer_.setInterval(0);
    // The timer is a member and also the context of its connection, so no call can come after the
    // Monkey is gone.
    QObject::connect(&closer_, &QTimer::timeout, &closer_, [this] { CloseWhatOpened(); });
    closer_.start();
}

// Controls whose count is still zero. The test takes any for a failure in runs of 20000 events or
// more; a shorter run may well miss some.
std::size_t Monkey::ControlsNeverClicked() const
{
    return static_cast<std::size_t>(
        std::count_if(clicks_.begin(), clicks_.end(), [](const auto& click) { return click.second == 0; }));
}

// Called before the action it describes, so that an event which crashes or hangs is already in the
// log. The entries of one event are also joined with "; " to describe the slowest event in the
// summary.
void Monkey::Note(const std::string& entry)
{
    eventNotes_ += (eventNotes_.empty() ? "" : "; ") + entry;
    log_.Add("#" + std::to_string(index_) + " " + entry);
}

// Clears what the last event left, runs one event and then looks at the outcome, from what broke
// out of a handler to the state of the window. The first fault found is returned and the run ends
// with it.
std::optional<std::string> Monkey::Step(long long index)
{
    index_ = index;
    eventNotes_.clear();
    keystrokeTarget_ = nullptr;
    // Taken before the event, so that BrokenInvariant can tell whether a keystroke changed the hex
    // field.
    const std::string hexBefore = ui_.Edit1->Text();
    MonkeyApplication::escaped.clear();
    unexpected_.clear();

    // The offscreen platform hands the activation to no window once a menu has closed; a
    // window manager gives it back to the window the menu belonged to.
    if (!f_.form()->isActiveWindow()) {
        // This comes after the lists are cleared, so a fault during the reactivation counts
        // against this event, but before the clock starts, so its time does not.
        ++reactivations_;
        f_.form()->activateWindow();
        QCoreApplication::processEvents();
    }

    QElapsedTimer clock;
    clock.start();
    std::optional<std::string> failure;
    try {
        Act();
        // Lets posted events and due timers run now, so that their cost and their faults belong to
        // the event that caused them and not to the next one.
        QCoreApplication::processEvents();
    } catch (const std::exception& error) {
        failure = std::string("an exception reached the monkey: ") + error.what();
    } catch (...) {
        failure = "an exception not derived from std::exception reached the monkey";
    }
    const qint64 elapsed = clock.elapsed();
    // Only a longer time replaces the record, so of equally slow events the first is kept.
    if (elapsed > slowestMs_) {
        slowestMs_ = elapsed;
        slowest_ = "#" + std::to_string(index) + " " + eventNotes_;
    }
    if (failure)
        return failure;
    if (!MonkeyApplication::escaped.empty())
        return "an exception left an event handler: " + MonkeyApplication::escaped.front();
    if (elapsed > kHangMs)
        return "the event took " + std::to_string(elapsed) + " ms";
    if (!unexpected_.empty())
        return "a window opened that should not: " + unexpected_.front();

    // The number of messages goes on to BrokenInvariant: a keystroke that was answered with a
    // message is not expected to have converted.
    const std::vector<ShownMessage> messages = f_.recorder.Take();
    for (const ShownMessage& message : messages)
        ++(message.kind == ShownMessage::Kind::ErrorDialog ? dialogs_ : displays_);
    // With the default limits a huge text has at least about 68000 characters, more than the 65536
    // allowed, so it is dropped after its paste and a later Ctrl+V cannot insert it again.
    if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard->text().size() > kClipboardLimit)
        clipboard->clear();
    return BrokenInvariant(hexBefore, messages.size());
}

// The window's own state after every event: the three rules of the window, and that each
// field shows exactly what it holds.
std::optional<std::string> Monkey::BrokenInvariant(const std::string& hexBefore, std::size_t messages)
{
    Form1Window* form = f_.form();
    const int position = ui_.TrackBar1->Position();
    // Position 0 stands for level 35 and position 55 for 255, the highest level there is.
    if (form->AlphaBlendValue() != 4 * position + 35)
        return "opacity " + std::to_string(form->AlphaBlendValue()) + " with the slider at " + std::to_string(position);
    // Qt keeps the opacity as a fraction from 0 to 1. Rounding brings the whole level back, as 35
    // / 255 is not exact; cutting the fraction off could give one level too few.
    if (qRound(form->windowOpacity() * 255) != form->AlphaBlendValue())
        return "the window's opacity " + std::to_string(form->windowOpacity()) + " is not its level "
            + std::to_string(form->AlphaBlendValue());

    for (TEdit* edit : edits_) {
        // A field has two layers, the bytes the control holds and the text its model shows. Each
        // is searched for a NUL, then the two are compared after conversion.
        if (edit->Text().find('\0') != std::string::npos)
            return Name(edit) + " holds a NUL";
        if (edit->Model().Text().contains(QChar(0)))
            return Name(edit) + " shows a NUL";
        if (ToQString(edit->Text()) != edit->Model().Text())
            return Name(edit) + " shows " + Preview(edit->Model().Text()) + " but holds "
                + Preview(ToQString(edit->Text()));
    }
    for (TMemo* memo : memos_) {
        if (std::optional<std::string> fault = MemoFault(memo))
            return fault;
    }

    // A keystroke the hex field took and converted without a word: the decimal field
    // follows it.
    TEdit* hex = ui_.Edit1;
    // Each condition drops a case in which the decimal field need not follow: the key went
    // elsewhere, the focus has moved on, a message was shown, the text is as before, or the field
    // is empty.
    if (keystrokeTarget_ == hex && QApplication::focusWidget() == hex && messages == 0 && hex->Text() != hexBefore
        && !hex->Text().empty()) {
        ++hexChecks_;
        std::string expected;
        try {
            // The "$" marks the text as hexadecimal: with FF in the hex field, "$FF" converts to
            // 255, and that is what the decimal field must show.
            expected = IntToDecText(TextToInt64("$" + hex->Text()));
        } catch (const ConversionError& error) {
            // The failure to convert is a fault in itself, since the field took the text without
            // complaint.
            return "the hex field took \"" + hex->Text() + "\" without a message, yet it does not convert: "
                + error.what();
        }
        if (ui_.Edit2->Text() != expected)
            return "the hex field holds \"" + hex->Text() + "\" but the decimal field \"" + ui_.Edit2->Text()
                + "\" instead of \"" + expected + "\"";
    }
    return std::nullopt;
}

// No NUL and nothing outside the code page, for a memo whose text changed since the last
// look.
std::optional<std::string> Monkey::MemoFault(TMemo* memo)
{
    // Reading a memo of several MiB after every event would cost more than the events themselves,
    // so an unchanged one is skipped.
    const long long revision = revision_[memo];
    long long& checked = checkedRevision_[memo];
    if (checked == revision)
        return std::nullopt;
    checked = revision;
    // What the memo's view shows, read past the control layer.
    const QString& text = static_cast<TextView*>(memo)->Model().Text();
    // Counted from 0 by the line feeds passed so far, to say in a report where the fault is.
    long long paragraph = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // UnicodeToCodePage answers '?' for a character the code page lacks, so a real question
        // mark has to be let through before its answer means anything. A line feed is the
        // paragraph separator and allowed; a NUL or CR is not.
        const char16_t c = text.at(i).unicode();
        if (c == u'\n')
            ++paragraph;
        else if (c == 0)
            return Name(memo) + " holds a NUL in paragraph " + std::to_string(paragraph);
        else if (c == u'\r')
            return Name(memo) + " holds a CR in paragraph " + std::to_string(paragraph);
        else if (c != u'?' && UnicodeToCodePage(c) == '?')
            return Name(memo) + " holds U+" + QString::number(c, 16).toUpper().toStdString()
                + ", which the code page has not, in paragraph " + std::to_string(paragraph) + ": "
                + Preview(text.mid(std::max<qsizetype>(0, i - 8), 24));
    }
    return std::nullopt;
}

void Monkey::Act()
{
    if (!script_.empty()) {
        // The step is moved out of the queue before it runs, so nothing it does can touch the
        // function being executed. No number is drawn to choose a scripted step.
        const std::function<void()> next = std::move(script_.front());
        script_.pop_front();
        next();
        return;
    }
    // Out of 1000 events 490 press a key, 80 type a character, 80 paste, 230 click a control, 50
    // click a tab, 35 move the slider, 20 toggle stay-on-top and 15 open the memo's menu. One
    // paste in 250 is huge, some 30 in 100000 events.
    const std::size_t roll = random_.Below(1000);
    if (roll < 490)
        PressKey();
    else if (roll < 570)
        TypeUnit();
    else if (roll < 650)
        Paste(random_.OneIn(250)
                  ? RandomHugePaste(random_, qobject_cast<TMemo*>(KeyTarget()) ? memoHugeLimit_ : hugeLimit_)
                  : RandomPaste(random_));
    else if (roll < 880)
        ClickControl();
    else if (roll < 930)
        ClickTab();
    else if (roll < 965)
        MoveSlider();
    else if (roll < 985)
        ToggleStayOnTop();
    else
        OpenMemoMenu();
}

// Keys go where the user's keys go: to an open menu, else to the focus, else the window.
QWidget* Monkey::KeyTarget() const
{
    // A menu that has a focus widget of its own passes the keys on to it. The form is the last
    // resort, so the result is not null.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return f_.form();
}

void Monkey::PressKey()
{
    QWidget* target = KeyTarget();
    keystrokeTarget_ = target;
    // Half of the presses are hex digits or a minus, a fifth any printable character and the rest
    // a named key.
    const std::size_t roll = random_.Below(10);
    if (roll < 5) {
        static const char* const kinds[] = {"0123456789ABCDEFabcdef-", "0123456789ABCDEF"};
        // Of the rolls 0 to 4 the even ones take the mixed alphabet and the odd ones the capitals,
        // three to two.
        const char* alphabet = kinds[roll % 2];
        const char c = alphabet[random_.Below(std::char_traits<char>::length(alphabet))];
        Note(std::string("key '") + c + "' -> " + Name(target));
        QTest::keyClick(target, c);
    } else if (roll < 7) {
        // 0x20 to 0x7E, the printable ASCII characters including the space.
        const char c = static_cast<char>(0x20 + random_.Below(0x5F));
        Note(std::string("key '") + c + "' -> " + Name(target));
        QTest::keyClick(target, c);
    } else {
        const NamedKey& key = random_.Pick(NamedKeys());
        Note(std::string("key ") + key.name + " -> " + Name(target));
        counts_[std::string("key ") + key.name]++;
        QTest::keyClick(target, key.key, key.modifiers);
    }
    counts_["keys"]++;
}

void Monkey::TypeUnit()
{
    QWidget* target = KeyTarget();
    keystrokeTarget_ = target;
    const QString unit = RandomUnit(random_);
    Note("type " + Preview(unit) + " -> " + Name(target));
    // The key code says nothing, so the widget has only the event's text to go by, as with a
    // character that no plain key produces.
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, unit, Qt::NoModifier);
    counts_["typed characters"]++;
}

void Monkey::Paste(const PasteText& paste)
{
    QWidget* target = KeyTarget();
    keystrokeTarget_ = target;
    const bool huge = paste.huge;
    const bool shiftInsert = random_.OneIn(6);
    Note(std::string("paste ") + paste.kind + " " + Preview(paste.text) + (shiftInsert ? " with Shift+Insert" : "")
         + " -> " + Name(target));
    // The text goes through the real clipboard and a real key, so the target's own paste handling
    // runs. It stays there for a later Ctrl+V unless Step finds it too long.
    QGuiApplication::clipboard()->setText(paste.text);
    if (shiftInsert)
        QTest::keyClick(target, Qt::Key_Insert, Qt::ShiftModifier);
    else
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    counts_[huge ? "huge pastes" : "pastes"]++;
    if (!huge)
        return;
    // A few keys into the huge text, then the user goes back to it and takes it away again:
    // each event on a MiB costs a dump of it, and the run has many more events to make.
    for (int keys = random_.Between(0, 4); keys > 0; --keys)
        script_.push_back([this] { PressKey(); });
    // The target is held by a QPointer because the keys in between may destroy it, a menu for
    // instance. It then reads as null, PageOf finds no page for it, and the step goes on with
    // whatever has the focus.
    script_.push_back([this, pasted = QPointer<QWidget>(target)] {
        if (QWidget* page = PageOf(pasted); page && QApplication::focusWidget() != pasted) {
            // The page has to be in front first, as its controls cannot be clicked while another
            // one is shown.
            ShowPage(page);
            auto* area = qobject_cast<QAbstractScrollArea*>(pasted.data());
            QWidget* receiver = area ? area->viewport() : pasted.data();
            Note("click " + Name(receiver) + " (back to the huge text)");
            QTest::mouseClick(receiver, Qt::LeftButton, Qt::NoModifier, QPoint(4, receiver->height() / 2));
        }
        QWidget* focus = KeyTarget();
        Note("key Ctrl+A -> " + Name(focus) + " (after a huge paste)");
        keystrokeTarget_ = focus;
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    });
    // Select and delete are two events, so each gets the whole time limit and its own checks. The
    // target is looked up again because the focus may have changed in between.
    script_.push_back([this] {
        QWidget* focus = KeyTarget();
        Note("key Delete -> " + Name(focus) + " (after a huge paste)");
        keystrokeTarget_ = focus;
        QTest::keyClick(focus, Qt::Key_Delete);
    });
}

// The page a control sits on, if any.
QWidget* Monkey::PageOf(QWidget* widget) const
{
    // Goes up from the widget itself to the first ancestor that is a page of the tab control,
    // where indexOf is not -1. A null widget, or one outside the pages, gives null.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (ui_.PageControl1->indexOf(w) >= 0)
            return w;
    }
    return nullptr;
}

void Monkey::Wheel(QWidget* receiver, QPoint position)
{
    // 120 is one notch of an ordinary wheel in Qt's units; a positive value turns it away from the
    // user.
    const int delta = random_.OneIn(2) ? 120 : -120;
    Note("wheel " + std::to_string(delta) + " over " + Name(receiver) + " at " + Describe(position));
    QWheelEvent wheel(position, receiver->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(receiver, &wheel);
}

// A click anywhere on a control the user can see: fields, memos, boxes, buttons, labels,
// the pages and the window.
void Monkey::ClickControl()
{
    // Most clicks go into the text fields, where most of the handling is.
    const bool field = random_.Below(10) < 8;
    std::vector<QWidget*> visible;
    for (QWidget* control : controls_) {
        if (control->isVisible() && (!field || qobject_cast<TEdit*>(control) || qobject_cast<TMemo*>(control)))
            visible.push_back(control);
    }
    // The page in front may have no text field; then any visible control will do, as Pick needs a
    // list that is not empty.
    if (visible.empty()) {
        for (QWidget* control : controls_) {
            if (control->isVisible())
                visible.push_back(control);
        }
    }
    QWidget* control = random_.Pick(visible);
    // Counts every gesture below, the wheel as well.
    clicks_[control]++;
    auto* area = qobject_cast<QAbstractScrollArea*>(control);
    // A scroll area gets its mouse input through its viewport, so the event goes there and the
    // position is measured there.
    QWidget* receiver = area ? area->viewport() : control;
    // The outer max keeps the range valid for a control without any width or height, where the
    // position becomes 0.
    const QPoint position(random_.Between(0, std::max(0, receiver->width() - 1)),
                          random_.Between(0, std::max(0, receiver->height() - 1)));
    // 78 in 100 are single clicks, 5 double, 2 triple, 10 right clicks and 5 turns of the wheel.
    // Shift applies to the single click alone.
    const std::size_t roll = random_.Below(100);
    const Qt::KeyboardModifiers modifiers = random_.OneIn(10) ? Qt::ShiftModifier : Qt::NoModifier;
    const std::string where = Name(receiver) + " at " + Describe(position);
    if (roll < 78) {
        Note("click " + where + (modifiers ? " with Shift" : ""));
        QTest::mouseClick(receiver, Qt::LeftButton, modifiers, position);
    } else if (roll < 83) {
        Note("double-click " + where);
        QTest::mouseDClick(receiver, Qt::LeftButton, Qt::NoModifier, position);
    } else if (roll < 85) {
        Note("triple-click " + where);
        QTest::mouseDClick(receiver, Qt::LeftButton, Qt::NoModifier, position);
        QTest::mouseClick(receiver, Qt::LeftButton, Qt::NoModifier, position);
    } else if (roll < 95) {
        Note("right-click " + where);
        QTest::mouseClick(receiver, Qt::RightButton, Qt::NoModifier, position);
        // A context menu request normally comes from the window system along with the right click.
        // QTest sends the mouse events only, so the request is sent by hand.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, position, receiver->mapToGlobal(position));
        QApplication::sendEvent(receiver, &menu);
    } else {
        Wheel(receiver, position);
    }
    counts_["clicks"]++;
}

void Monkey::ClickTab()
{
    // The Convertor more often than the rest: its three fields carry the most rules.
    QTabBar* tabs = ui_.PageControl1->tabBar();
    // A third of the clicks go straight to this page and the others to any page, this one
    // included: with four pages it would get half of them.
    const int tab = random_.OneIn(3) ? ui_.PageControl1->indexOf(ui_.TabSheet1)
                                     : static_cast<int>(random_.Below(static_cast<std::size_t>(tabs->count())));
    // QRect's right and bottom are the last pixels inside the rectangle, which suits Between with
    // both ends included.
    const QRect rect = tabs->tabRect(tab);
    const QPoint position(random_.Between(rect.left(), rect.right()), random_.Between(rect.top(), rect.bottom()));
    Note("click tab " + tabs->tabText(tab).toStdString() + " at " + Describe(position));
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, position);
    counts_["page switches"]++;
}

// Switches as a user does, by a click in the middle of the tab, and does nothing, not even a log
// entry, if the page is already in front. The page must belong to PageControl1.
void Monkey::ShowPage(QWidget* page)
{
    if (ui_.PageControl1->currentWidget() == page)
        return;
    QTabBar* tabs = ui_.PageControl1->tabBar();
    const int tab = ui_.PageControl1->indexOf(page);
    Note("click tab " + tabs->tabText(tab).toStdString());
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(tab).center());
}

void Monkey::MoveSlider()
{
    ShowPage(ui_.TabSheet2);
    TTrackBar* slider = ui_.TrackBar1;
    const int width = slider->width();
    // Goes 20 pixels past both ends, so that a drag also leaves the slider.
    const auto anyX = [&] { return random_.Between(-20, width + 20); };
    // Estimates the middle of the handle, which travels between margins of 6 pixels, give or take
    // 3: at a width of 212 and half the maximum it is 6 + 200 / 2 = 106. The max guards against
    // division by zero.
    const auto handleX = [&] {
        return 6 + (width - 12) * slider->value() / std::max(1, slider->maximum()) + random_.Between(-3, 3);
    };
    const int y = slider->height() / 2;
    switch (random_.Below(5)) {
    case 0:
    case 1: {
        const QPoint from(random_.OneIn(3) ? anyX() : handleX(), y);
        const int moves = random_.Between(1, 4);
        // The whole route is drawn and logged before the button goes down, so the log is complete
        // if the drag crashes. There is at least one point, which the release needs.
        std::vector<QPoint> path;
        for (int i = 0; i < moves; ++i)
            path.emplace_back(anyX(), y + random_.Between(-10, 10));
        std::string route = Describe(from);
        for (const QPoint& point : path)
            route += " " + Describe(point);
        Note("drag slider " + route);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
        for (const QPoint& point : path)
            QTest::mouseMove(slider, point);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, path.back());
        break;
    }
    case 2: {
        const QPoint at(random_.Between(0, width - 1), y);
        const bool middle = random_.OneIn(3);
        Note(std::string(middle ? "middle-click" : "click") + " slider at " + Describe(at));
        QTest::mouseClick(slider, middle ? Qt::MiddleButton : Qt::LeftButton, Qt::NoModifier, at);
        break;
    }
    case 3: {
        static const std::vector<NamedKey> keys{
            {Qt::Key_Left, Qt::NoModifier, "Left"},     {Qt::Key_Right, Qt::NoModifier, "Right"},
            {Qt::Key_Up, Qt::NoModifier, "Up"},         {Qt::Key_Down, Qt::NoModifier, "Down"},
            {Qt::Key_Home, Qt::NoModifier, "Home"},     {Qt::Key_End, Qt::NoModifier, "End"},
            {Qt::Key_PageUp, Qt::NoModifier, "PageUp"}, {Qt::Key_PageDown, Qt::NoModifier, "PageDown"},
        };
        // Keys go to the focus, so without this click they would reach some other control.
        if (!slider->hasFocus()) {
            Note("click slider to focus it");
            QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(handleX(), y));
        }
        std::string names;
        std::vector<NamedKey> pressed;
        for (int n = random_.Between(1, 3); n > 0; --n) {
            pressed.push_back(random_.Pick(keys));
            names += std::string(" ") + pressed.back().name;
        }
        Note("keys" + names + " -> " + Name(KeyTarget()));
        // The target is looked up for each key, in case the one before has moved the focus.
        for (const NamedKey& key : pressed)
            QTest::keyClick(KeyTarget(), key.key, key.modifiers);
        break;
    }
    default:
        Wheel(slider, QPoint(random_.Between(0, width - 1), y));
    }
    counts_["slider moves"]++;
}

void Monkey::ToggleStayOnTop()
{
    ShowPage(ui_.TabSheet2);
    // Close to the left edge at half height, where the box and the start of its label are.
    const QPoint at(random_.Between(2, 20), ui_.CheckBox1->height() / 2);
    Note("click Stay on-top at " + Describe(at));
    QTest::mouseClick(ui_.CheckBox1, Qt::LeftButton, Qt::NoModifier, at);
    counts_["stay-on-top toggles"]++;
}

void Monkey::OpenMemoMenu()
{
    ShowPage(ui_.TabSheet4);
    TMemo* memo = ui_.Memo1;
    QWidget* viewport = memo->viewport();
    const QPoint at(random_.Between(0, viewport->width() - 1), random_.Between(0, viewport->height() - 1));
    if (random_.OneIn(2)) {
        // Shift+F10 opens the menu of whatever has the focus, so the memo must have it first.
        if (QApplication::focusWidget() != memo) {
            Note("click Memo1 at " + Describe(at));
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        }
        Note("key Shift+F10 -> " + Name(KeyTarget()));
        QTest::keyClick(KeyTarget(), Qt::Key_F10, Qt::ShiftModifier);
    } else {
        Note("right-click Memo1 at " + Describe(at));
        QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &menu);
    }
    counts_["memo menus"]++;
}

// Menus end with Escape or one of their items; the memo's own menu never with "Save to
// file...", whose dialog is the memo tests' business. Nothing else may open a window: the
// boxes go to the recorder.
void Monkey::CloseWhatOpened()
{
    if (closing_)
        return;
    // Puts the flag back on every way out, an exception included; left set, it would keep all
    // later menus from being closed.
    const QScopedValueRollback guard(closing_, true);
    // Closing one window can uncover or open another, hence the rounds. Their number is bounded so
    // that a window which refuses to close cannot hold the loop forever.
    for (int round = 0; round < 10; ++round) {
        // Modal windows come first, and each is noted as a fault for Step to report. It is still
        // closed, as its event loop would otherwise never return to Step.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            unexpected_.push_back(std::string(modal->metaObject()->className()) + " \""
                                  + modal->windowTitle().toStdString() + "\"");
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            continue;
        }
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        ++popupsClosed_;
        // The keys below may close and delete the popup, so it is only touched again through this
        // pointer.
        const QPointer<QWidget> open(popup);
        auto* menu = qobject_cast<QMenu*>(popup);
        if (menu && menu == f_.form()->PopupMenu1) {
            const bool clear = random_.OneIn(2);
            // Added to the log directly and indented, as a detail of the event that opened the
            // menu; Note would number it as an action of its own.
            log_.Add(std::string("    in the memo's menu: ") + (clear ? "C (Clear)" : "Escape"));
            QTest::keyClick(menu, clear ? Qt::Key_C : Qt::Key_Escape);
        } else if (menu && random_.OneIn(2)) {
            const int steps = random_.Between(1, 8);
            log_.Add("    in " + Name(menu) + ": Down x" + std::to_string(steps) + ", Return");
            for (int i = 0; i < steps; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            log_.Add("    in " + Name(popup) + ": Escape");
            QTest::keyClick(popup, Qt::Key_Escape);
        }
        // Return may have landed on an item that does not close the menu. Closing it here lets the
        // menu's loop, and with it the event, come to an end.
        if (open && open->isVisible() && QApplication::activePopupWidget() == open)
            open->close();
    }
}

std::string Monkey::Summary(qint64 elapsedMs) const
{
    std::string text = "monkey: " + std::to_string(index_ + 1) + " events in " + std::to_string(elapsedMs) + " ms;";
    for (const auto& [name, count] : counts_) {
        if (!name.starts_with("key "))
            text += " " + name + " " + std::to_string(count) + ",";
    }
    std::size_t clicked = 0;
    for (const auto& entry : clicks_)
        clicked += entry.second > 0 ? 1 : 0;
    text += " controls clicked " + std::to_string(clicked) + " of " + std::to_string(clicks_.size()) + ",";
    text += " menus closed " + std::to_string(popupsClosed_) + ", window reactivated "
        + std::to_string(reactivations_) + ", error dialogs " + std::to_string(dialogs_)
        + ", error displays " + std::to_string(displays_) + ", hex follow-ups checked " + std::to_string(hexChecks_)
        + "; slowest event " + std::to_string(slowestMs_) + " ms: " + slowest_;
    return text;
}

// An unset, empty or malformed variable gives the fallback: "12k" is not a number, while "0" is
// one and counts.
long long EnvNumber(const char* name, long long fallback)
{
    bool ok = false;
    const long long value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

void MonkeyTest::randomInputKeepsTheWindowConsistent()
{
    const auto seed =
        static_cast<std::uint64_t>(EnvNumber("QUORVEX_MONKEY_SEED", static_cast<long long>(kDefaultSeed)));
    const long long events = EnvNumber("QUORVEX_MONKEY_EVENTS", kDefaultEvents);
    // At least 1 KiB, so that a huge text always has a size above zero.
    const long long hugeKiB = std::max(1LL, EnvNumber("QUORVEX_MONKEY_HUGE_KIB", kDefaultHugeKiB));
    const long long memoHugeKiB = std::max(1LL, EnvNumber("QUORVEX_MONKEY_MEMO_HUGE_KIB", kDefaultMemoHugeKiB));
    qInfo("monkey seed %llu, events %lld, huge texts up to %lld KiB, into memos %lld KiB",
          static_cast<unsigned long long>(seed), events, hugeKiB, memoHugeKiB);

    FormFixture f;
    // Each stay-on-top change reads the settings file again.
    QFile settings(QString::fromStdString(f.SettingsPath()));
    // A failed QVERIFY returns from the test at once, which is harmless here because the PATH and
    // the double-click interval are still untouched.
    QVERIFY(settings.open(QIODevice::WriteOnly));
    const std::string settingsText = SettingsFileText(100, 200, 30);
    settings.write(settingsText.data(), static_cast<qint64>(settingsText.size()));
    // Closed before the first event, so that the whole text is in the file when the program reads
    // it.
    settings.close();

    // The calculator button looks for its programs on the PATH: here it finds none.
    const QTemporaryDir emptyPath;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    // A click soon enough after a double click is a triple click, timed by the clock: with
    // no time allowed it is one only within an event, so a seed replays alike on any build.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int doubleClickInterval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(0);

    std::optional<std::string> failure;
    long long index = 0;
    QElapsedTimer clock;
    clock.start();
    {
        // In a block of its own, so that the Monkey and its timer are gone before the settings
        // below are put back, and the fixture outlives it.
        Monkey monkey(f, seed, static_cast<std::size_t>(hugeKiB) * 1024, static_cast<std::size_t>(memoHugeKiB) * 1024);
        monkey.Log().SetTrace(qEnvironmentVariableIsSet("QUORVEX_MONKEY_TRACE"));
        runningLog = &monkey.Log();
        runningSeed = seed;
        // A terminate handler may not return, so it prints the events and aborts. It captures
        // nothing, as a plain function pointer is required.
        const std::terminate_handler previousTerminate = std::set_terminate([] {
            std::fprintf(stderr, "FAIL: the monkey run ended by std::terminate\n");
            PrintTail();
            std::abort();
        });
#ifdef QUORVEX_MONKEY_SANITIZED
        __sanitizer_set_death_callback(PrintTail);
#endif
        {
            // The inner block joins the watchdog's thread right after the loop, so it can no
            // longer read the log when that is taken away.
            Watchdog watchdog;
            // The index still goes up once after the event that failed. If event #41 fails, index
            // ends at 42: the report names index - 1, and index is the number of events a replay
            // needs to reach it.
            for (; index < events && !failure; ++index) {
                watchdog.Begin(index);
                failure = monkey.Step(index);
                watchdog.End();
            }
        }
        qInfo("%s", monkey.Summary(clock.elapsed()).c_str());
        if (failure)
            failure = "monkey seed " + std::to_string(seed) + ", event #" + std::to_string(index - 1) + ": " + *failure
                + "\nreplay with QUORVEX_MONKEY_SEED=" + std::to_string(seed) + " QUORVEX_MONKEY_EVENTS="
                + std::to_string(index) + " QUORVEX_MONKEY_HUGE_KIB=" + std::to_string(hugeKiB)
                + " QUORVEX_MONKEY_MEMO_HUGE_KIB=" + std::to_string(memoHugeKiB) + "\nlast events:\n"
                + monkey.Log().Tail();
        else if (events >= 20000 && monkey.HexChecks() == 0)
            failure = "no keystroke into the hex field converted: the run checked nothing there";
        else if (events >= 20000 && monkey.ControlsNeverClicked() > 0)
            failure = std::to_string(monkey.ControlsNeverClicked()) + " controls were never clicked";
        // Cleared before the log it points to is destroyed at the end of this block.
        runningLog = nullptr;
        std::set_terminate(previousTerminate);
    }

    // The interval and the PATH belong to the whole process and are put back before QFAIL, which
    // returns from the function.
    hints->setMouseDoubleClickInterval(doubleClickInterval);
    qputenv("PATH", savedPath);
    if (failure)
        QFAIL(failure->c_str());
}

// The fixture's test main, with the application that keeps escaped exceptions.
int main(int argc, char* argv[])
{
    MonkeyApplication app(argc, argv);
    InitializeApplication();
    MonkeyTest test;
    return RequireWatchedWarnings(QTest::qExec(&test, argc, argv), argc, argv);
}

#include "tst_monkey.moc"
