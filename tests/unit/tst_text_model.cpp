// The text model alone: undo steps merged as the toolkit's line edit merges them, the bound
// on history, mended edits, the input method's commit and preedit, and what observers are
// told. Every test replays the notifications onto a copy of the text, so a change reported
// at the wrong place or in the wrong order fails wherever it happens.

#include "widgets/text_model.h"

#include <string>
#include <vector>

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Watches a model: a copy of its text rebuilt from the notifications alone, and the
// notifications in order.
class Watcher {
public:
    explicit Watcher(TextModel& model) : model_(model), copy_(model.Text())
    {
        model.textChanged = [this](const TextChange& change) {
            const QString& text = model_.Text();
            if (change.position < 0 || change.position + change.added > text.size()
                || change.position + change.removed > copy_.size()) {
                events.push_back(QStringLiteral("out of range"));
                return;
            }
            copy_.replace(change.position, change.removed, text.mid(change.position, change.added));
            events.push_back(QStringLiteral("text %1 -%2 +%3").arg(change.position).arg(change.removed).arg(change.added));
        };
        model.caretChanged = [this] { events.push_back(QStringLiteral("caret")); };
        model.preeditChanged = [this] { events.push_back(QStringLiteral("preedit")); };
    }
    // Whether the notifications told the whole story of the text.
    bool InStep() const { return copy_ == model_.Text() && !events.contains(QStringLiteral("out of range")); }
    QStringList Take() { return std::exchange(events, {}); }

    QStringList events;

private:
    TextModel& model_;
    QString copy_;
};

// Runs a script of user actions, words split by spaces: t:abc typed text, p:abc pasted,
// i:abc committed by an input method, w:pos,removed,text a program edit, e:pos,removed,text
// a user's edit of a range (an assistive tool's), b backspace, d delete, m:n caret to n,
// M:n caret to n keeping the anchor, s:anchor,cursor a selection set (as an assistive tool
// sets it), u undo, r redo, sep a separator.
void Run(TextModel& model, const QString& script)
{
    for (const QString& word : script.split(u' ', Qt::SkipEmptyParts)) {
        const QString op = word.section(u':', 0, 0);
        const QString arg = word.section(u':', 1);
        if (op == u"t")
            model.Insert(arg);
        else if (op == u"p")
            model.Insert(arg, TextModel::Typing::Block);
        else if (op == u"i")
            {
            InputMethodEdit edit;
            edit.commit = arg;
            model.InputMethod(edit);
        }
        else if (op == u"w")
            model.Write(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1, 1).toInt(), arg.section(u',', 2));
        else if (op == u"e")
            model.Edit(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1, 1).toInt(), arg.section(u',', 2));
        else if (op == u"b")
            model.Backspace();
        else if (op == u"d")
            model.Delete();
        else if (op == u"m")
            model.MoveCursor(arg.toInt());
        else if (op == u"M")
            model.MoveCursor(arg.toInt(), true);
        else if (op == u"s")
            model.SetSelection(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1, 1).toInt());
        else if (op == u"u")
            model.Undo();
        else if (op == u"r")
            model.Redo();
        else if (op == u"sep")
            model.Separate();
        else
            QFAIL(qPrintable(QStringLiteral("unknown action ") + word));
    }
}

void Run(TextModel& model, const char* script) { Run(model, QString::fromLatin1(script)); }

// A code page of Latin-1 in an upper-case field of at most limit characters: a character
// outside it (a surrogate pair counts once) becomes "?".
TextModel::Mender CodePageMender(const TextModel& model, qsizetype limit)
{
    return [&model, limit](qsizetype, qsizetype removed, const QString& added) {
        QString mended;
        for (qsizetype i = 0; i < added.size(); ++i) {
            const QChar c = added.at(i);
            if (c.isHighSurrogate() && i + 1 < added.size() && added.at(i + 1).isLowSurrogate())
                ++i;
            mended += c.unicode() > 0xFF ? QChar(u'?') : c.toUpper();
        }
        return mended.left(std::max<qsizetype>(0, limit - (model.Size() - removed)));
    };
}

} // namespace

class TestTextModel : public QObject {
    Q_OBJECT

private slots:
    void undoSteps_data();
    void undoSteps();
    void undoRestoresCaretAndSelection();
    void documentUndoSteps_data();
    void documentUndoSteps();
    void documentUndoPutsTheCaretAfterTheChange();
    void historyStaysUnderItsBound();
    void oversizedStepIsKept();
    void mendedEditsUndoWhole_data();
    void mendedEditsUndoWhole();
    void mendedToNothingIsNoStep();
    void preeditIsShownNotTyped();
    void preeditReplacesSelection();
    void inputMethodReplacementAndSelection_data();
    void inputMethodReplacementAndSelection();
    void notificationOrder_data();
    void notificationOrder();
    void programTextClearsHistory();
    void deleteTakesGraphemesBackspaceCodePoints();
    void removalToldBeforeItIsApplied_data();
    void removalToldBeforeItIsApplied();
};

// Each row: a script, the text it leaves, and the texts each undo leads to until nothing is
// left to undo. Redo then has to walk the same texts back.
void TestTextModel::undoSteps_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("undone");

    QTest::newRow("typed characters are one step") << u"t:a t:b t:c"_s << u"abc"_s << QStringList {u""_s};
    QTest::newRow("a backspace after typing is a step") << u"t:a t:b t:c b"_s << u"ab"_s << QStringList {u"abc"_s, u""_s};
    QTest::newRow("backspaces in a row are one step") << u"t:a t:b t:c b b"_s << u"a"_s << QStringList {u"abc"_s, u""_s};
    QTest::newRow("typing after a backspace is a step") << u"t:a t:b b t:x"_s << u"ax"_s << QStringList {u"a"_s, u"ab"_s, u""_s};
    QTest::newRow("deletes in a row are one step") << u"t:abcd m:0 d d"_s << u"cd"_s << QStringList {u"abcd"_s, u""_s};
    QTest::newRow("a delete after a backspace is a step") << u"t:abcd m:2 b d"_s << u"ad"_s << QStringList {u"acd"_s, u"abcd"_s, u""_s};
    QTest::newRow("a caret move ends the step") << u"t:ab m:1 t:x"_s << u"axb"_s << QStringList {u"ab"_s, u""_s};
    QTest::newRow("a move to the same place does not") << u"t:ab m:2 t:c"_s << u"abc"_s << QStringList {u""_s};
    QTest::newRow("a paste is a step of its own") << u"t:ab p:XY t:c"_s << u"abXYc"_s << QStringList {u"abXY"_s, u"ab"_s, u""_s};
    QTest::newRow("typing over a selection is one step") << u"t:abcd m:1 M:3 t:x t:y"_s << u"axyd"_s << QStringList {u"abcd"_s, u""_s};
    QTest::newRow("a removed selection starts a step") << u"t:abcd s:1,3 t:x"_s << u"axd"_s << QStringList {u"abcd"_s, u""_s};
    QTest::newRow("a removed selection joins the typing after it") << u"t:abcd m:0 M:2 b t:x"_s << u"xcd"_s << QStringList {u"abcd"_s, u""_s};
    QTest::newRow("a separator ends the step") << u"t:ab sep t:c"_s << u"abc"_s << QStringList {u"ab"_s, u""_s};
    QTest::newRow("typing after an undone backspace joins the typing before") << u"t:a t:b b u t:c"_s << u"abc"_s << QStringList {u""_s};
    QTest::newRow("typing after an undo is a step") << u"t:ab p:X u t:c"_s << u"abc"_s << QStringList {u"ab"_s, u""_s};
    QTest::newRow("a program edit is a step of its own") << u"t:ab w:0,0,Z t:c"_s << u"Zcab"_s << QStringList {u"Zab"_s, u"ab"_s, u""_s};
    QTest::newRow("an assistive tool's edit is a step of its own") << u"t:ab e:1,0,Z t:c"_s << u"aZcb"_s << QStringList {u"aZb"_s, u"ab"_s, u""_s};
    QTest::newRow("an input method commit joins typing") << u"t:ab i:c t:d"_s << u"abcd"_s << QStringList {u""_s};
    QTest::newRow("undo and redo in between") << u"t:ab b u r t:x"_s << u"ax"_s << QStringList {u"a"_s, u"ab"_s, u""_s};
}

// Steps as the toolkit's text document keeps them (the multi-line view's grouping); the
// rows were checked against QPlainTextEdit with the same keys.
void TestTextModel::documentUndoSteps_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("undone");

    QTest::newRow("each line typed is a step, each line break another")
        << u"t:a t:b t:\n t:c t:d t:\n t:e t:f"_s << u"ab\ncd\nef"_s
        << QStringList {u"ab\ncd\n"_s, u"ab\ncd"_s, u"ab\n"_s, u"ab"_s, u""_s};
    QTest::newRow("typing joins across a move away and back") << u"t:ab m:0 m:2 t:c"_s << u"abc"_s << QStringList {u""_s};
    QTest::newRow("typing elsewhere is a step") << u"t:ab m:1 t:x"_s << u"axb"_s << QStringList {u"ab"_s, u""_s};
    QTest::newRow("typing after text went in elsewhere is a step")
        << u"t:ab m:0 t:x m:3 t:c"_s << u"xabc"_s << QStringList {u"xab"_s, u"ab"_s, u""_s};
    QTest::newRow("typing joins the paste before it") << u"t:ab p:XY t:c"_s << u"abXYc"_s << QStringList {u"ab"_s, u""_s};
    QTest::newRow("but not one that ends a line")
        << u"t:ab p:X\n t:c"_s << u"abX\nc"_s << QStringList {u"abX\n"_s, u"ab"_s, u""_s};
    QTest::newRow("deletes and backspaces that touch are one step") << u"t:abcd m:2 d b"_s << u"ad"_s << QStringList {u"abcd"_s, u""_s};
    QTest::newRow("a line break taken out is a step of its own")
        << u"t:a t:\n t:b b b b"_s << u""_s << QStringList {u"a"_s, u"a\n"_s, u"a\nb"_s, u"a\n"_s, u"a"_s, u""_s};
    QTest::newRow("a removed selection is a step of its own")
        << u"t:abcd s:1,3 b t:x"_s << u"axd"_s << QStringList {u"ad"_s, u"abcd"_s, u""_s};
    QTest::newRow("typing after an undone cut joins the typing before it")
        << u"t:ab s:0,2 sep b sep u t:c"_s << u"abc"_s << QStringList {u""_s};
    QTest::newRow("typing after an undone paste does not") << u"t:ab p:XY u t:c"_s << u"abc"_s << QStringList {u"ab"_s, u""_s};
    QTest::newRow("a separator ends the step") << u"t:ab sep t:c"_s << u"abc"_s << QStringList {u"ab"_s, u""_s};
}

void TestTextModel::documentUndoSteps() { undoSteps(); }

// An undo leaves the caret after what it put back, a redo after what it put in again,
// nothing selected: as the toolkit's document leaves it, whatever was selected before.
void TestTextModel::documentUndoPutsTheCaretAfterTheChange()
{
    TextModel model;
    model.SetUndoGrouping(TextModel::UndoGrouping::Document);
    Run(model, "t:abcd m:2 d b");
    model.Undo();
    QCOMPARE(model.Text(), u"abcd"_s);
    QCOMPARE(std::pair(model.Anchor(), model.Cursor()), std::pair(qsizetype(3), qsizetype(3)));
    model.Redo();
    QCOMPARE(std::pair(model.Anchor(), model.Cursor()), std::pair(qsizetype(1), qsizetype(1)));
    Run(model, "s:0,2 t:x u");
    QCOMPARE(model.Text(), u"ad"_s);
    QCOMPARE(std::pair(model.Anchor(), model.Cursor()), std::pair(qsizetype(2), qsizetype(2)));
}

void TestTextModel::undoSteps()
{
    QFETCH(QString, script);
    QFETCH(QString, text);
    QFETCH(QStringList, undone);

    TextModel model;
    if (QByteArray(QTest::currentTestFunction()).startsWith("document"))
        model.SetUndoGrouping(TextModel::UndoGrouping::Document);
    Watcher watcher(model);
    Run(model, script);
    QCOMPARE(model.Text(), text);
    QStringList seen;
    while (model.CanUndo()) {
        model.Undo();
        seen << model.Text();
        QVERIFY(seen.size() <= undone.size() + 1);
    }
    QCOMPARE(seen, undone);
    QStringList redone;
    while (model.CanRedo()) {
        model.Redo();
        redone.prepend(model.Text());
    }
    QCOMPARE(redone.mid(1), undone.mid(0, undone.size() - 1));
    QCOMPARE(model.Text(), text);
    QVERIFY(watcher.InStep());
}

void TestTextModel::undoRestoresCaretAndSelection()
{
    TextModel model;
    Run(model, "t:hello m:1 M:4 t:x t:y");
    QCOMPARE(model.Text(), QStringLiteral("hxyo"));
    model.Undo();
    QCOMPARE(model.Text(), QStringLiteral("hello"));
    QCOMPARE(model.Anchor(), 1);
    QCOMPARE(model.Cursor(), 4);
    model.Redo();
    QCOMPARE(model.Text(), QStringLiteral("hxyo"));
    QCOMPARE(model.Cursor(), 3);
    QVERIFY(!model.HasSelection());

    // Backspaces undone put the caret back where the first one was pressed.
    Run(model, "m:3 b b");
    QCOMPARE(model.Text(), QStringLiteral("ho"));
    model.Undo();
    QCOMPARE(model.Text(), QStringLiteral("hxyo"));
    QCOMPARE(model.Cursor(), 3);
}

// Pasting a big text and deleting it, over and over, as a user might with a large dump:
// history never holds more than its bound, the oldest steps go first, and what is kept
// still undoes to the right texts.
void TestTextModel::historyStaysUnderItsBound()
{
    TextModel model;
    Watcher watcher(model);
    const std::size_t limit = 2u << 20;
    model.SetHistoryLimit(limit);
    std::vector<QString> texts {model.Text()};
    for (int round = 0; round < 24; ++round) {
        const QString block = QString(256 * 1024, QChar(u'a' + round % 26));
        model.Insert(block, TextModel::Typing::Block);
        texts.push_back(model.Text());
        QVERIFY2(model.HistoryBytes() <= limit, qPrintable(QString::number(model.HistoryBytes())));
        if (round % 2) {
            model.SelectAll();
            model.Backspace();
            texts.push_back(model.Text());
            QVERIFY2(model.HistoryBytes() <= limit, qPrintable(QString::number(model.HistoryBytes())));
        }
    }
    QCOMPARE(model.Text(), texts.back());
    QVERIFY(model.UndoSteps() >= 2);
    QVERIFY(model.UndoSteps() < texts.size() - 1);
    // The kept steps undo through the latest texts, the oldest kept one last.
    std::size_t at = texts.size() - 1;
    while (model.CanUndo()) {
        model.Undo();
        --at;
        QCOMPARE(model.Text().size(), texts[at].size());
        QCOMPARE(model.Text(), texts[at]);
    }
    while (model.CanRedo())
        model.Redo();
    QCOMPARE(model.Text(), texts.back());
    QVERIFY(watcher.InStep());
}

// A single edit larger than the bound can still be undone; it pushes out all before it.
void TestTextModel::oversizedStepIsKept()
{
    TextModel model;
    model.SetHistoryLimit(64 * 1024);
    Run(model, "t:abc");
    const QString huge(1 << 20, u'x');
    model.Insert(huge, TextModel::Typing::Block);
    QCOMPARE(model.UndoSteps(), 1u);
    model.Undo();
    QCOMPARE(model.Text(), QStringLiteral("abc"));
    QVERIFY(!model.CanUndo());
    model.Redo();
    QCOMPARE(model.Text(), QStringLiteral("abc") + huge);
}

// What a field mends (upper case, the code page, a length limit) is what the step records:
// undo takes it out whole and never reaches past the text.
void TestTextModel::mendedEditsUndoWhole_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("mended");
    QTest::addColumn<QStringList>("undone");

    const QString emoji = QStringLiteral("x") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("y");
    QTest::newRow("emoji pasted") << u"ab"_s << emoji << true << 100 << u"ABX?Y"_s << QStringList {u"AB"_s, u""_s};
    QTest::newRow("emoji typed joins the typing") << u"ab"_s << emoji << false << 100 << u"ABX?Y"_s << QStringList {u""_s};
    QTest::newRow("paste cut at the limit") << u"abc"_s << u"defgh"_s << true << 5 << u"ABCDE"_s << QStringList {u"ABC"_s, u""_s};
    QTest::newRow("euro sign outside the code page") << u""_s << u"1\u20AC"_s << true << 100 << u"1?"_s << QStringList {u""_s};
}

void TestTextModel::mendedEditsUndoWhole()
{
    QFETCH(QString, typed);
    QFETCH(QString, inserted);
    QFETCH(bool, pasted);
    QFETCH(int, limit);
    QFETCH(QString, mended);
    QFETCH(QStringList, undone);

    TextModel model;
    model.SetMender(CodePageMender(model, limit));
    Watcher watcher(model);
    for (QChar c : typed)
        model.Insert(QString(c));
    model.Insert(inserted, pasted ? TextModel::Typing::Block : TextModel::Typing::Insert);
    QCOMPARE(model.Text(), mended);
    QCOMPARE(model.Cursor(), mended.size());
    QStringList seen;
    while (model.CanUndo()) {
        model.Undo();
        seen << model.Text();
        QVERIFY(model.Cursor() <= model.Size());
    }
    QCOMPARE(seen, undone);
    while (model.CanRedo())
        model.Redo();
    QCOMPARE(model.Text(), mended);
    QVERIFY(watcher.InStep());
}

// A keystroke that the limit takes whole changes nothing, records nothing, tells nothing.
void TestTextModel::mendedToNothingIsNoStep()
{
    TextModel model;
    model.SetMender(CodePageMender(model, 2));
    Run(model, "t:a t:b p:c");
    const std::size_t steps = model.UndoSteps();
    Watcher watcher(model);
    Run(model, "t:x p:yz");
    QCOMPARE(model.Text(), QStringLiteral("AB"));
    QCOMPARE(model.UndoSteps(), steps);
    QCOMPARE(watcher.Take(), QStringList());
}

void TestTextModel::preeditIsShownNotTyped()
{
    TextModel model;
    Run(model, "t:ab");
    Watcher watcher(model);
    InputMethodEdit compose;
    compose.preedit = QStringLiteral("ka");
    compose.preeditCursor = 1;
    model.InputMethod(compose);
    QCOMPARE(model.Text(), QStringLiteral("ab"));
    QCOMPARE(model.Preedit(), QStringLiteral("ka"));
    QCOMPARE(model.PreeditCursor(), 1);
    QCOMPARE(watcher.Take(), QStringList {u"preedit"_s});

    // The commit comes in where the preedit stood, and joins the typing before it.
    InputMethodEdit commit;
    commit.commit = QStringLiteral("K");
    model.InputMethod(commit);
    QCOMPARE(model.Text(), QStringLiteral("abK"));
    QCOMPARE(model.Preedit(), QString());
    QCOMPARE(model.Cursor(), 3);
    QCOMPARE(watcher.Take(), (QStringList {u"text 2 -0 +1"_s, u"caret"_s, u"preedit"_s}));
    model.Undo();
    QCOMPARE(model.Text(), QString());

    // A caret move drops a preedit the input method left behind.
    model.InputMethod(compose);
    model.MoveCursor(0);
    QCOMPARE(model.Preedit(), QString());
    QVERIFY(watcher.InStep());
}

// As the toolkit's editors do: composing over a selection takes the selection out at once,
// and undo brings it back selected.
void TestTextModel::preeditReplacesSelection()
{
    TextModel model;
    Run(model, "t:hello m:1 M:4");
    Watcher watcher(model);
    InputMethodEdit compose;
    compose.preedit = QStringLiteral("x");
    model.InputMethod(compose);
    QCOMPARE(model.Text(), QStringLiteral("ho"));
    QCOMPARE(model.Cursor(), 1);
    QCOMPARE(model.Preedit(), QStringLiteral("x"));
    QCOMPARE(watcher.Take(), (QStringList {u"text 1 -3 +0"_s, u"caret"_s, u"preedit"_s}));

    // The same preedit again brings in nothing: the text stays.
    model.InputMethod(compose);
    QCOMPARE(model.Text(), QStringLiteral("ho"));
    QCOMPARE(watcher.Take(), QStringList());

    model.Undo();
    QCOMPARE(model.Text(), QStringLiteral("hello"));
    QCOMPARE(model.SelectionStart(), 1);
    QCOMPARE(model.SelectionEnd(), 4);
    QVERIFY(watcher.InStep());
}

// The replacement range is relative to the caret; the selection attribute is absolute, far
// from the start of a long text as well.
void TestTextModel::inputMethodReplacementAndSelection_data()
{
    QTest::addColumn<int>("textSize");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replacementStart");
    QTest::addColumn<int>("replacementLength");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("head"); // the text's first characters afterwards
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");

    QTest::newRow("word before the caret replaced") << 10 << 5 << u"XY"_s << -5 << 5 << -1 << 0 << u"XYfghij"_s << 2 << 2;
    QTest::newRow("replacement after the caret") << 10 << 2 << u"Z"_s << 1 << 2 << -1 << 0 << u"abcZfghij"_s << 2 << 2;
    QTest::newRow("selection far into a long text") << 100000 << 50000 << u""_s << 0 << 0 << 60000 << 5 << u"abcde"_s << 60000 << 60005;
    QTest::newRow("caret placed backwards") << 100000 << 50000 << u""_s << 0 << 0 << 70000 << -3 << u"abcde"_s << 70000 << 69997;
    QTest::newRow("selection past the end is clamped") << 10 << 3 << u""_s << 0 << 0 << 8 << 50 << u"abcdefghij"_s << 8 << 10;
}

void TestTextModel::inputMethodReplacementAndSelection()
{
    QFETCH(int, textSize);
    QFETCH(int, caret);
    QFETCH(QString, commit);
    QFETCH(int, replacementStart);
    QFETCH(int, replacementLength);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, head);
    QFETCH(int, anchor);
    QFETCH(int, cursor);

    QString text;
    for (int i = 0; i < textSize; ++i)
        text += QChar(u'a' + i % 26);
    TextModel model;
    model.SetText(text);
    model.MoveCursor(caret);
    Watcher watcher(model);
    InputMethodEdit edit;
    edit.commit = commit;
    edit.replacementStart = replacementStart;
    edit.replacementLength = replacementLength;
    if (selectionStart >= 0)
        edit.selection = InputMethodEdit::Range {selectionStart, selectionLength};
    model.InputMethod(edit);
    QCOMPARE(model.Text().left(head.size()), head);
    QCOMPARE(model.Anchor(), anchor);
    QCOMPARE(model.Cursor(), cursor);
    QVERIFY(watcher.InStep());
}

// One operation: its text changes in the order applied, then the caret, then the preedit.
void TestTextModel::notificationOrder_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("typing") << u"t:ab"_s << u"t:c"_s << QStringList {u"text 2 -0 +1"_s, u"caret"_s};
    QTest::newRow("typing over a selection") << u"t:abcd m:1 M:3"_s << u"t:x"_s << QStringList {u"text 1 -2 +1"_s, u"caret"_s};
    QTest::newRow("caret move") << u"t:ab"_s << u"m:0"_s << QStringList {u"caret"_s};
    QTest::newRow("no move") << u"t:ab"_s << u"m:2"_s << QStringList();
    // A selection set without a caret move does not end the step: typing elsewhere joins it.
    QTest::newRow("undo of a step of two changes, last first") << u"t:abcd m:0 M:1 b s:3,3 t:x"_s << u"u"_s
                                                               << QStringList {u"text 3 -1 +0"_s, u"text 0 -0 +1"_s, u"caret"_s};
    QTest::newRow("backspace at the start") << u"t:ab m:0"_s << u"b"_s << QStringList();
}

void TestTextModel::notificationOrder()
{
    QFETCH(QString, setup);
    QFETCH(QString, script);
    QFETCH(QStringList, events);

    TextModel model;
    Run(model, setup);
    Watcher watcher(model);
    Run(model, script);
    QCOMPARE(watcher.Take(), events);
    QVERIFY(watcher.InStep());
}

void TestTextModel::programTextClearsHistory()
{
    TextModel model;
    Run(model, "t:abc m:1");
    Watcher watcher(model);
    model.SetText(QStringLiteral("xyz"));
    QCOMPARE(watcher.Take(), (QStringList {u"text 0 -3 +3"_s, u"caret"_s}));
    QVERIFY(!model.CanUndo());
    QCOMPARE(model.Cursor(), 3);
    model.SetText(QStringLiteral("xyz"));
    QCOMPARE(watcher.Take(), QStringList());
    QVERIFY(watcher.InStep());
}

void TestTextModel::deleteTakesGraphemesBackspaceCodePoints()
{
    TextModel model;
    const QString accented = QStringLiteral("e") + QChar(0x0301);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    model.SetText(accented + emoji + QStringLiteral("z"));
    model.MoveCursor(0);
    model.Delete();
    QCOMPARE(model.Text(), emoji + QStringLiteral("z"));
    model.Delete();
    QCOMPARE(model.Text(), QStringLiteral("z"));
    model.SetText(accented + emoji);
    model.Backspace();
    QCOMPARE(model.Text(), accented);
    model.Backspace();
    QCOMPARE(model.Text(), QStringLiteral("e"));
}

QTEST_GUILESS_MAIN(TestTextModel)
#include "tst_text_model.moc"

void TestTextModel::removalToldBeforeItIsApplied_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("backspace") << u"t:abc b"_s << QStringList {u"2 \"c\" of \"abc\""_s};
    QTest::newRow("selection typed over") << u"t:abcd s:1,3 t:x"_s << QStringList {u"1 \"bc\" of \"abcd\""_s};
    QTest::newRow("program edit") << u"t:abcd w:1,2,XY"_s << QStringList {u"1 \"bc\" of \"abcd\""_s};
    QTest::newRow("undo of typing") << u"t:ab u"_s << QStringList {u"0 \"ab\" of \"ab\""_s};
    QTest::newRow("redo of a backspace") << u"t:ab b u r"_s
                                         << QStringList {u"1 \"b\" of \"ab\""_s, u"1 \"b\" of \"ab\""_s};
    QTest::newRow("nothing removed") << u"t:ab m:1 t:x"_s << QStringList {};
}

// An observer is told what goes while the text still holds it, whether or not the model
// keeps a copy for an undo step; what it was told stays right after the text moves on.
void TestTextModel::removalToldBeforeItIsApplied()
{
    QFETCH(QString, script);
    QFETCH(QStringList, told);
    TextModel model;
    QStringList seen;
    model.textRemoved = [&](qsizetype position, QStringView removed) {
        seen << u"%1 \"%2\" of \"%3\""_s.arg(position).arg(removed.toString(), model.Text());
    };
    Run(model, script);
    QCOMPARE(seen, told);

    // A program write of a range and of the whole text, which keep no undo step.
    model.SetText(u"0123456789"_s);
    seen.clear();
    model.SetTextRange(2, 5, u"-"_s);
    model.SetText(QString());
    QCOMPARE(seen, (QStringList {u"2 \"23456\" of \"0123456789\""_s, u"0 \"01-789\" of \"01-789\""_s}));
}
