#include "widgets/line_breaks.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// The line-breaking classes of the code page's characters. The toolkit resolves the
// ambiguous ones (section sign, fractions, daggers...) as alphabetic, and so do these.
enum Class : std::uint8_t {
    OP, CL, CP, QU, GL, EX, SY, IS, PR, PO, NU, AL, IN, HY, BA, BB, B2, // the pair table's
    CM, SP, CR, LF, BK, Other,
};
constexpr int kPairClasses = B2 + 1;

// What the pair table says of a place between a character of one class and one of another:
// Prohibited, Direct, Indirect (only after spaces), Combining (a mark: a break only after
// spaces, else it takes the class before it) and combining after an opening mark (the same,
// but no break).
enum Action : char { P = 'P', D = 'D', I = 'I', C = 'C', K = 'K' };

// The rules' pair table for these classes, as the toolkit tailors it for numbers (a break
// between a closing mark and a prefix, a prefix and an opening mark, a separator and a
// digit, where no number follows). The row is the class before the place, the column the
// class after it, marks last.
constexpr const char* kPairs[kPairClasses] = {
    // OP CL CP QU GL EX SY IS PR PO NU AL IN HY BA BB B2 CM
    "PPPPPPPPPPPPPPPPPK", // OP
    "DPPIIPPPDDDDIIIDDC", // CL
    "DPPIIPPPDDIIIIIDDC", // CP
    "PPPIIPPPIIIIIIIIIC", // QU
    "IPPIIPPPIIIIIIIIIC", // GL
    "DPPIIPPPDDDDIIIDDC", // EX
    "DPPIIPPPDDDDIIIDDC", // SY
    "DPPIIPPPDDDIIIIDDC", // IS
    "DPPIIPPPDDIIIIIDDC", // PR
    "DPPIIPPPDDIIIIIDDC", // PO
    "IPPIIPPPIIIIIIIDDC", // NU
    "IPPIIPPPIIIIIIIDDC", // AL
    "DPPIIPPPDDDDIIIDDC", // IN
    "DPPIDPPPDDIDIIIDDC", // HY
    "DPPIDPPPDDDDIIIDDC", // BA
    "IPPIIPPPIIIIIIIIIC", // BB
    "DPPIIPPPDDDDIIIDPC", // B2
};

// Numbers: no break inside (prefix)? (opening mark | hyphen)? digit (digit | separator)*
// (closing mark)? (prefix)?, the toolkit's way, which clears the breaks inside a number
// once it is over.
enum Number : std::uint8_t { NX, NPrefix, NOpen, NDigit, NSeparator, NClose };
enum NumberStep : std::uint8_t { None, Start, Continue, Break };
constexpr NumberStep kNumberSteps[6][6] = {
    // NX     Prefix    Open      Digit     Separator Close
    {None, Start, Start, Start, None, None}, // NX
    {None, Start, Continue, Continue, None, None}, // Prefix
    {None, Start, Start, Continue, None, None}, // Open
    {Break, Break, Break, Continue, Continue, Continue}, // Digit
    {Break, Break, Break, Continue, Continue, Continue}, // Separator
    {Break, Continue, Break, Break, Break, Break}, // Close
};

struct Properties {
    Class cls = Other;
    Number number = NX;
};

constexpr Number NumberClass(Class cls, bool math)
{
    switch (cls) {
    case AL:
        // A mathematical symbol is a separator inside a number.
        return math ? NSeparator : NX;
    case PR:
    case PO:
        return NPrefix;
    case OP:
    case HY:
        return NOpen;
    case NU:
        return NDigit;
    case SY:
    case IS:
        return NSeparator;
    case CL:
    case CP:
        return NClose;
    default:
        return NX;
    }
}

constexpr std::array<Properties, 256> MakeLatin()
{
    std::array<Class, 256> classes {};
    for (int c = 0; c < 256; ++c)
        classes[std::size_t(c)] = AL;
    const auto set = [&classes](char16_t c, Class cls) { classes[c] = cls; };
    const auto setEach = [&classes](std::u16string_view chars, Class cls) {
        for (char16_t c : chars)
            classes[c] = cls;
    };
    for (char16_t c = 0x00; c < 0x20; ++c)
        set(c, CM);
    for (char16_t c = 0x7F; c < 0xA0; ++c)
        set(c, CM);
    set(u'\t', BA);
    set(u'\n', LF);
    set(u'\v', BK);
    set(u'\f', BK);
    set(u'\r', CR);
    set(0x85, BK);
    set(u' ', SP);
    setEach(u"!?", EX);
    setEach(u"\"'\u00AB\u00BB", QU);
    setEach(u"$+\\\u00A3\u00A4\u00A5\u00B1", PR);
    setEach(u"%\u00A2\u00B0", PO);
    setEach(u"([{\u00A1\u00BF", OP);
    setEach(u")]", CP);
    set(u'}', CL);
    setEach(u",.:;", IS);
    set(u'/', SY);
    set(u'-', HY);
    for (char16_t c = u'0'; c <= u'9'; ++c)
        set(c, NU);
    set(0xA0, GL);
    set(u'|', BA);
    set(0xAD, BA);
    set(0xB4, BB);
    std::array<bool, 256> math {};
    for (char16_t c : std::u16string_view(u"<=>~\u00AC\u00D7\u00F7"))
        math[c] = true;
    std::array<Properties, 256> table {};
    for (std::size_t c = 0; c < 256; ++c)
        table[c] = {classes[c], NumberClass(classes[c], math[c])};
    return table;
}

constexpr std::array<Properties, 256> kLatin = MakeLatin();

// The code page's characters above Latin-1, found by hashing: the lookup of a character of
// every row of random bytes.
struct High {
    char16_t c = 0;
    Properties properties;
};
constexpr std::size_t kHighSize = 64;

constexpr std::size_t HighHash(char16_t c) { return (c ^ (c >> 5) ^ (c >> 9)) & (kHighSize - 1); }

constexpr std::array<High, kHighSize> MakeHigh()
{
    struct Entry {
        char16_t c;
        Class cls;
    };
    constexpr Entry entries[] = {
        {0x20AC, PR}, // euro sign
        {0x2030, PO}, // per mille sign
        {0x201A, OP}, {0x201E, OP}, // low quotation marks
        {0x2026, IN}, // ellipsis
        {0x2013, BA}, // en dash
        {0x2014, B2}, // em dash
        {0x2018, QU}, {0x2019, QU}, {0x201C, QU}, {0x201D, QU}, {0x2039, QU}, {0x203A, QU},
        // Letters and modifiers; daggers, bullet and trade mark, ambiguous, as alphabetic.
        {0x0192, AL}, {0x02C6, AL}, {0x0160, AL}, {0x0152, AL}, {0x017D, AL}, {0x02DC, AL}, {0x0161, AL},
        {0x0153, AL}, {0x017E, AL}, {0x0178, AL}, {0x2020, AL}, {0x2021, AL}, {0x2022, AL}, {0x2122, AL},
    };
    std::array<High, kHighSize> table {};
    for (const Entry& entry : entries) {
        std::size_t at = HighHash(entry.c);
        while (table[at].c != 0)
            at = (at + 1) & (kHighSize - 1);
        table[at] = {entry.c, {entry.cls, NumberClass(entry.cls, false)}};
    }
    return table;
}

constexpr std::array<High, kHighSize> kHigh = MakeHigh();

Q_ALWAYS_INLINE Properties OtherOf(char16_t c)
{
    for (std::size_t at = HighHash(c);; at = (at + 1) & (kHighSize - 1)) {
        if (kHigh[at].c == c)
            return kHigh[at].properties;
        if (kHigh[at].c == 0)
            return {};
    }
}

Q_ALWAYS_INLINE Properties Of(char16_t c)
{
    if (c < 256) [[likely]]
        return kLatin[c];
    return OtherOf(c);
}

// The rules' state after a character: the class before, the class the next pair is read
// from (a mark takes the one before it) and the number being read.
struct BreakState {
    Class before = LF;
    Class base = LF;
    Number number = NX;
    qsizetype numberStart = 0;
};

// What the rules do at a character of class cls after one of class before, the next pair
// being read from base: whether they break before it (before what a number that ends later
// clears), whether the character takes part in a number, and the base after it.
struct Outcome {
    bool breaks = false;
    bool number = false;
    Class base = AL;
};

constexpr Outcome Rules(Class before, Class base, Class cls)
{
    if (before >= CR) {
        // A line's end: a break after it, but never inside CR LF.
        return {before != CR || cls != LF, false, cls == CM ? AL : cls};
    }
    if (cls >= SP) {
        // No break before white space or a line's end; spaces leave the class before them.
        return {false, false, cls != SP ? cls : base};
    }
    if (cls == CM && before != SP) {
        // A mark goes with what it follows.
        return {false, false, base};
    }
    // After a line's end, and for a mark, the rules read the pair as after a letter.
    const Class row = base == CM || base >= SP ? AL : base;
    switch (kPairs[row][cls == CM ? kPairClasses : cls]) {
    case D:
        return {true, true, cls};
    case I:
        return {before == SP, true, cls};
    case C:
        return {before == SP, true, before == SP ? cls : base};
    case K:
        return {false, true, before == SP ? cls : base};
    default:
        return {false, true, cls};
    }
}

// Rules() for every class before, base and class, packed: bit 0 the break, bit 1 the number,
// the base above them. Random text meets the rules' cases at random, and a table read
// costs no guess of which case comes next.
constexpr int kClasses = Other;
using Outcomes = std::array<std::array<std::array<std::uint8_t, kClasses>, kClasses>, kClasses>;

constexpr Outcomes MakeOutcomes()
{
    Outcomes table {};
    for (int before = 0; before < kClasses; ++before)
        for (int base = 0; base < kClasses; ++base)
            for (int cls = 0; cls < kClasses; ++cls) {
                const Outcome o = Rules(Class(before), Class(base), Class(cls));
                table[std::size_t(before)][std::size_t(base)][std::size_t(cls)]
                        = std::uint8_t((o.breaks ? 1 : 0) | (o.number ? 2 : 0) | (int(o.base) << 2));
            }
    return table;
}

constexpr Outcomes kOutcomes = MakeOutcomes();

// The rules at character c, position i: whether they break before it, before what a number
// that ends later clears; ended is the start of a number that ended at c, whose breaks after
// its start and before c are cleared, else -1. False for a character of no class here.
Q_ALWAYS_INLINE bool Step(BreakState& s, char16_t c, qsizetype i, bool& breaks, qsizetype& ended)
{
    const Properties p = Of(c);
    if (p.cls == Other) [[unlikely]] {
        breaks = false;
        ended = -1;
        return false;
    }
    const std::uint8_t outcome = kOutcomes[s.before][s.base][p.cls];
    breaks = (outcome & 1) != 0;
    const bool inNumber = (outcome & 2) != 0;
    const NumberStep step = kNumberSteps[s.number][p.number];
    ended = inNumber && step == Break ? s.numberStart : -1;
    s.numberStart = inNumber && step == Start ? i : s.numberStart;
    const Number next = step == Break || step == None ? NX : p.number;
    s.number = inNumber ? next : s.number;
    s.base = Class(outcome >> 2);
    s.before = p.cls;
    return true;
}

// Whether a number that holds position at, in state s after it, ends with its breaks cleared
// before the text's end at to, which it does once a digit is in it.
bool ClearedLater(BreakState s, QStringView text, qsizetype at, qsizetype to)
{
    for (qsizetype i = at + 1; i < to; ++i) {
        bool breaks = false;
        qsizetype ended = -1;
        Step(s, text[i].unicode(), i, breaks, ended);
        if (ended >= 0)
            return ended < at;
        if (s.number == NX || s.numberStart >= at)
            return false;
    }
    return s.number != NX && s.numberStart < at && kNumberSteps[s.number][NX] == Break;
}

bool Known(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (Of(text[i].unicode()).cls == Other)
            return false;
    return true;
}

} // namespace

LineBreak CodePageLineBreak(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return at == text.size() ? LineBreak::Yes : LineBreak::No;
    if (!Known(text, 0, text.size()))
        return LineBreak::Unknown;
    BreakState s;
    bool breaks = false;
    qsizetype ended = -1;
    for (qsizetype i = 0; i < at; ++i)
        Step(s, text[i].unicode(), i, breaks, ended);
    Step(s, text[at].unicode(), at, breaks, ended);
    return breaks && !ClearedLater(s, text, at, text.size()) ? LineBreak::Yes : LineBreak::No;
}

struct CodePageBreaks::State : BreakState {
};

CodePageBreaks::CodePageBreaks() : state_(std::make_unique<State>()) {}
CodePageBreaks::~CodePageBreaks() = default;

LineBreak CodePageBreaks::At(QStringView text, qsizetype from, qsizetype at, qsizetype to)
{
    if (at == asked_ && from == from_ && to == askedTo_)
        return answer_;
    if (from != from_ || at < next_) {
        *state_ = State {};
        from_ = next_ = from;
        known_ = -1;
    }
    bool breaks = false;
    qsizetype ended = -1;
    for (; next_ <= at; ++next_) {
        if (!Step(*state_, text[next_].unicode(), next_, breaks, ended)) [[unlikely]] {
            from_ = -1;
            asked_ = -1;
            return LineBreak::Unknown;
        }
    }
    // Breaks is the rules' answer at `at`, which the next characters can still take back.
    LineBreak answer = LineBreak::No;
    if (known_ < next_)
        known_ = next_;
    for (; known_ < to; ++known_) {
        if (Of(text[known_].unicode()).cls == Other) [[unlikely]]
            break;
    }
    if (known_ < to) [[unlikely]]
        answer = LineBreak::Unknown;
    else if (breaks && (state_->number == NX || state_->numberStart >= at || !ClearedLater(*state_, text, at, to)))
        answer = LineBreak::Yes;
    asked_ = at;
    askedTo_ = to;
    answer_ = answer;
    return answer;
}
