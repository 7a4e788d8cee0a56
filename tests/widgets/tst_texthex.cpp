// The String2Hex and Hex2String pages as a user drives them: pages shown by a click on
// their tab, text typed or pasted into whatever has the focus, boxes recorded. The Hex2String
// decoding is checked against the pair-by-pair writes done literally, on the same window.

#include "form_fixture.h"

#include "convert/number_text.h"

#include <functional>
#include <string>
#include <vector>

#include <QClipboard>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextBlock>
#include <QTextLayout>

namespace {

std::string Bytes(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

// A click on the page's tab.
void ShowPage(const FormFixture& f, QWidget* page)
{
    TPageControl* pages = f.ui().PageControl1;
    QTabBar* tabs = pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(pages->indexOf(page)).center());
    QCOMPARE(pages->currentWidget(), page);
}

void PressKeys(QKeySequence::StandardKey keys)
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "nothing has the keyboard focus");
    const QKeyCombination combination = QKeySequence(keys)[0];
    QTest::keyClick(focus, combination.key(), combination.keyboardModifiers());
}

// Replaces the whole text of a field or memo as a user does: click into it, select all,
// then type (or paste) over the selection; the empty text is a Delete of the selection.
void Replace(QWidget* control, const QString& text, bool paste)
{
    ClickInto(control);
    QCOMPARE(QApplication::focusWidget(), control);
    PressKeys(QKeySequence::SelectAll);
    if (text.isEmpty()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    } else if (paste) {
        QGuiApplication::clipboard()->setText(text);
        PressKeys(QKeySequence::Paste);
    } else {
        TypeText(text);
    }
}

void SetOption(const FormFixture& f, TCheckBox* box, bool on)
{
    ShowPage(f, f.ui().TabSheet5);
    if (box->Checked() != on)
        ClickInto(box);
    QCOMPARE(box->Checked(), on);
}

QString Shown(const std::string& bytes) { return ToQString(bytes); }

// Every box with the text Edit5 shows at that moment, so the order of the error and the
// writes before it is visible.
class BoxesWithField : public MessageSink {
public:
    explicit BoxesWithField(const TEdit* field)
        : field_(field)
    {
        previous_ = SetMessageSink(this);
    }
    ~BoxesWithField() override { SetMessageSink(previous_); }
    BoxesWithField(const BoxesWithField&) = delete;
    BoxesWithField& operator=(const BoxesWithField&) = delete;

    void ErrorDialog(const std::string& text) override { Record("dialog: " + text); }
    void ErrorDisplay(const std::string& message) override { Record("display: " + message); }

    QStringList shown;

private:
    void Record(const std::string& box) { shown << Shown(box + " | field holds \"" + field_->Text() + "\""); }

    const TEdit* field_;
    MessageSink* previous_ = nullptr;
};

// Counts the String2Hex rebuilds raised by either field while keeping what they do.
struct RebuildCount {
    explicit RebuildCount(const FormFixture& f)
    {
        for (TEdit* edit : {f.ui().Edit3, f.ui().Edit5}) {
            Handler inner = edit->OnChange;
            edit->OnChange = [this, inner] {
                ++runs;
                inner();
            };
        }
    }
    int runs = 0;
};

// The Hex2String change handling exactly as its steps read: clear the field, join the rows,
// remove the spaces, clear it again, then for every pair read the field, append the pair's
// character and write the result back.
void LiteralMemo3Change()
{
    TForm1Controls& ui = *Form1->ui;
    ui.Edit5->SetText("");
    std::string cleaned;
    for (int row = 0; row < ui.Memo3->LineCount(); ++row)
        cleaned += ui.Memo3->Line(row);
    std::erase(cleaned, ' ');
    ui.Edit5->SetText("");
    for (std::size_t first = 1; first < cleaned.size(); first += 2) {
        const std::string character = GroupToChar(cleaned, first, Radix::Hex);
        ui.Edit5->SetText(ui.Edit5->Text() + character);
    }
}

// What a user can see after a dump is pasted into Memo3.
struct Outcome {
    QString dumpBefore; // String2Hex before the paste: "48 69 " whatever the option
    QString edit3;
    QString memo2;
    QString memo3;
    QString edit5;
    QStringList boxes;
    int rebuilds = 0;
};

// Edit3 holds "Hi" and its dump "48 69 "; a first dump brings Edit5 into its state before,
// then "Include spaces" is cleared, so that a rebuild shows as "4869"; then the dump is
// pasted over the memo's whole text.
Outcome PasteAfter(const QString& before, const QString& dump, const std::function<void()>& memo3Change)
{
    Outcome outcome;
    FormFixture f;
    Ui::TForm1& ui = f.ui();
    ui.Memo3->OnChange = memo3Change;
    ShowPage(f, ui.TabSheet5);
    Replace(ui.Edit3, QStringLiteral("Hi"), false);
    ShowPage(f, ui.TabSheet6);
    Replace(ui.Memo3, before, true);
    SetOption(f, ui.CheckBox2, false);
    outcome.dumpBefore = Shown(ui.Memo2->Text());
    f.recorder.Take();

    BoxesWithField boxes(ui.Edit5);
    RebuildCount rebuilds(f);
    ShowPage(f, ui.TabSheet6);
    Replace(ui.Memo3, dump, true);
    outcome.edit3 = Shown(ui.Edit3->Text());
    outcome.memo2 = Shown(ui.Memo2->Text());
    outcome.memo3 = Shown(ui.Memo3->Text());
    outcome.edit5 = Shown(ui.Edit5->Text());
    outcome.boxes = boxes.shown;
    outcome.rebuilds = rebuilds.runs;
    return outcome;
}

// The rows Qt's own word wrap gives the same text in a plain memo beside the real one: same
// page, place, size, font and scroll bar.
QStringList WordWrapRows(TMemo* memo)
{
    QPlainTextEdit reference(memo->parentWidget());
    reference.setGeometry(memo->geometry());
    reference.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reference.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    reference.setPlainText(MemoPlainText(memo));
    reference.show();
    if (reference.viewport()->width() != memo->viewport()->width())
        return {QStringLiteral("the reference is %1 pixels wide, the memo %2")
                    .arg(reference.viewport()->width())
                    .arg(memo->viewport()->width())};
    QStringList rows;
    for (QTextBlock block = reference.document()->begin(); block.isValid(); block = block.next()) {
        reference.document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            rows << block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
    }
    if (!rows.isEmpty() && reference.document()->lastBlock().text().isEmpty())
        rows.removeLast();
    return rows;
}

// Pseudo-random dumps, the same in every run.
QString DenseDump(int pairs, unsigned seed, bool lowerCase = false)
{
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    QString dump;
    for (int i = 0; i < 2 * pairs; ++i) {
        seed = seed * 1103515245u + 12345u;
        dump += QLatin1Char(digits[(seed >> 16) & 15]);
    }
    return dump;
}

// A lower-case dump with runs of one to 29 "f" in it, where the font forms ligatures of
// two f each and an odd run ends in an "f" of its own. In paragraphs of some 2000
// characters: the toolkit shapes a longer paragraph in pieces of 4096, and does not form
// a ligature across the end of a piece, where each of our rows is shaped whole.
QString FRunsDump(int runs, unsigned seed)
{
    QString dump;
    for (int i = 0; i < runs; ++i) {
        seed = seed * 1103515245u + 12345u;
        dump += DenseDump(1 + static_cast<int>((seed >> 16) % 5), seed, true);
        dump += QString(1 + static_cast<int>((seed >> 20) % 29), QLatin1Char('f'));
        if (i % 100 == 99)
            dump += QLatin1Char('\n');
    }
    return dump;
}

// Hex digits in words of one to seven, each followed by a space.
QString SpacedWords(int words, unsigned seed)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += DenseDump(1 + static_cast<int>((seed >> 16) % 7), seed).left(1 + static_cast<int>((seed >> 20) % 7));
        text += QLatin1Char(' ');
    }
    return text;
}

} // namespace

class TextHexTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void encodeAsTyped_data();
    void encodeAsTyped();
    void optionShowsFromNextChange();
    void designedDumpKeptUntilFirstChange();
    void longTextDumpIsOneLine();
    void decodeAsTyped_data();
    void decodeAsTyped();
    void badPairShownOnceAfterTextBeforeIt_data();
    void badPairShownOnceAfterTextBeforeIt();
    void everyByteRoundTrips();
    void sameOutcomeAsLiteralSteps_data();
    void sameOutcomeAsLiteralSteps();
    void rowsAreThoseOfWordWrap_data();
    void rowsAreThoseOfWordWrap();
};

// ---------------------------------------------------------------------------------------
// String2Hex

void TextHexTest::encodeAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<bool>("spaces");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<QByteArray>("dump");

    QTest::newRow("spaces") << QStringLiteral("AB") << false << true << false << QByteArray("41 42 ");
    QTest::newRow("no separator") << QStringLiteral("AB") << false << false << false << QByteArray("4142");
    QTest::newRow("unicode") << QStringLiteral("AB") << false << false << true << QByteArray("41004200");
    QTest::newRow("spaces and unicode") << QStringLiteral("AB") << false << true << true << QByteArray("41 00 42 00 ");
    QTest::newRow("empty text") << QString() << false << true << false << QByteArray();
    QTest::newRow("space 0x20") << QStringLiteral(" ") << false << true << false << QByteArray("20 ");
    QTest::newRow("delete 0x7F, pasted") << QStringLiteral("\x7f") << true << true << false << QByteArray("7F ");
    QTest::newRow("euro sign 0x80") << QStringLiteral("\u20ac") << false << true << false << QByteArray("80 ");
    QTest::newRow("y diaeresis 0xFF") << QStringLiteral("\u00ff") << false << false << true << QByteArray("FF00");
    QTest::newRow("outside the code page") << QStringLiteral("\u4e2d") << false << true << false << QByteArray("3F ");
}

// The dump follows the field at every keystroke, always one line, the last separator included.
void TextHexTest::encodeAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(bool, paste);
    QFETCH(bool, spaces);
    QFETCH(bool, unicode);
    QFETCH(QByteArray, dump);
    FormFixture f;
    SetOption(f, f.ui().CheckBox2, spaces);
    SetOption(f, f.ui().CheckBox3, unicode);
    Replace(f.ui().Edit3, typed, paste);
    QCOMPARE(f.ui().Memo2->Text(), Bytes(dump));
    QCOMPARE(f.ui().Memo2->LineCount(), dump.isEmpty() ? 0 : 1);
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

// A click on an option changes nothing yet; it hands the focus back to the text with all of
// it selected, so the next keystroke replaces the text and rebuilds with the new separator.
void TextHexTest::optionShowsFromNextChange()
{
    FormFixture f;
    Ui::TForm1& ui = f.ui();
    ShowPage(f, ui.TabSheet5);
    Replace(ui.Edit3, QStringLiteral("AB"), false);
    QCOMPARE(ui.Memo2->Text(), std::string("41 42 "));

    const struct {
        TCheckBox* box;
        const char* typed;
        const char* dump;
    } steps[] = {{ui.CheckBox2, "C", "43"}, {ui.CheckBox3, "D", "4400"}, {ui.CheckBox2, "E", "45 00 "}};
    std::string before = "41 42 ";
    for (const auto& step : steps) {
        const std::string text = ui.Edit3->Text();
        ClickInto(step.box);
        QCOMPARE(ui.Memo2->Text(), before);
        QCOMPARE(QApplication::focusWidget(), ui.Edit3);
        QCOMPARE(ui.Edit3->Model().SelectedText(), Shown(text));
        TypeText(QString::fromLatin1(step.typed));
        QCOMPARE(ui.Edit3->Text(), std::string(step.typed));
        QCOMPARE(ui.Memo2->Text(), std::string(step.dump));
        before = step.dump;
    }
}

// The designed two lines stay through clicks on the options and through page changes; the
// first change of the text makes the dump one line.
void TextHexTest::designedDumpKeptUntilFirstChange()
{
    FormFixture f;
    Ui::TForm1& ui = f.ui();
    const std::string designed = "45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 \r\n65 72 65 21 21 21 \r\n";
    ShowPage(f, ui.TabSheet5);
    ClickInto(ui.CheckBox3);
    ClickInto(ui.CheckBox3);
    ClickInto(ui.CheckBox2);
    ClickInto(ui.CheckBox2);
    ShowPage(f, ui.TabSheet6);
    ShowPage(f, ui.TabSheet5);
    QCOMPARE(ui.Memo2->Text(), designed);
    QCOMPARE(ui.Memo2->LineCount(), 2);

    ClickInto(ui.Edit3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QCOMPARE(ui.Memo2->Text(), std::string("45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 65 72 65 21 21 "));
}

// A text long enough to wrap: the dump stays one line of the memo's text whatever the rows.
void TextHexTest::longTextDumpIsOneLine()
{
    FormFixture f;
    Ui::TForm1& ui = f.ui();
    SetOption(f, ui.CheckBox2, false);
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(4);
    Replace(ui.Edit3, text, true);
    const std::string dump = ui.Memo2->Text();
    QCOMPARE(dump.size(), 2 * static_cast<std::size_t>(text.size()));
    QVERIFY(dump.find('\n') == std::string::npos);
    QVERIFY2(ui.Memo2->LineCount() > 3, qPrintable(QString::number(ui.Memo2->LineCount())));
    QCOMPARE(MemoRows(ui.Memo2).join(QString()), Shown(dump));
    QCOMPARE(Shown(ui.Edit3->Text()), text);
}

// ---------------------------------------------------------------------------------------
// Hex2String

void TextHexTest::decodeAsTyped_data()
{
    QTest::addColumn<QString>("dump");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("text");

    QTest::newRow("spaced, typed") << QStringLiteral("41 42 43") << false << QStringLiteral("ABC");
    QTest::newRow("one pair a line, typed") << QStringLiteral("41\n42\n43") << false << QStringLiteral("ABC");
    QTest::newRow("line break inside a pair, pasted") << QStringLiteral("4\r\n14\n2") << true << QStringLiteral("AB");
    QTest::newRow("lone digit ignored, typed") << QStringLiteral("41 4") << false << QStringLiteral("A");
    QTest::newRow("NULs vanish, typed") << QStringLiteral("4100420043") << false << QStringLiteral("ABC");
    QTest::newRow("lower case, typed") << QStringLiteral("6a6B") << false << QStringLiteral("jk");
    QTest::newRow("space inside a pair, typed") << QStringLiteral("4 1  4 2") << false << QStringLiteral("AB");
    QTest::newRow("high bytes, typed") << QStringLiteral("80 ff A0") << false << QStringLiteral("\u20ac\u00ff\u00a0");
    QTest::newRow("empty dump") << QString() << false << QString();
    QTest::newRow("designed dump, pasted") << QStringLiteral("456E74657220737472696E67206865726521\n2121\n") << true
                                           << QStringLiteral("Enter string here!!!");
}

// Every change of the dump decodes it again from the start into Edit5, and rebuilds the
// String2Hex dump from its own field.
void TextHexTest::decodeAsTyped()
{
    QFETCH(QString, dump);
    QFETCH(bool, paste);
    QFETCH(QString, text);
    FormFixture f;
    Ui::TForm1& ui = f.ui();
    ShowPage(f, ui.TabSheet6);
    Replace(ui.Memo3, dump, paste);
    QCOMPARE(Shown(ui.Edit5->Text()), text);
    QCOMPARE(ui.Memo2->Text(), std::string("45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 65 72 65 21 21 21 "));
    QCOMPARE(ui.Edit3->Text(), std::string("Enter string here!!!"));
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

void TextHexTest::badPairShownOnceAfterTextBeforeIt_data()
{
    QTest::addColumn<QString>("dump");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("not a digit") << QStringLiteral("41 4G 42") << QStringLiteral("A")
                                 << QStringLiteral("'$4G' is not a valid integer value.");
    QTest::newRow("first pair") << QStringLiteral("zz41") << QString() << QStringLiteral("'$zz' is not a valid integer value.");
    QTest::newRow("last pair") << QStringLiteral("41 42 4") + QChar(u'\u00e9') << QStringLiteral("AB")
                               << QStringLiteral("'$4\u00e9' is not a valid integer value.");
    QTest::newRow("tab") << QStringLiteral("41\t42") << QStringLiteral("A")
                         << QStringLiteral("'$\t4' is not a valid integer value.");
    QTest::newRow("minus") << QStringLiteral("41-1") << QStringLiteral("A") << QStringLiteral("'$-1' is not a valid integer value.");
    QTest::newRow("after a NUL") << QStringLiteral("41 00 0x 42") << QStringLiteral("A")
                                 << QStringLiteral("'$0x' is not a valid integer value.");
}

// A pasted dump with a bad pair: the characters before it are in Edit5 when the error is
// shown, once; nothing after it is decoded.
void TextHexTest::badPairShownOnceAfterTextBeforeIt()
{
    QFETCH(QString, dump);
    QFETCH(QString, text);
    QFETCH(QString, message);
    FormFixture f;
    Ui::TForm1& ui = f.ui();
    ShowPage(f, ui.TabSheet6);
    BoxesWithField boxes(ui.Edit5);
    Replace(ui.Memo3, dump, true);
    QCOMPARE(boxes.shown, QStringList{QStringLiteral("display: ") + message + QStringLiteral(" | field holds \"") + text
                                      + QStringLiteral("\"")});
    QCOMPARE(Shown(ui.Edit5->Text()), text);
}

// Every byte but NUL as text, its dump without separators copied from String2Hex and pasted
// into Hex2String: the same text comes back.
void TextHexTest::everyByteRoundTrips()
{
    FormFixture f;
    Ui::TForm1& ui = f.ui();
    SetOption(f, ui.CheckBox2, false);
    std::string every;
    for (int code = 1; code < 256; ++code)
        every += static_cast<char>(code);
    ui.Edit3->SetText(every);
    QCOMPARE(ui.Edit3->Text(), every);
    QCOMPARE(ui.Memo2->Text().size(), 2 * every.size());

    ClickInto(ui.Memo2);
    PressKeys(QKeySequence::SelectAll);
    PressKeys(QKeySequence::Copy);
    ShowPage(f, ui.TabSheet6);
    ClickInto(ui.Memo3);
    PressKeys(QKeySequence::SelectAll);
    PressKeys(QKeySequence::Paste);
    QCOMPARE(ui.Memo3->Text(), ui.Memo2->Text());
    QCOMPARE(ui.Edit5->Text(), every);
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

void TextHexTest::sameOutcomeAsLiteralSteps_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("dump");

    // Edit5 before: "A", or emptied by a dump without a pair.
    const QString filled = QStringLiteral("41");
    const QString empty = QStringLiteral("4");
    QTest::newRow("NUL pairs, field filled") << filled << QStringLiteral("00 00");
    QTest::newRow("NUL pairs, field empty") << empty << QStringLiteral("0000");
    QTest::newRow("NULs between characters") << filled << QStringLiteral("00410000420000");
    QTest::newRow("odd length") << filled << QStringLiteral("41424");
    QTest::newRow("one digit, field filled") << filled << QStringLiteral("4");
    QTest::newRow("one digit, field empty") << empty << QStringLiteral("4");
    QTest::newRow("bad pair first, field filled") << filled << QStringLiteral("4G4142");
    QTest::newRow("bad pair first, field empty") << empty << QStringLiteral("4G4142");
    QTest::newRow("bad pair in the middle") << empty << QStringLiteral("41 4G 42");
    QTest::newRow("bad pair last") << filled << QStringLiteral("41424G");
    QTest::newRow("bad pair after NULs only") << empty << QStringLiteral("00 00 G0");
    QTest::newRow("empty, field filled") << filled << QString();
    QTest::newRow("empty, field empty") << empty << QString();
    QTest::newRow("only spaces, field filled") << filled << QStringLiteral("    ");
    QTest::newRow("only spaces, field empty") << empty << QStringLiteral("   ");
    QTest::newRow("line breaks") << filled << QStringLiteral("41\n4\r\n2\n\n43\n");
    QTest::newRow("tab between pairs") << filled << QStringLiteral("41\t42");
    QTest::newRow("tab pair") << empty << QStringLiteral("41 \t9");
    QTest::newRow("same text as before") << filled << QStringLiteral("4 1");
    QTest::newRow("lower and upper case") << empty << QStringLiteral("4a 4B 6c");
    QTest::newRow("high bytes") << empty << QStringLiteral("80 9D ff");
    QTest::newRow("outside the code page") << filled << QStringLiteral("41\u4e2d42");
}

// The real page and the literal steps, each on a fresh window driven the same way: every
// visible text, the boxes with what Edit5 held when they appeared, and whether the
// String2Hex dump was rebuilt at all.
void TextHexTest::sameOutcomeAsLiteralSteps()
{
    QFETCH(QString, before);
    QFETCH(QString, dump);
    const Outcome literal = PasteAfter(before, dump, &LiteralMemo3Change);
    const Outcome page = PasteAfter(before, dump, [] { Form1->Memo3Change(); });
    QCOMPARE(literal.dumpBefore, QStringLiteral("48 69 "));
    QCOMPARE(page.dumpBefore, QStringLiteral("48 69 "));
    QCOMPARE(page.edit5, literal.edit5);
    QCOMPARE(page.memo2, literal.memo2);
    QCOMPARE(page.edit3, literal.edit3);
    QCOMPARE(page.memo3, literal.memo3);
    QCOMPARE(page.boxes, literal.boxes);
    QCOMPARE(page.rebuilds > 0, literal.rebuilds > 0);
    QCOMPARE(page.memo2 == QStringLiteral("4869"), literal.rebuilds > 0);
    QVERIFY(page.rebuilds <= 2);
}

// ---------------------------------------------------------------------------------------
// Rows

void TextHexTest::rowsAreThoseOfWordWrap_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inserted");

    QTest::newRow("dense dump") << QStringLiteral("Memo3") << DenseDump(3000, 1) << QString();
    QTest::newRow("dense lower-case dump, lines") << QStringLiteral("Memo3")
                                                  << DenseDump(700, 2, true) + QStringLiteral("\n") + DenseDump(900, 3)
                                                  << QString();
    QTest::newRow("dense dump, then a space") << QStringLiteral("Memo3") << DenseDump(2000, 4) << QStringLiteral(" ");
    QTest::newRow("dense dump, then a tab") << QStringLiteral("Memo3") << DenseDump(2000, 5) << QStringLiteral("\t");
    QTest::newRow("dense dump, then a comma") << QStringLiteral("Memo3") << DenseDump(2000, 6) << QStringLiteral(",");
    QTest::newRow("dense dump, then a soft hyphen") << QStringLiteral("Memo3") << DenseDump(2000, 7)
                                                    << QStringLiteral("\u00ad");
    QTest::newRow("dense dump, then a line break") << QStringLiteral("Memo3") << DenseDump(2000, 8) << QStringLiteral("\n");
    QTest::newRow("lower-case dump, runs of f") << QStringLiteral("Memo3") << FRunsDump(700, 11) << QString();
    QTest::newRow("lower-case dump, runs of f, then a space") << QStringLiteral("Memo3") << FRunsDump(500, 12)
                                                              << QStringLiteral(" ");
    QTest::newRow("words with ligatures") << QStringLiteral("Memo3")
                                          << QStringLiteral("office affluent difficult waffle fluffier shelfful fiefs ").repeated(40)
                                          << QString();
    QTest::newRow("ligatures in words wider than the row")
            << QStringLiteral("Memo3") << QStringLiteral("fiffflffiaffleffffi").repeated(80) + QStringLiteral(" fi").repeated(50)
            << QString();
    QTest::newRow("letters and digits") << QStringLiteral("Memo3")
                                        << QStringLiteral("WWWiii0000llllMMMM1111").repeated(200) << QString();
    QTest::newRow("words of digits") << QStringLiteral("Memo3") << SpacedWords(800, 10) << QString();
    QTest::newRow("String2Hex without spaces") << QStringLiteral("Memo2") << DenseDump(3000, 9) << QString();
}

// Whatever layout the memo uses for speed, its rows are those of Qt's word wrap for the same
// text, also after a user's edit puts a break opportunity into a dense dump.
void TextHexTest::rowsAreThoseOfWordWrap()
{
    QFETCH(QString, memo);
    QFETCH(QString, text);
    QFETCH(QString, inserted);
    FormFixture f;
    Ui::TForm1& ui = f.ui();
    TMemo* target = memo == QStringLiteral("Memo2") ? ui.Memo2 : ui.Memo3;
    if (target == ui.Memo2) {
        SetOption(f, ui.CheckBox2, false);
        QByteArray bytes = QByteArray::fromHex(text.toLatin1());
        bytes.replace('\0', '\x01');
        ui.Edit3->SetText(Bytes(bytes));
        QCOMPARE(ui.Memo2->Text(), Bytes(bytes.toHex().toUpper()));
    } else {
        ShowPage(f, ui.TabSheet6);
        Replace(ui.Memo3, text, true);
    }
    const QStringList rows = MemoRows(target);
    QVERIFY2(rows.size() > 5, qPrintable(QString::number(rows.size())));
    QCOMPARE(rows, WordWrapRows(target));
    for (int i = 0; i < rows.size(); ++i) {
        // Spaces at a row's end hang past the edge.
        QString drawn = rows.at(i);
        while (drawn.endsWith(u' '))
            drawn.chop(1);
        QTextLayout layout(drawn, target->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QVERIFY2(layout.lineAt(0).naturalTextWidth() <= target->WrapWidth(), qPrintable(rows.at(i)));
    }

    if (!inserted.isEmpty()) {
        ClickInto(ui.Memo3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        TypeText(inserted);
        QCOMPARE(MemoRows(target), WordWrapRows(target));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(MemoRows(target), rows);
    }
    f.recorder.Take();
}

QUORVEX_WIDGET_TEST_MAIN(TextHexTest)
#include "tst_texthex.moc"
