// The code page's line breaks from tables against the toolkit's boundary finder, which
// they stand in for: every place of each text, text taken whole.

#include "rules/codepage.h"
#include "widgets/line_breaks.h"

#include <random>

#include <QTest>
#include <QTextBoundaryFinder>

namespace {

// Decodes the bytes 1 to 255 one at a time and joins the results in byte order; byte 0 is left
// out. Byte 10 is in it, which is why RandomText has to replace line feeds itself.
QString CodePage()
{
    QString page;
    for (int byte = 1; byte < 256; ++byte)
        page += QString::fromStdU16String(CodePageToUtf16(std::string(1, char(byte))));
    return page;
}

// The places where the table and the finder disagree, as "text|place" for the failure.
QStringList Differences(const QString& text)
{
    QStringList differences;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    // Only places between two characters are compared, 1 to size - 1; a text of fewer than two
    // units yields no differences.
    for (qsizetype at = 1; at < text.size(); ++at) {
        finder.setPosition(int(at));
        const LineBreak mine = CodePageLineBreak(text, at);
        // Unknown counts as a difference whatever the finder says, so a text passes only if the
        // table decides every place in it.
        if (mine == LineBreak::Unknown || (mine == LineBreak::Yes) != finder.isAtBoundary()) {
            // Units are shown in hex because many are controls or spaces: "ab" failing at 1 gives
            // "0061 0062 | 1".
            QString shown;
            for (const QChar c : text)
                shown += QString::asprintf("%04X ", c.unicode());
            differences << shown + QString::asprintf("| %lld", qlonglong(at));
        }
    }
    return differences;
}

// Random texts of the code page, most of their characters drawn from those the rules treat
// specially (numbers, their signs and separators, marks, quotes, spaces, line ends).
QString RandomText(std::mt19937& random, const QString& page, qsizetype length)
{
    static const QString special = QStringLiteral("0123456789$%+\\([{)]},.:;/-<=>~ \t\r\v\x01\x1b!?\"'|")
            + QString::fromUtf16(u"\u00A0\u00AD\u00B4\u00A1\u00BF\u00D7\u00F7\u00AC\u00B1\u00B0\u2026\u2014\u2013"
                                 u"\u201A\u201E\u2030\u20AC\u0085\u00AB\u00BB\u2039\u203A\u00A7\u00B2\u0081");
    QString text;
    for (qsizetype i = 0; i < length; ++i) {
        // About one draw in three comes from the whole page, the rest from the special set. Plain
        // modulo on the generator keeps the texts the same for a given seed.
        QChar c = random() % 3 == 0 ? page[random() % page.size()] : special[random() % special.size()];
        // Line feeds become x, so random texts hold none; the other line ends, such as \r, \v and
        // U+0085, stay in.
        text += c == u'\n' ? QChar(u'x') : c;
    }
    return text;
}

} // namespace

// Two steps of comparison: CodePageLineBreak is held to Qt's finder, then CodePageBreaks::At is
// held to CodePageLineBreak, so the second result means little while the first fails. The last
// test pins down when both must answer Unknown.
class TestLineBreaks : public QObject {
    Q_OBJECT

private slots:
    void likeTheBoundaryFinder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words and punctuation") << QStringLiteral("Hello, world! (quoted) \"x\" a-b c/d e.f");
        QTest::newRow("a number's separators") << QStringLiteral("x 1,234.5 y 12:30 z 3/4");
        QTest::newRow("signs around a number") << QStringLiteral("$(12)% a+1 \u20AC5 5\u2030 \u00A3-3");
        QTest::newRow("a number that fails") << QStringLiteral("$(a $( 1 (,1 ),1 1)(");
        // A number read over spaces and marks, which end after the place.
        QTest::newRow("a number over spaces") << QStringLiteral("a$(   1b");
        // The literal is split because a hex escape takes every hex digit after it: unsplit, \x03
        // would swallow "1b".
        QTest::newRow("a number over marks") << QStringLiteral("a$(\x01\x02\x03" "1b");
        QTest::newRow("math inside numbers") << QString::fromUtf16(u"1<2 3\u00D74 5~6 7\u00AC8");
        QTest::newRow("marks after spaces") << QStringLiteral("a \x01" "b ( \x02" "c \x1b\x1b");
        QTest::newRow("line ends") << QStringLiteral("a\rb\r\nc\vd\fe\u0085f\r\x01g");
        QTest::newRow("quotes") << QString::fromUtf16(u"\u00ABa\u00BB \u2018b\u2019 \u201Cc\u201D \u2039d\u203A");
        QTest::newRow("dashes and hyphens") << QString::fromUtf16(u"a\u2014b\u2014\u2014c a\u2013b a\u00ADb -1 a- b");
        QTest::newRow("no-break space") << QString::fromUtf16(u"a\u00A0b -\u00A0c \u00A0\u00A0d");
        QTest::newRow("ellipsis and acute") << QString::fromUtf16(u"a\u2026b\u2026\u2026 1\u2026 \u00B4a a\u00B4");
    }
    void likeTheBoundaryFinder()
    {
        QFETCH(QString, text);
        QCOMPARE(Differences(text), QStringList());
    }

    void randomTextsLikeTheBoundaryFinder_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("longest");
        QTest::newRow("short texts") << 1u << 12;
        QTest::newRow("long texts") << 2u << 40;
    }
    void randomTextsLikeTheBoundaryFinder()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, longest);
        const QString page = CodePage();
        std::mt19937 random(seed);
        for (int round = 0; round < 30000; ++round) {
            // Lengths run from 2, the shortest with a place inside, to longest: for 12, 2 + (0 to
            // 10).
            const QStringList differences = Differences(RandomText(random, page, 2 + random() % (longest - 1)));
            QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
        }
    }

    // Places asked in rising order over windows that share their start, now and then one
    // asked again or one before, answer as each window asked alone.
    void carriedStateLikeEachWindow()
    {
        const QString page = CodePage();
        std::mt19937 random(3);
        // One object serves all rounds, so state carried from one text must not colour the answers
        // for the next.
        CodePageBreaks breaks;
        for (int round = 0; round < 2000; ++round) {
            const QString text = RandomText(random, page, 200);
            qsizetype from = 0;
            for (qsizetype at = 1; at < text.size(); ++at) {
                // Now and then the window restarts just before the place, and what was carried
                // from the old start no longer applies.
                if (random() % 8 == 0)
                    from = at - 1;
                // The end lies 1 to 4 units past the place, cut at the text's end, so it can also
                // move back: 9 for place 5, then 7 for place 6.
                const qsizetype to = std::min<qsizetype>(text.size(), at + 1 + random() % 4);
                // About one time in 16 an earlier place is asked, 1 to 3 back but never before
                // from + 1: with from 10 and at 12, going 3 back gives 11, not 9. So from < asked
                // < to holds.
                const qsizetype asked = random() % 16 == 0 ? std::max(from + 1, at - 1 - qsizetype(random() % 3)) : at;
                const LineBreak carried = breaks.At(text, from, asked, to);
                // The window is cut out and the place counted from its start, so text outside the
                // window must not affect the carried answer.
                const LineBreak alone = CodePageLineBreak(QStringView(text).mid(from, to - from), asked - from);
                if (carried != alone)
                    QFAIL(qPrintable(QString::asprintf("at %lld from %lld to %lld of ", qlonglong(asked), qlonglong(from), qlonglong(to)) + text));
            }
        }
    }

    void otherCharactersLeftToTheFinder()
    {
        // Place 1 lies between a and b, yet the foreign character further on makes the answer
        // Unknown.
        QCOMPARE(CodePageLineBreak(QString::fromUtf16(u"ab\u4E00c"), 1), LineBreak::Unknown);
        QCOMPARE(CodePageLineBreak(QString::fromUtf16(u"a\u200Bb"), 2), LineBreak::Unknown);
        CodePageBreaks breaks;
        const QString text = QString::fromUtf16(u"ab cd\u0301e");
        QCOMPARE(breaks.At(text, 0, 1, 4), LineBreak::No);
        // The wider window now takes in U+0301 at 5, so the object that just answered No must turn
        // to Unknown.
        QCOMPARE(breaks.At(text, 0, 3, 7), LineBreak::Unknown);
    }
};

QTEST_GUILESS_MAIN(TestLineBreaks)
#include "tst_line_breaks.moc"
