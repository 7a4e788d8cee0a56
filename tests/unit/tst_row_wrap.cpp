// The memo's rows: where greedy word wrap breaks, the lines counted from the rows, and,
// above all, that rows kept up to date edit by edit are exactly the rows of a wrap from
// scratch, over texts of every shape the program meets and the edits a user makes.

#include "widgets/row_wrap.h"
#include "widgets/text_measure.h"

#include <functional>
#include <memory>
#include <vector>

#include <QFont>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Whole units: most characters 1 wide, W and M 2, format characters nothing; "AV" kerned,
// "f" reaching half a unit past its advance; "ij" one glyph 1.5 wide, "iji" not one.
class FixedMeasure : public TextMeasure {
public:
    qreal Advance(char16_t c, char16_t next) const override
    {
        if (QChar(c).category() == QChar::Other_Format)
            return 0;
        const qreal width = c == u'W' || c == u'M' ? 2 : 1;
        return c == u'A' && next == u'V' ? width - 0.5 : width;
    }
    qreal Overhang(char16_t c) const override { return c == u'f' ? 0.5 : 0; }
    qreal TabStop() const override { return 4; }
    bool Joins(char16_t a, char16_t b) const override { return (a == u'i' && b == u'j') || (a == u'j' && b == u'i'); }
    qsizetype GlyphLength(QStringView text) const override { return text.startsWith(u"ij") ? 2 : 1; }
    qreal GlyphAdvance(QStringView, char16_t) const override { return 1.5; }
    qreal GlyphOverhang(QStringView) const override { return 0; }
};

QStringList Rows(const RowWrap& wrap, const QString& text)
{
    QStringList rows;
    for (qsizetype row = 0; row < wrap.RowCount(); ++row)
        rows << text.mid(wrap.RowStart(row), wrap.RowEnd(row) - wrap.RowStart(row));
    return rows;
}

// The first row where two wraps differ, or an empty text when they agree.
QString Difference(const RowWrap& kept, const RowWrap& fresh)
{
    const qsizetype rows = std::min(kept.RowCount(), fresh.RowCount());
    for (qsizetype row = 0; row < rows; ++row) {
        if (kept.RowStart(row) != fresh.RowStart(row) || kept.EndsParagraph(row) != fresh.EndsParagraph(row))
            return u"row %1 starts at %2 (%3) kept, %4 (%5) from scratch"_s.arg(row)
                    .arg(kept.RowStart(row)).arg(kept.EndsParagraph(row)).arg(fresh.RowStart(row)).arg(fresh.EndsParagraph(row));
    }
    if (kept.RowCount() != fresh.RowCount())
        return u"%1 rows kept, %2 from scratch"_s.arg(kept.RowCount()).arg(fresh.RowCount());
    return {};
}

// Texts of the program's shapes, the same in every run.
class Shapes {
public:
    explicit Shapes(quint32 seed) : random_(seed) {}

    QString Word(int longest = 12)
    {
        static const QString letters = u"abcdefghijklmnopqrstuvwxyzAVWMf"_s;
        QString word;
        const int length = 1 + int(random_.bounded(longest));
        for (int i = 0; i < length; ++i)
            word += letters.at(random_.bounded(letters.size()));
        return word;
    }
    QString Words(qsizetype size, const QString& between = u" "_s)
    {
        QString text;
        while (text.size() < size)
            text += Word() + between;
        return text;
    }
    QString Lines(qsizetype size, int longest, const QString& end)
    {
        QString text;
        while (text.size() < size) {
            const int length = int(random_.bounded(longest + 1));
            QString line;
            while (line.size() < length)
                line += Word() + u' ';
            text += line.left(length) + end;
        }
        return text;
    }
    QString Digits(qsizetype count)
    {
        QString text;
        for (qsizetype i = 0; i < count; ++i)
            text += QChar(u"0123456789ABCDEF"[random_.bounded(16)]);
        return text;
    }
    QString SpacedDump(qsizetype size)
    {
        QString text;
        while (text.size() < size)
            text += Digits(2) + u' ';
        return text;
    }
    QString Runs(qsizetype size, int run)
    {
        QString text;
        while (text.size() < size)
            text += Digits(run) + (random_.bounded(4) ? u" "_s : u"\n"_s);
        return text;
    }
    // Runs of f, which the font draws two a glyph, amid lower-case hex digits and "i" and "l"
    // that join an f before them.
    QString FRuns(qsizetype size)
    {
        QString text;
        while (text.size() < size) {
            text += QString(1 + int(random_.bounded(24)), u'f') + QChar(u"0123456789abcdefil"[random_.bounded(18)]);
            if (random_.bounded(12) == 0)
                text += u' ';
        }
        return text;
    }
    QString TrailingSpaces(qsizetype size)
    {
        QString text;
        while (text.size() < size)
            text += Word() + u' ' + Word() + QString(int(random_.bounded(50)), u' ') + (random_.bounded(3) ? u"\t"_s : QString()) + u'\n';
        return text;
    }
    QString EmptyParagraphs(qsizetype size)
    {
        QString text;
        while (text.size() < size)
            text += QString(int(random_.bounded(4)), u'\n') + Word() + u' ' + Word();
        return text;
    }
    // Punctuation, numbers, no-break spaces, soft hyphens, accented and combining letters:
    // the places where the line-breaking rules decide.
    QString Punctuated(qsizetype size)
    {
        static const QStringList pieces {
            u"http://a.example/b-c?d=e"_s, u"1,234.56"_s, u"(see)"_s, u"\"quoted\""_s, u"well-known"_s,
            u"a/b/c"_s, u"100%"_s, u"$12"_s, u"caf\u00E9"_s, u"e\u0301t\u00E9"_s, u"no\u00A0break"_s,
            u"soft\u00ADhyphen"_s, u"end."_s, u"x--y"_s, u"[1]"_s, u"\u00BFqu\u00E9?"_s, u"\u2014dash\u2014"_s,
        };
        QString text;
        while (text.size() < size)
            text += (random_.bounded(3) ? Word(8) : pieces.at(random_.bounded(pieces.size()))) + (random_.bounded(9) ? u" "_s : QString());
        return text;
    }
    quint32 Bounded(quint32 bound) { return random_.bounded(bound); }

private:
    QRandomGenerator random_;
};

struct Shape {
    const char* name;
    std::function<QString(Shapes&)> make;
};

const std::vector<Shape>& AllShapes()
{
    static const std::vector<Shape> shapes {
        {"words in one paragraph", [](Shapes& s) { return s.Words(20000); }},
        {"short lines", [](Shapes& s) { return s.Lines(20000, 60, u"\n"_s); }},
        {"one unbroken run", [](Shapes& s) { return s.Digits(8000) + s.Word() + s.Digits(12000); }},
        {"dense dump", [](Shapes& s) { return s.Digits(20000); }},
        {"spaced dump", [](Shapes& s) { return s.SpacedDump(20000); }},
        {"4000-character runs", [](Shapes& s) { return s.Runs(24000, 4000); }},
        {"trailing spaces and tabs", [](Shapes& s) { return s.TrailingSpaces(20000); }},
        {"empty paragraphs", [](Shapes& s) { return s.EmptyParagraphs(20000); }},
        {"CR LF ends", [](Shapes& s) { return s.Lines(20000, 90, u"\r\n"_s); }},
        {"punctuation and no-break spaces", [](Shapes& s) { return s.Punctuated(20000); }},
        {"runs of ligatures", [](Shapes& s) { return s.FRuns(20000); }},
    };
    return shapes;
}

// An edit of a text, as a user makes it: a change to apply, or none where the text has
// nothing to apply it to.
using EditMaker = std::function<std::vector<TextChange>(const QString& text, Shapes& random, QString& added)>;

struct EditKind {
    const char* name;
    EditMaker make;
};

// A single change of text from position: removed units out, added in.
std::vector<TextChange> One(qsizetype position, qsizetype removed, const QString& added)
{
    return {TextChange {position, removed, added.size()}};
}

qsizetype Find(const QString& text, qsizetype from, const std::function<bool(QChar)>& match)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (match(text.at(i)))
            return i;
    return -1;
}

const std::vector<EditKind>& AllEdits()
{
    static const std::vector<EditKind> edits {
        {"insert at start", [](const QString&, Shapes&, QString& added) { added = u"x"_s; return One(0, 0, added); }},
        {"insert in the middle", [](const QString& t, Shapes&, QString& added) { added = u"W"_s; return One(t.size() / 2, 0, added); }},
        {"insert at end", [](const QString& t, Shapes&, QString& added) { added = u"y"_s; return One(t.size(), 0, added); }},
        {"delete at start", [](const QString&, Shapes&, QString& added) { added.clear(); return One(0, 1, added); }},
        {"delete in the middle", [](const QString& t, Shapes&, QString& added) { added.clear(); return One(t.size() / 2, 1, added); }},
        {"delete at end", [](const QString& t, Shapes&, QString& added) { added.clear(); return One(t.size() - 1, 1, added); }},
        {"split a paragraph", [](const QString& t, Shapes&, QString& added) { added = u"\n"_s; return One(t.size() / 2 + 3, 0, added); }},
        {"join two paragraphs", [](const QString& t, Shapes&, QString& added) {
             added.clear();
             const qsizetype at = Find(t, t.size() / 2, [](QChar c) { return c == u'\n'; });
             return at < 0 ? std::vector<TextChange>() : One(at, 1, added);
         }},
        {"a space splits a word", [](const QString& t, Shapes&, QString& added) {
             added = u" "_s;
             const qsizetype at = Find(t, t.size() / 2, [](QChar c) { return c.isLetterOrNumber(); });
             return at < 0 ? std::vector<TextChange>() : One(at + 1, 0, added);
         }},
        {"a deleted space joins words", [](const QString& t, Shapes&, QString& added) {
             added.clear();
             const qsizetype at = Find(t, t.size() / 2, [](QChar c) { return c == u' '; });
             return at < 0 ? std::vector<TextChange>() : One(at, 1, added);
         }},
        {"a range across paragraphs replaced", [](const QString& t, Shapes& s, QString& added) {
             added = s.Words(300) + u'\n' + s.Word();
             const qsizetype from = std::max<qsizetype>(0, t.size() / 2 - 3000);
             return One(from, std::min<qsizetype>(6000, t.size() - from), added);
         }},
        {"everything deleted", [](const QString& t, Shapes&, QString& added) { added.clear(); return One(0, t.size(), added); }},
        {"everything replaced", [](const QString& t, Shapes& s, QString& added) { added = s.Words(3000); return One(0, t.size(), added); }},
        {"a MiB pasted", [](const QString& t, Shapes& s, QString& added) {
             added = s.Words(1 << 20);
             return One(t.size() / 3, 0, added);
         }},
        {"a MiB pasted at the end", [](const QString& t, Shapes& s, QString& added) {
             added = s.Runs(1 << 20, 7);
             return One(t.size(), 0, added);
         }},
    };
    return edits;
}

// A user's run of keystrokes: typing, backspaces, line breaks, mostly near one another.
std::vector<std::pair<TextChange, QString>> Keystrokes(qsizetype size, Shapes& random, int count)
{
    std::vector<std::pair<TextChange, QString>> keys;
    qsizetype caret = size / 2;
    for (int i = 0; i < count; ++i) {
        if (random.Bounded(10) == 0)
            caret = random.Bounded(quint32(size + 1));
        const quint32 kind = random.Bounded(8);
        if (kind < 2 && caret > 0) {
            keys.push_back({TextChange {caret - 1, 1, 0}, QString()});
            --caret;
            --size;
        } else {
            const QString key = kind == 2 ? u" "_s : kind == 3 ? u"\n"_s : kind == 4 ? u"-"_s : QString(QChar(u'a' + random.Bounded(26)));
            keys.push_back({TextChange {caret, 0, 1}, key});
            ++caret;
            ++size;
        }
    }
    return keys;
}

enum class Measure { Fixed, Font };

// How an update is asked to wrap: all of it, or as little as it may, the rest left for
// later.
enum class Eagerness { Whole, Least };

void UpdateRows(RowWrap& rows, const QString& text, const TextChange& change, Eagerness eagerness)
{
    if (eagerness == Eagerness::Whole)
        rows.Update(text, change);
    else
        rows.Update(text, change, 0, 1);
}

// The queries of a view that reach past what an update wrapped, each against a fresh wrap;
// empty when all agree. What they wrap stays for the next update.
QString PartialQueries(const RowWrap& kept, const RowWrap& fresh, qsizetype size, Shapes& random);

std::unique_ptr<TextMeasure> MakeMeasure(Measure measure)
{
    if (measure == Measure::Fixed)
        return std::make_unique<FixedMeasure>();
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(11);
    return std::make_unique<FontMeasure>(font);
}

qreal WidthFor(Measure measure) { return measure == Measure::Fixed ? 40 : 271; }

QString PartialQueries(const RowWrap& kept, const RowWrap& fresh, qsizetype size, Shapes& random)
{
    const qsizetype position = random.Bounded(quint32(size + 1));
    if (kept.RowOf(position) != fresh.RowOf(position))
        return u"row of %1: %2 kept, %3 from scratch"_s.arg(position).arg(kept.RowOf(position)).arg(fresh.RowOf(position));
    const qsizetype row = random.Bounded(quint32(fresh.RowCount() + 2));
    if (kept.RowCountUpTo(row) != std::min(fresh.RowCount(), row))
        return u"rows up to %1: %2 kept, %3 rows from scratch"_s.arg(row).arg(kept.RowCountUpTo(row)).arg(fresh.RowCount());
    if (row < fresh.RowCount() && (kept.RowStart(row) != fresh.RowStart(row) || kept.RowEnd(row) != fresh.RowEnd(row)))
        return u"row %1: [%2, %3) kept, [%4, %5) from scratch"_s.arg(row).arg(kept.RowStart(row)).arg(kept.RowEnd(row))
                .arg(fresh.RowStart(row)).arg(fresh.RowEnd(row));
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Measure)
Q_DECLARE_METATYPE(Eagerness)

class TestRowWrap : public QObject {
    Q_OBJECT

private slots:
    void breaks_data();
    void breaks();
    void linesAndRows();
    void keptRowsEqualFreshRows_data();
    void keptRowsEqualFreshRows();
    void keystrokesKeepRowsExact_data();
    void keystrokesKeepRowsExact();
    void pasteAtTheEndShowsItsEndFirst_data();
    void pasteAtTheEndShowsItsEndFirst();
};

// Where greedy word wrap ends rows, in whole units so that each break can be read off.
void TestRowWrap::breaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("words fill a row, spaces hang") << u"hello world foo"_s << 11 << QStringList {u"hello world "_s, u"foo"_s};
    QTest::newRow("a word wider than the row breaks anywhere") << u"abcdefghijkl"_s << 5 << QStringList {u"abcde"_s, u"fghij"_s, u"kl"_s};
    QTest::newRow("after a broken word rows go on by words") << u"abcdefg hi"_s << 5 << QStringList {u"abcde"_s, u"fg hi"_s};
    QTest::newRow("empty paragraph") << u"a\n\nb"_s << 5 << QStringList {u"a"_s, QString(), u"b"_s};
    QTest::newRow("final line break") << u"abc\n"_s << 5 << QStringList {u"abc"_s, QString()};
    QTest::newRow("empty text") << QString() << 5 << QStringList {QString()};
    QTest::newRow("after a hyphen") << u"foo-bar"_s << 5 << QStringList {u"foo-"_s, u"bar"_s};
    QTest::newRow("not at a no-break space") << u"foo\u00A0bar baz"_s << 8 << QStringList {u"foo\u00A0bar "_s, u"baz"_s};
    QTest::newRow("spaces and a last word too wide, broken anywhere") << u"    a"_s << 4 << QStringList {u"    a"_s};
    QTest::newRow("spaces wider than the row end it") << u"ab            cd"_s << 5 << QStringList {u"ab            "_s, u"cd"_s};
    QTest::newRow("a tab reaches the next stop") << u"ab\tcd"_s << 5 << QStringList {u"ab\t"_s, u"cd"_s};
    QTest::newRow("a no-break space after a space starts a word") << u"aaaa bbbb \u00A0cccc"_s << 12
                                                                  << QStringList {u"aaaa bbbb "_s, u"\u00A0cccc"_s};
    QTest::newRow("tabs at a row's start keep it from a word too wide") << u"\t\tabc"_s << 9 << QStringList {u"\t\t"_s, u"abc"_s};
    QTest::newRow("a tab that does not fit ends the row after it") << u"ab\tcd\t\tef"_s << 7 << QStringList {u"ab\tcd\t"_s, u"\tef"_s};
    QTest::newRow("an overhanging glyph breaks the row") << u"ff"_s << 2 << QStringList {u"f"_s, u"f"_s};
    QTest::newRow("kerning counts") << u"AVAV"_s << 3 << QStringList {u"AVAV"_s};
    QTest::newRow("a ligature's advance counts") << u"ijij"_s << 3 << QStringList {u"ijij"_s};
    QTest::newRow("a ligature is never broken") << u"abij"_s << 3 << QStringList {u"ab"_s, u"ij"_s};
    QTest::newRow("ligatures counted from a run's start") << u"jijijx"_s << 4 << QStringList {u"jijij"_s, u"x"_s};
    QTest::newRow("wide letters") << u"WWW ab"_s << 7 << QStringList {u"WWW "_s, u"ab"_s};
}

void TestRowWrap::breaks()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, rows);

    FixedMeasure measure;
    RowWrap wrap(measure, width);
    wrap.Reset(text);
    QCOMPARE(Rows(wrap, text), rows);
}

// The memo's lines are its rows without the empty one after a final line break, and each
// row knows its place.
void TestRowWrap::linesAndRows()
{
    FixedMeasure measure;
    RowWrap wrap(measure, 5);
    const auto lines = [&](const QString& text) {
        wrap.Reset(text);
        QStringList all;
        for (qsizetype line = 0; line < wrap.LineCount(); ++line)
            all << text.mid(wrap.Line(line).first, wrap.Line(line).second - wrap.Line(line).first);
        return all;
    };
    QCOMPARE(lines(QString()), QStringList());
    QCOMPARE(lines(u"abc\n"_s), QStringList {u"abc"_s});
    QCOMPARE(lines(u"a\n\n"_s), (QStringList {u"a"_s, QString()}));
    QCOMPARE(lines(u"abcdefghijkl\nxy"_s), (QStringList {u"abcde"_s, u"fghij"_s, u"kl"_s, u"xy"_s}));
    QCOMPARE(wrap.Line(4), (std::pair<qsizetype, qsizetype>(15, 15)));
    QCOMPARE(wrap.Line(-1), (std::pair<qsizetype, qsizetype>(15, 15)));

    // A position at a soft break is in the row it starts; a line break's position in the
    // row it ends.
    QCOMPARE(wrap.RowOf(0), 0);
    QCOMPARE(wrap.RowOf(4), 0);
    QCOMPARE(wrap.RowOf(5), 1);
    QCOMPARE(wrap.RowOf(12), 2);
    QCOMPARE(wrap.RowOf(13), 3);
    QCOMPARE(wrap.RowOf(15), 3);
    QVERIFY(!wrap.EndsParagraph(0));
    QVERIFY(wrap.EndsParagraph(2));
    QCOMPARE(wrap.RowEnd(2), 12);
}

void TestRowWrap::keptRowsEqualFreshRows_data()
{
    QTest::addColumn<Measure>("measure");
    QTest::addColumn<Eagerness>("eagerness");
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("edit");

    for (const Measure measure : {Measure::Fixed, Measure::Font}) {
        for (const Eagerness eagerness : {Eagerness::Whole, Eagerness::Least}) {
            for (std::size_t shape = 0; shape < AllShapes().size(); ++shape) {
                for (std::size_t edit = 0; edit < AllEdits().size(); ++edit) {
                    // Only where the text has a place for the edit (a line break to join...).
                    Shapes random(quint32(1000 + shape));
                    const QString text = AllShapes()[shape].make(random);
                    QString added;
                    if (AllEdits()[edit].make(text, random, added).empty())
                        continue;
                    const QByteArray name = QByteArray(measure == Measure::Fixed ? "fixed" : "font")
                            + (eagerness == Eagerness::Whole ? "/whole/" : "/least/") + AllShapes()[shape].name + '/'
                            + AllEdits()[edit].name;
                    QTest::newRow(name.constData()) << measure << eagerness << int(shape) << int(edit);
                }
            }
        }
    }
}

// One edit to a text wrapped before: the rows brought up to date are those of a new wrap.
void TestRowWrap::keptRowsEqualFreshRows()
{
    QFETCH(Measure, measure);
    QFETCH(Eagerness, eagerness);
    QFETCH(int, shape);
    QFETCH(int, edit);

    Shapes random(quint32(1000 + shape));
    QString text = AllShapes()[std::size_t(shape)].make(random);
    const auto measured = MakeMeasure(measure);
    RowWrap kept(*measured, WidthFor(measure));
    kept.Reset(text);
    QString added;
    const std::vector<TextChange> changes = AllEdits()[std::size_t(edit)].make(text, random, added);
    for (const TextChange& change : changes) {
        text.replace(change.position, change.removed, added);
        UpdateRows(kept, text, change, eagerness);
    }
    RowWrap fresh(*measured, WidthFor(measure));
    fresh.Reset(text);
    // What an update left is wrapped by queries as they reach it, each from where the last
    // one stopped.
    if (eagerness == Eagerness::Least) {
        RowWrap queried = kept;
        for (int query = 0; query < 5; ++query) {
            const QString partial = PartialQueries(queried, fresh, text.size(), random);
            QVERIFY2(partial.isEmpty(), qPrintable(partial));
        }
    }
    const QString difference = Difference(kept, fresh);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(kept.RowCount() > 1, !text.isEmpty());
}

void TestRowWrap::keystrokesKeepRowsExact_data()
{
    QTest::addColumn<Measure>("measure");
    QTest::addColumn<Eagerness>("eagerness");
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("widens");

    for (const Measure measure : {Measure::Fixed, Measure::Font}) {
        for (const Eagerness eagerness : {Eagerness::Whole, Eagerness::Least}) {
            for (std::size_t shape = 0; shape < AllShapes().size(); ++shape) {
                const QByteArray name = QByteArray(measure == Measure::Fixed ? "fixed" : "font")
                        + (eagerness == Eagerness::Whole ? "/whole/" : "/least/") + AllShapes()[shape].name;
                QTest::newRow(name.constData()) << measure << eagerness << int(shape) << false;
                // The starts widened halfway, with rows on both sides of the gap and some
                // left for later.
                if (measure == Measure::Fixed)
                    QTest::newRow((name + "/widening").constData()) << measure << eagerness << int(shape) << true;
            }
        }
    }
}

// A few hundred keystrokes in a row, each checked: what one update leaves behind (the gap,
// the distances kept from the end, the rows left for later and partly wrapped by queries
// or slices) must serve the next one right.
void TestRowWrap::keystrokesKeepRowsExact()
{
    QFETCH(Measure, measure);
    QFETCH(Eagerness, eagerness);
    QFETCH(int, shape);
    QFETCH(bool, widens);

    Shapes random(quint32(2000 + shape));
    QString text = AllShapes()[std::size_t(shape)].make(random).left(6000);
    const auto measured = MakeMeasure(measure);
    RowWrap kept(*measured, WidthFor(measure));
    RowWrap fresh(*measured, WidthFor(measure));
    const std::vector<std::pair<TextChange, QString>> keystrokes = Keystrokes(text.size(), random, 300);
    if (widens) {
        // Wide once the text reaches its longest in the first half of the keystrokes.
        qsizetype size = text.size();
        qsizetype longest = size;
        for (std::size_t key = 0; key < keystrokes.size() / 2; ++key) {
            size += keystrokes[key].first.added - keystrokes[key].first.removed;
            longest = std::max(longest, size);
        }
        kept.SetWideFrom(std::max(longest, text.size() + 1));
    }
    kept.Reset(text);
    QVERIFY(!kept.WideStarts());
    int step = 0;
    for (const auto& [change, added] : keystrokes) {
        text.replace(change.position, change.removed, added);
        UpdateRows(kept, text, change, eagerness);
        fresh.Reset(text);
        // A copy is checked whole, so that the rows left for later stay left in the one
        // the next keystroke updates.
        const RowWrap whole = kept;
        QString difference = Difference(whole, fresh);
        if (difference.isEmpty() && eagerness == Eagerness::Least) {
            if (random.Bounded(3) == 0)
                kept.Continue(1 + random.Bounded(200));
            difference = PartialQueries(kept, fresh, text.size(), random);
        }
        QVERIFY2(difference.isEmpty(), qPrintable(u"keystroke %1 at %2: "_s.arg(step).arg(change.position) + difference));
        ++step;
    }
    QCOMPARE(kept.WideStarts(), widens);
}

enum class AfterPaste { Slices, Counted, RowAboveAsked, KeyAtTheEnd, KeyInTheMiddle };

void TestRowWrap::pasteAtTheEndShowsItsEndFirst_data()
{
    QTest::addColumn<Measure>("measure");
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("after");

    const std::pair<AfterPaste, const char*> afters[] {
        {AfterPaste::Slices, "wrapped a slice at a time"},
        {AfterPaste::Counted, "counted"},
        {AfterPaste::RowAboveAsked, "a row above asked"},
        {AfterPaste::KeyAtTheEnd, "a key typed at the end"},
        {AfterPaste::KeyInTheMiddle, "a key typed in the middle"},
    };
    for (const Measure measure : {Measure::Fixed, Measure::Font})
        for (std::size_t shape = 0; shape < AllShapes().size(); ++shape)
            for (const auto& [after, name] : afters)
                QTest::newRow(qPrintable(QString::fromLatin1(measure == Measure::Fixed ? "fixed/" : "font/")
                                         + QString::fromLatin1(AllShapes()[shape].name) + u'/' + QString::fromLatin1(name)))
                        << measure << int(shape) << int(after);
}

// The last rows of a long paste at the end are wrapped first, numbered after a guess of
// the rows above them: they are the rows of a fresh wrap counted from the end, and once
// the rows above are wrapped, the renumbering told finds each of them again.
void TestRowWrap::pasteAtTheEndShowsItsEndFirst()
{
    QFETCH(Measure, measure);
    QFETCH(int, shape);
    QFETCH(int, after);

    Shapes random(quint32(3000 + shape));
    QString text = AllShapes()[std::size_t(shape)].make(random);
    const auto measured = MakeMeasure(measure);
    RowWrap kept(*measured, WidthFor(measure));
    kept.SetEndFirst(true);
    kept.Reset(text);
    std::vector<std::pair<qsizetype, qsizetype>> renumbered;
    kept.renumbered = [&](qsizetype row, qsizetype delta) { renumbered.push_back({row, delta}); };
    const QString added = random.Runs(1 << 20, 7);
    const TextChange paste {text.size(), 0, added.size()};
    text += added;
    kept.Update(text, paste, 0, 1);
    RowWrap fresh(*measured, WidthFor(measure));
    fresh.Reset(text);

    const qsizetype estimate = kept.RowCountEstimate();
    const qsizetype count = fresh.RowCount();
    QVERIFY(kept.Pending());
    QCOMPARE(kept.RowOf(text.size()), estimate - 1);
    for (qsizetype back = 1; back <= 200; ++back) {
        QCOMPARE(kept.RowStart(estimate - back), fresh.RowStart(count - back));
        QCOMPARE(kept.RowEnd(estimate - back), fresh.RowEnd(count - back));
        QCOMPARE(kept.EndsParagraph(estimate - back), fresh.EndsParagraph(count - back));
    }
    QCOMPARE(kept.RowCountUpTo(estimate + 5), estimate);
    QVERIFY2(kept.Pending(), "the rows above the last ones were wrapped too");
    // A row the view shows near the end, to be found again.
    qsizetype shown = estimate - 20;
    const qsizetype shownStart = kept.RowStart(shown);

    switch (AfterPaste(after)) {
    case AfterPaste::Slices:
        while (!kept.Continue(1 + random.Bounded(60000))) {
        }
        break;
    case AfterPaste::Counted:
        QCOMPARE(kept.RowCount(), count);
        break;
    case AfterPaste::RowAboveAsked: {
        // Rows above the last ones are numbered from the start, whatever the guess.
        const qsizetype row = fresh.RowOf(text.size() / 2);
        QCOMPARE(kept.RowOf(text.size() / 2), row);
        QCOMPARE(kept.RowStart(row), fresh.RowStart(row));
        QCOMPARE(kept.RowEnd(row), fresh.RowEnd(row));
        break;
    }
    case AfterPaste::KeyAtTheEnd: {
        const TextChange key {text.size(), 0, 1};
        text += u'y';
        kept.Update(text, key, estimate, 1);
        fresh.Reset(text);
        const qsizetype keptCount = kept.RowCountEstimate();
        for (qsizetype back = 1; back <= 50; ++back)
            QCOMPARE(kept.RowStart(keptCount - back), fresh.RowStart(fresh.RowCount() - back));
        break;
    }
    case AfterPaste::KeyInTheMiddle: {
        const TextChange key {text.size() / 2, 0, 1};
        text.insert(key.position, u'W');
        kept.Update(text, key, 0, 1);
        fresh.Reset(text);
        shown = -1;
        break;
    }
    }
    QCOMPARE(kept.RowCount(), fresh.RowCount());
    QVERIFY(!kept.Pending());
    const QString difference = Difference(kept, fresh);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    if (shown >= 0) {
        for (const auto& [row, delta] : renumbered)
            if (shown >= row)
                shown += delta;
        QCOMPARE(kept.RowStart(shown), shownStart);
    }
}

QTEST_MAIN(TestRowWrap)
#include "tst_row_wrap.moc"
