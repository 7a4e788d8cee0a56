// The memos' lines against a wrap from scratch: given the memo's font, tab stops and the
// width its viewport has on screen, the rows the memo kept through the program's writes
// must be the lines a fresh wrap counts and cuts.

#include "form_fixture.h"

#include "widgets/row_wrap.h"
#include "widgets/text_measure.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

QString Words(int count, unsigned seed)
{
    static const QStringList words {u"the"_s, u"quick"_s, u"brown"_s, u"fox"_s, u"jumps"_s, u"over"_s,
                                    u"a"_s, u"lazy"_s, u"dog,"_s, u"well-known"_s, u"(again)"_s, u"caf\u00E9"_s,
                                    u"1,234.56"_s, u"office"_s, u"affluent"_s, u"W"_s, u"AVAVAV"_s};
    QString text;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += words.at(int((seed >> 16) % unsigned(words.size()))) + u' ';
    }
    return text;
}

} // namespace

class TestMemoRows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void init() { fixture_ = std::make_unique<FormFixture>(); }
    void cleanup() { fixture_.reset(); }
    void sameLinesAsTheMemos_data();
    void sameLinesAsTheMemos();

private:
    std::unique_ptr<FormFixture> fixture_;
};

void TestMemoRows::sameLinesAsTheMemos_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("text");

    const QList<std::pair<const char*, QString>> texts {
        {"spaced dump", SpacedDump(1500, 3)},
        {"dense dump", Digits(3000, 5)},
        {"words with punctuation", Words(600, 7)},
        {"short lines and empty ones", u"Save your data here!\n\nHex[1] = FF\nHex[2] = 1234\n\n\n"_s + Words(30, 9) + u"\n"_s},
        {"trailing spaces", u"ab     cd  ef      \n"_s + Words(40, 11) + u"          "_s},
        {"a long run among words", Words(20, 13) + Digits(1200, 15) + u" "_s + Words(20, 17)},
        {"wide glyphs", QString(300, u'W') + u" "_s + QString(200, u'm') + u" i"_s},
    };
    for (const char* memo : {"Memo2", "Memo1"})
        for (const auto& [name, text] : texts)
            QTest::newRow((QByteArray(memo) + '/' + name).constData()) << QString::fromLatin1(memo) << text;
    // The read-only memo counts a tab's expansion as kerning of the character before it, and
    // so ends such rows early; the toolkit's layout does not, nor does the engine.
    QTest::newRow("Memo1/tabs") << u"Memo1"_s << u"ab   \t  cd\t\tef      \n"_s + Words(40, 11) + u"          \t"_s;
}

void TestMemoRows::sameLinesAsTheMemos()
{
    QFETCH(QString, memo);
    QFETCH(QString, text);

    Ui::TForm1& ui = fixture_->ui();
    TMemo* shown = memo == u"Memo2" ? ui.Memo2 : ui.Memo1;
    ui.PageControl1->setCurrentWidget(memo == u"Memo2" ? ui.TabSheet5 : ui.TabSheet4);
    shown->Clear();
    shown->SetLine(0, FromQString(QString(text).replace(u'\n', u"\r\n"_s)));
    QCoreApplication::processEvents();

    const FontMeasure measure(shown->font(), 80);
    const qreal width = shown->viewport()->width() - 2 * TextView::Margin;
    RowWrap wrap(measure, width);
    wrap.Reset(text);
    QStringList lines;
    for (qsizetype line = 0; line < wrap.LineCount(); ++line) {
        const auto [start, end] = wrap.Line(line);
        lines << text.mid(start, end - start);
    }
    QCOMPARE(lines, MemoRows(shown));
    QCOMPARE(wrap.LineCount(), shown->LineCount());
}

QUORVEX_WIDGET_TEST_MAIN(TestMemoRows)
#include "tst_memo_rows.moc"
