// The memo's rows against Qt's own plain text editor: random texts of the whole code page
// (tabs, no-break spaces, soft hyphens, control characters, punctuation, long runs) put
// into a multi-line view and into a QPlainTextEdit of the same font and viewport width,
// word wrapped at the widget's width. Each row must start where the editor's line does.
//
// A difference is shrunk to a short text and printed with its seed, font and width. The
// run is bounded for CI; QUORVEX_ROWS_ORACLE_SECONDS runs rounds of new seeds for that
// long instead (past 300 s, raise QtTest's QTEST_FUNCTION_TIMEOUT, in milliseconds, above
// it), and QUORVEX_ROWS_ORACLE_SEED repeats one round. QUORVEX_ROWS_ORACLE_FIRST_SEED
// starts a long run's rounds at another seed, so that runs side by side try different texts.

#include "form_fixture.h"

#include "qt/control_text.h"
#include "widgets/row_wrap.h"
#include "widgets/text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cstring>
#include <string>

using namespace Qt::StringLiterals;

namespace {

struct Config {
    QFont font;
    int viewportWidth = 0;
};

QFont MakeFont(const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// The memos' own font first.
const QList<QFont>& Fonts()
{
    static const QList<QFont> fonts {MakeFont(u"Verdana"_s, 11), MakeFont(u"DejaVu Serif"_s, 13),
                                     MakeFont(u"DejaVu Sans Mono"_s, 12), MakeFont(u"Nimbus Sans"_s, 15)};
    return fonts;
}

// Texts as a user of the memo has them: every byte of the code page but NUL and CR (which
// the memo never holds), weighted to the places where a wrap decides.
class Texts {
public:
    explicit Texts(quint32 seed) : random_(seed) {}

    QString Make()
    {
        std::string bytes;
        const int pieces = 1 + int(random_.bounded(60));
        for (int piece = 0; piece < pieces; ++piece)
            bytes += Piece();
        return ToQString(bytes);
    }
    quint32 Bounded(quint32 bound) { return random_.bounded(bound); }

private:
    char Pick(const char* set) { return set[random_.bounded(int(std::strlen(set)))]; }
    char AnyByte()
    {
        for (;;) {
            const char byte = char(1 + random_.bounded(255));
            if (byte != '\r')
                return byte;
        }
    }
    std::string Word(int longest)
    {
        static const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\xE9\xE8\xFC\xDF\xC6\xF8\x8A\x9C";
        std::string word;
        const int length = 1 + int(random_.bounded(longest));
        for (int i = 0; i < length; ++i)
            word += Pick(letters);
        return word;
    }
    std::string Piece()
    {
        switch (random_.bounded(16)) {
        case 0:
        case 1:
        case 2:
            return Word(10) + ' ';
        case 3:
            return Word(8);
        case 4:
            return std::string(1 + random_.bounded(4), ' ');
        case 5:
            return std::string(1 + random_.bounded(3), '\t');
        case 6:
            return "\xA0";
        case 7:
            return "\xAD";
        case 8: {
            static const char controls[] = "\x01\x02\x07\x08\x0B\x0C\x0E\x1B\x1C\x1F\x7F\x81\x8D\x8F\x90\x9D";
            return std::string(1, controls[random_.bounded(int(sizeof controls - 1))]);
        }
        case 9:
            return std::string(1, Pick("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x80\x82\x84\x85\x91\x92\x93\x94\x96\x97"
                                       "\xA1\xAB\xB0\xB4\xB7\xBB\xBF\xD7\xF7"));
        case 10:
            return std::string(1, Pick("0123456789")) + std::string(random_.bounded(5), Pick("0123456789.,"));
        case 11: {
            std::string bytes;
            for (int i = 0, n = 1 + int(random_.bounded(6)); i < n; ++i)
                bytes += AnyByte();
            return bytes;
        }
        case 12:
            return random_.bounded(2) ? std::string(20 + random_.bounded(120), 'W') : Word(1) + Word(120);
        case 13:
            return std::string(10 + random_.bounded(100), Pick("0123456789ABCDEF-.\xA0\t "));
        case 14:
            return random_.bounded(3) ? "\n" : "\n\n";
        default:
            return Word(5) + Pick("-/\xAD\xA0\t,.") + Word(5);
        }
    }

    QRandomGenerator random_;
};

QString Escaped(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\')
            escaped += c;
        else
            escaped += u"\\u%1"_s.arg(int(c.unicode()), 4, 16, QChar(u'0'));
    }
    return escaped;
}

// Row starts, each with the row's text, for a message.
QString Describe(const QString& text, const QList<qsizetype>& starts)
{
    QStringList rows;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        rows << u"%1 \"%2\""_s.arg(starts[i]).arg(Escaped(text.mid(starts[i], end - starts[i])));
    }
    return rows.join(u"\n    "_s);
}

// The editor's lines as it lays them out at its viewport's width.
QList<qsizetype> EditorRows(QPlainTextEdit& editor, const QString& text)
{
    editor.setPlainText(text);
    QAbstractTextDocumentLayout* layout = editor.document()->documentLayout();
    QList<qsizetype> starts;
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i)
            starts << block.position() + lines->lineAt(i).textStart();
    }
    return starts;
}

QList<qsizetype> ViewRows(TextView& view, const QString& text)
{
    view.Model().SetText(text);
    const RowWrap& rows = view.Rows();
    QList<qsizetype> starts;
    for (qsizetype row = 0; row < rows.RowCount(); ++row)
        starts << rows.RowStart(row);
    return starts;
}

// A view and an editor side by side, their viewports equally wide.
class Pair {
public:
    Pair()
    {
        editor_.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        editor_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        editor_.show();
        view_.show();
    }

    void Use(const Config& config)
    {
        if (config.font != view_.font()) {
            view_.setFont(config.font);
            editor_.setFont(config.font);
        }
        for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(&view_), static_cast<QAbstractScrollArea*>(&editor_)}) {
            const int outside = area->width() - area->viewport()->width();
            area->resize(config.viewportWidth + outside, 120);
        }
    }

    // An empty string where the rows agree.
    QString Difference(const QString& text)
    {
        const QList<qsizetype> ours = ViewRows(view_, text);
        const QList<qsizetype> theirs = EditorRows(editor_, text);
        if (ours == theirs)
            return {};
        if (ReadFartherBack(text, ours, theirs)) {
            ++readFartherBack_;
            return {};
        }
        if (GlyphAtTabsPlace(text, ours, theirs, view_.font())) {
            ++glyphAtTabsPlace_;
            return {};
        }
        return u"rows of the view:\n    "_s + Describe(text, ours) + u"\n  lines of QPlainTextEdit:\n    "_s
                + Describe(text, theirs);
    }

    // The one place where the rows differ on purpose. The memo decides a place to break from
    // the characters before it back to a Latin letter (at most 32) and the 4 after, so that
    // an edit changes no break farther away and text full of symbols is read once; the
    // editor reads the whole paragraph. Where what bears on the place reaches farther (a
    // number that runs on, "6,999...999]", or a number before a letter, "Wt 9\fG /9"), the
    // two may disagree at the place.
    static bool ReadFartherBack(const QString& text, const QList<qsizetype>& ours, const QList<qsizetype>& theirs)
    {
        qsizetype row = 0;
        while (row < ours.size() && row < theirs.size() && ours[row] == theirs[row])
            ++row;
        const auto breaks = [&](qsizetype from, qsizetype at, qsizetype to) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.mid(from, to - from));
            finder.setPosition(int(at - from));
            return finder.isAtBoundary();
        };
        for (const QList<qsizetype>* rows : {&ours, &theirs}) {
            if (row >= rows->size())
                continue;
            const qsizetype at = rows->at(row);
            const qsizetype paragraph = text.lastIndexOf(u'\n', at - 1) + 1;
            qsizetype end = text.indexOf(u'\n', at);
            if (end < 0)
                end = text.size();
            // The window the memo reads, as its wrap finds it.
            qsizetype from = at - 1;
            while (from > paragraph && at - from < 32 && !(text[from].unicode() < 0x80 && text[from].isLetter()))
                --from;
            if (breaks(paragraph, at, end) != breaks(std::max(paragraph, from), at, std::min(end, at + 4)))
                return true;
        }
        return false;
    }
    int ReadFartherBackCount() const { return readFartherBack_; }

    // The other place, where the editor is at fault. A row that ends at a tab before a word
    // that does not fit is broken anywhere where the reach of "the glyph before the word"
    // takes it past the edge; the editor's layout looks that glyph up with the tab's place
    // in the cluster table, which shaping never fills for a tab. It holds the cluster of
    // the character before the tabs, an index into their own run, which the layout uses in
    // the word's run: it reads that run's glyph at the index, or where the run is shorter
    // (or the glyph is missing) the word's last. The memo follows it where the index is 0
    // (the word's first glyph) and elsewhere lets the row, which ends with white space,
    // reach nothing: its row ends at the tab where the editor's, broken anywhere, takes in a
    // soft hyphen after the tab or ends inside a word before it. The rule holds only where
    // the glyph the index picks reaches past its advance.
    static bool GlyphAtTabsPlace(const QString& text, const QList<qsizetype>& ours, const QList<qsizetype>& theirs,
                                 const QFont& font)
    {
        qsizetype row = 0;
        while (row < ours.size() && row < theirs.size() && ours[row] == theirs[row])
            ++row;
        if (row == 0 || row >= ours.size() || row >= theirs.size())
            return false;
        const qsizetype word = ours[row];
        const auto ends = [&](qsizetype at) { return at >= text.size() || text[at] == u'\n' || text[at] == u'\t'; };
        const auto breakingSpace = [&](qsizetype at) {
            return ends(at) || (text[at].isSpace() && text[at].decompositionTag() != QChar::NoBreak);
        };
        if (word < 1 || text[word - 1] != u'\t' || breakingSpace(word))
            return false;
        qsizetype wordEnd = word;
        while (!breakingSpace(wordEnd))
            ++wordEnd;
        if (theirs[row] <= ours[row - 1] || theirs[row] > wordEnd)
            return false;
        // The character before the tabs, and the start of its run.
        qsizetype last = word - 1;
        while (last >= 0 && text[last] == u'\t')
            --last;
        if (last < 0 || text[last] == u'\n')
            return false;
        qsizetype first = last;
        while (first > 0 && text[first - 1] != u'\t' && text[first - 1] != u'\n')
            --first;
        const int index = Glyphs(text.mid(first, last + 1 - first), font) - 1;
        if (index == 0)
            return false;
        qsizetype runEnd = word;
        while (!ends(runEnd))
            ++runEnd;
        // The glyph at the index: the characters after the tabs up to the first one that
        // makes the glyph after it.
        qsizetype glyph = word;
        while (glyph < runEnd && Glyphs(text.mid(word, glyph + 1 - word), font) <= index)
            ++glyph;
        if (glyph < runEnd && QFontMetricsF(font).inFont(text[glyph])) {
            qsizetype glyphEnd = glyph + 1;
            while (glyphEnd < runEnd && Glyphs(text.mid(word, glyphEnd + 1 - word), font) == index + 1)
                ++glyphEnd;
            return text[glyph] != QChar::SoftHyphen && Reach(text.mid(glyph, glyphEnd - glyph), font) > 0;
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.mid(word, wordEnd - word));
        return Reach(text.mid(word, finder.toNextBoundary()), font) > 0;
    }
    // Glyphs of a run as the editor shapes it. Characters that draw nothing (a soft hyphen,
    // an empty glyph inside a run; a form feed) are glyphs the glyph runs leave out: each
    // white space and control character is counted as one.
    static int Glyphs(QString run, const QFont& font)
    {
        for (QChar& c : run) {
            const QChar::Category category = c.category();
            if (category == QChar::Other_Control || category == QChar::Other_Format || c.isSpace())
                c = u'|';
        }
        QTextLayout layout(run, font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& glyphRun : line.glyphRuns())
            glyphs += int(glyphRun.glyphIndexes().size());
        return glyphs;
    }
    // How far the last glyph of characters laid out alone reaches past their advance.
    static qreal Reach(const QString& characters, const QFont& font)
    {
        QTextLayout layout(characters, font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        return line.naturalTextWidth() - line.horizontalAdvance();
    }
    int GlyphAtTabsPlaceCount() const { return glyphAtTabsPlace_; }

    TextView& View() { return view_; }
    QPlainTextEdit& Editor() { return editor_; }

private:
    TextView view_;
    QPlainTextEdit editor_;
    int readFartherBack_ = 0;
    int glyphAtTabsPlace_ = 0;
};

// The shortest text found, by taking out pieces, that still differs.
QString Shrunk(Pair& pair, QString text)
{
    for (qsizetype chunk = text.size() / 2; chunk >= 1;) {
        bool shorter = false;
        for (qsizetype at = 0; at + chunk <= text.size();) {
            QString candidate = text;
            candidate.remove(at, chunk);
            if (!pair.Difference(candidate).isEmpty()) {
                text = candidate;
                shorter = true;
            } else {
                at += chunk;
            }
        }
        if (!shorter)
            chunk /= 2;
    }
    return text;
}

struct Round {
    int texts = 0;
    int rows = 0;
    QString failure;
};

Round RunRound(Pair& pair, quint32 seed, int count)
{
    Texts texts(seed);
    Round round;
    for (int i = 0; i < count; ++i) {
        const Config config {Fonts().at(int(texts.Bounded(quint32(Fonts().size())))), 40 + int(texts.Bounded(400))};
        const QString text = texts.Make();
        pair.Use(config);
        ++round.texts;
        if (pair.Difference(text).isEmpty()) {
            round.rows += int(pair.View().Rows().RowCount());
            continue;
        }
        const QString shrunk = Shrunk(pair, text);
        round.failure = u"seed %1, text %2, font %3 %4px, viewport %5 px wide:\n  text \"%6\"\n  "_s.arg(seed).arg(i)
                .arg(config.font.family()).arg(config.font.pixelSize()).arg(config.viewportWidth).arg(Escaped(shrunk))
                + pair.Difference(shrunk);
        return round;
    }
    return round;
}

} // namespace

class TestRowsLikePlainTextEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void sameWidthsOfLine();
    void knownCases_data();
    void knownCases();
    void randomTexts();
};

// The two widgets give their lines the same width, so that any difference is in the breaks.
void TestRowsLikePlainTextEdit::sameWidthsOfLine()
{
    Pair pair;
    for (const int width : {60, 257, 359}) {
        pair.Use({Fonts().first(), width});
        pair.Editor().setPlainText(u"a"_s);
        const QTextBlock block = pair.Editor().document()->begin();
        pair.Editor().document()->documentLayout()->blockBoundingRect(block);
        QCOMPARE(pair.View().WrapWidth(), block.layout()->lineAt(0).width());
        QCOMPARE(pair.Editor().tabStopDistance(), 80.0);
    }
}

// Cases found by the random texts, and the places where the rules decide, in the memo's font.
void TestRowsLikePlainTextEdit::knownCases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("viewport");
    QTest::addColumn<int>("font");

    QTest::newRow("a no-break space after a space stays with its word") << u"aaaa bbbb \u00A0cccc"_s << 70 << 0;
    QTest::newRow("a tab just before a stop goes to the next") << u"aaaaaiiiiiiiiiiiiiii\tbbbbbbbbbbbb"_s << 210 << 0;
    QTest::newRow("tabs and words") << u"ab\tcd\t\tef ghi\tjklm nopq\trstu vwxyz\tab"_s << 150 << 0;
    QTest::newRow("a no-break space before a word") << u"word word word\u00A0word word\u00A0\u00A0word"_s << 90 << 0;
    QTest::newRow("a form feed hangs, the overhang before it does not count") << u"WWWWWWWWWWW\u000Cs"_s << 88 << 2;
    QTest::newRow("a ligature over a soft hyphen") << u"Ybf\u00ADl.........\u00FF"_s << 77 << 1;
    QTest::newRow("white space after a word broken anywhere") << u"                                g "_s << 147 << 1;
    // Where the glyph before a word that does not fit is the missing glyph's box (a control
    // character) or none (a form feed), the reach that tells whether to break anywhere is the
    // word's own.
    QTest::newRow("a vertical tab before a word that does not fit") << u"WWW\u000B/"_s << 49 << 1;
    QTest::newRow("a vertical tab after a word") << u"p \u00DFSb\u00DFh\u000BV"_s << 51 << 1;
    QTest::newRow("a form feed before a word that does not fit") << u"NOVLWPzlxNW\u000Ch"_s << 45 << 1;
    QTest::newRow("a form feed after a long run")
            << u"77WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWpwYPnP\u00F8bX\u000CA"_s << 114 << 1;
    // A letter before a ligature is kerned with the ligature's glyph, not with its first letter.
    QTest::newRow("a letter before a ligature") << u"IrjAfiJm\u00C6xlnji\u00F8"_s << 87 << 0;
    QTest::newRow("a letter before a ligature, in a long run")
            << u"UtRBGjoZAfinVUC\u0153QJ\u00F8YJMo\u00C6MI\u0160mKcxN\u00E9\u00E9dgNEurz\u00FCdv\u00E8x\u00FCO\u0153q\u00F8tiqR\u00E8F"_s
            << 399 << 0;
    QTest::newRow("a letter before a ligature, after a run of W")
            << u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\u00EC\u00EE\u00E0\u00EFdGF\u0153h\u0153nPYwvAfiXQKpik"_s << 318 << 0;
    QTest::newRow("a letter before a ligature, then no-break spaces")
            << u"\u00A0jdJ\u00E9\u00FC\u00A0TgAflWWWWWWWWWWWWWWWW\u00A0WWWWWWWWWW"_s << 356 << 0;
    QTest::newRow("a letter before a ligature of three")
            << u"\u00A0IlQNsIWUiNNiQBAcTJXYCmRe\u00FC\u00F8UipFgTWNPyf\u00F8zH\u0153SeAffkpulQCaoMC"_s << 202 << 0;
    // The shaping forms a ligature over a soft hyphen after its first letter only, and a
    // soft hyphen inside a ligature is no place to break.
    QTest::newRow("a ligature over a soft hyphen, broken after it") << u"\u0001V\u0001f\u00ADll V\u00ADa\u000Cl"_s << 43 << 1;
    QTest::newRow("no ligature of three over a soft hyphen after two letters") << u"wff\u00ADi\u00F8GsNBCTMmoq"_s << 133 << 1;
    QTest::newRow("a ligature over two soft hyphens")
            << u"\u0153\u00C6uQ\u00C6ucFsznpPKn\u00E8\u00FCBKIn\u00E8dHZlxWn\u00DFvgLF Df\u00AD\u00ADlsHGF7"_s << 196 << 1;
    QTest::newRow("a ligature of three over a soft hyphen after two letters") << u"ff\u00ADlWWWWWWWWWWWWWWWW"_s << 235 << 1;
    QTest::newRow("a letter before a ligature, at the end of a row broken anywhere")
            << u"Z\u0160vELV\u00DFTFfAklkoQnv\u0153oCzbTbu\u00E8JQAEhYlxdkHeMh\u0153asdn\u00F8aFp\u00DFOhVPTIAff"_s << 209 << 0;
    QTest::newRow("a letter before a ligature, in a short run broken anywhere") << u"\u00D7kRX\u00E9l\u00E9laBIMAfi"_s << 52 << 0;
    QTest::newRow("a soft hyphen after tabs")
            << u"Fy\u0008oK\u00E9lNmRnvRXQQbNuqfZF\u00E8xkPHmEy\u00FCVCCkh\u00E8e\u00E8hFsX\u00DFXM\u00E8MvFsva\u00E8\u00DFqIxNiZq\u0009\u0009\u0009\u00AD/"_s
            << 408 << 3;
    QTest::newRow("a soft hyphen after a space and a tab")
            << u"8888888888888888888888888888888888I\u00DFQuZB\u0160gR\u00F8 \u0009\u00AD\u201DA"_s << 88 << 2;
    QTest::newRow("a soft hyphen after spaces and a tab, then a control character")
            << u"    \u0009\u00AD\u001B\u00DFx"_s << 88 << 1;
    QTest::newRow("a soft hyphen after a tab, then a slash") << u"\u0009\u00AD/"_s << 88 << 3;
    QTest::newRow("a soft hyphen after two tabs") << u"\u0009\u0009\u00AD:v"_s << 168 << 1;
    QTest::newRow("a soft hyphen after a word, a space and a tab") << u"WOb \u0009\u00AD/dA"_s << 88 << 2;
    QTest::newRow("a soft hyphen after a word and a tab, before a space") << u"WEEaGZzA\u0009\u00AD,a "_s << 168 << 3;
    QTest::newRow("a soft hyphen after a tab, before a ligature")
            << u"Mrz\u00C6ghMxSbwrjVgjQGgwqTq\u00DFnCcNWEJ\u00E8b\u00DFi\u00E9Y\u0009-------------288\u0009\u00AD5hOd\u0009\u00AD/ffs"_s
            << 328 << 1;
    QTest::newRow("a soft hyphen after a no-break space and tabs")
            << u"\u00DFYd\u0153\u00FCFK\u00DFVgdRlN\u00E8w\u00C6V\u0160QzU\u00A0\u0009\u0009\u0009\u00AD\u201DR "_s << 408 << 2;
    QTest::newRow("a soft hyphen after a tab, a form feed before it") << u"uL\u00F8\u00F8el \u0009\u00AD,\u00FC\u00A0\u000CzA"_s << 88 << 1;
    QTest::newRow("soft hyphens") << u"abc\u00ADdef\u00ADghi\u00ADjkl\u00ADmno\u00ADpqr"_s << 60 << 0;
    // Runs of letters and digits too long for a row, broken anywhere: kerned pairs, letters
    // reaching past their advance, ligatures inside and at the rows' ends, a run that ends
    // just past a row's end, in every font.
    const QString runs[] {
        u"0123456789ABCDEF"_s.repeated(12),
        u"AVTAWAYoVaTeLTPAFjfJ"_s.repeated(10),
        u"Wfjffffjfyfgfjq7f4"_s.repeated(10),
        u"ABCDEFABCDEFffiflABCDEFfiABCDEF0123ff"_s.repeated(5),
        u"0123456789ABCDEF"_s.repeated(4) + u" "_s + u"0123456789abcdef"_s.repeated(8) + u"-X"_s,
    };
    for (int font = 0; font < 4; ++font)
        for (int run = 0; run < int(std::size(runs)); ++run)
            for (const int viewport : {44, 131, 200})
                QTest::addRow("dense run %d, font %d, %d px", run, font, viewport) << runs[run] << viewport << font;
}

void TestRowsLikePlainTextEdit::knownCases()
{
    QFETCH(QString, text);
    QFETCH(int, viewport);
    QFETCH(int, font);

    Pair pair;
    pair.Use({Fonts().at(font), viewport});
    const QString difference = pair.Difference(text);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestRowsLikePlainTextEdit::randomTexts()
{
    Pair pair;
    const int seconds = qEnvironmentVariableIntValue("QUORVEX_ROWS_ORACLE_SECONDS");
    bool seedGiven = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("QUORVEX_ROWS_ORACLE_SEED", &seedGiven));
    const quint32 firstSeed = std::max(1, qEnvironmentVariableIntValue("QUORVEX_ROWS_ORACLE_FIRST_SEED"));
    constexpr int perRound = 400;
    QElapsedTimer clock;
    clock.start();
    Round total;
    // A long run goes on past a difference, to tell how many rounds show one.
    QStringList failures;
    for (quint32 round = 0;; ++round) {
        const Round done = RunRound(pair, seedGiven ? seed : firstSeed + round, perRound);
        total.texts += done.texts;
        total.rows += done.rows;
        if (!done.failure.isEmpty()) {
            failures << done.failure;
            // The failure's own message is cut short where there are many.
            if (seconds > 0)
                qInfo("%s", qPrintable(done.failure));
        }
        QVERIFY2(seconds > 0 || failures.isEmpty(), qPrintable(failures.join(u'\n')));
        // A fixed set of rounds for CI, so that a run is repeatable.
        if (seedGiven || (seconds <= 0 ? round + 1 >= 8 : clock.elapsed() >= seconds * 1000LL))
            break;
    }
    qInfo("%d texts, %d rows alike in %.1f s; differing by the rule of a number read farther %d, of the glyph at a tab's "
          "place %d", total.texts, total.rows, clock.elapsed() / 1000.0, pair.ReadFartherBackCount(),
          pair.GlyphAtTabsPlaceCount());
    QVERIFY2(failures.isEmpty(), qPrintable(u"%1 rounds with a difference:\n"_s.arg(failures.size()) + failures.join(u'\n')));
}

QUORVEX_WIDGET_TEST_MAIN(TestRowsLikePlainTextEdit)
#include "tst_rows_like_plain_text_edit.moc"
