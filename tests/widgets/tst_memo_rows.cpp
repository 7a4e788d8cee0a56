// The memos' lines against a wrap from scratch: given the memo's font, tab stops and the
// width its viewport has on screen, the rows the memo kept through the program's writes
// must be the lines a fresh wrap counts and cuts.

#include "form_fixture.h"

#include "widgets/row_wrap.h"
#include "widgets/text_measure.h"

#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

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

// Words amid tabs, no-break spaces and runs of spaces, where rows end at tab stops and at
// white space that is not a place to break.
QString TabbedText(QRandomGenerator& random)
{
    static const QString letters = u"abcdefghijklmnopqrstuvwxyzWMmif0123456789.,-"_s;
    QString text;
    const int pieces = 20 + int(random.bounded(120));
    for (int piece = 0; piece < pieces; ++piece) {
        for (int i = 0, n = 1 + int(random.bounded(14)); i < n; ++i)
            text += letters.at(random.bounded(letters.size()));
        switch (random.bounded(7)) {
        case 0:
        case 1:
            text += QString(1 + int(random.bounded(3)), u'\t');
            break;
        case 2:
            text += u'\u00A0';
            break;
        case 3:
            text += u" \u00A0"_s;
            break;
        case 4:
            text += QString(1 + int(random.bounded(4)), u' ');
            break;
        case 5:
            text += random.bounded(4) ? u" "_s : u"\n"_s;
            break;
        default:
            text += u"\t\u00A0"_s;
            break;
        }
    }
    return text;
}

// The rightmost column of device pixels that a row's layout inks, drawn unclipped at a
// device pixel ratio; -1 for a row that draws nothing.
int RightmostInk(const QTextLayout& layout, qreal ratio, int width)
{
    QImage image(int(std::ceil(width * ratio)), int(std::ceil(40 * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        layout.draw(&painter, QPointF(0, 0));
    }
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) != 0)
                return x;
    return -1;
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
    void drawnRowsFitTheView();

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

// Every row the memo draws, drawn without the view's clip, inks nothing past the width the
// rows fill: at the device pixel ratio the test runs at (ctest runs it at 1, 1.5 and 2).
void TestMemoRows::drawnRowsFitTheView()
{
    Ui::TForm1& ui = fixture_->ui();
    TMemo* memo = ui.Memo2;
    ui.PageControl1->setCurrentWidget(ui.TabSheet5);
    QCoreApplication::processEvents();
    const qreal ratio = memo->viewport()->devicePixelRatioF();
    bool scaled = false;
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&scaled);
    QCOMPARE(ratio, scaled ? scale : 1.0);

    const qreal width = memo->WrapWidth();
    const int limit = int(std::ceil(width * ratio));
    QRandomGenerator random(19);
    QStringList texts {u"aaaa bbbb \u00A0cccc"_s, QString(40, u'\t') + u"x"_s};
    for (int i = 0; i < 150; ++i)
        texts << TabbedText(random);
    int rows = 0;
    for (const QString& text : std::as_const(texts)) {
        WriteMemo(memo, text);
        const RowWrap& wrap = memo->Rows();
        for (qsizetype row = 0; row < wrap.RowCount(); ++row, ++rows) {
            const auto layout = memo->LayoutRow(row, false);
            const int ink = RightmostInk(*layout, ratio, int(width) * 3);
            const QString shown = text.mid(wrap.RowStart(row), wrap.RowEnd(row) - wrap.RowStart(row));
            QVERIFY2(ink < limit, qPrintable(u"row %1 inks device pixel %2 of %3 (%4 px wide at %5x): \"%6\""_s.arg(row)
                                                 .arg(ink).arg(limit).arg(width).arg(ratio).arg(shown.toHtmlEscaped())));
        }
    }
    qInfo("%d rows at %.1fx within %.0f px", rows, ratio, width);
}

QUORVEX_WIDGET_TEST_MAIN(TestMemoRows)
#include "tst_memo_rows.moc"
