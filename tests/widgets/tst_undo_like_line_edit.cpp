// The text model's undo and redo against the toolkit's own line edit as the oracle: the
// same user actions on both, in random runs, must leave the same text, caret and
// selection after every action and every undo, and the same text after every redo.

#include "form_fixture.h"

#include "widgets/text_model.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct State {
    QString text;
    int cursor;
    int selectionStart;
    int selectionLength;
    bool operator==(const State&) const = default;
};

QString Describe(const State& s)
{
    return u"\"%1\" caret %2 selection %3+%4"_s.arg(s.text).arg(s.cursor).arg(s.selectionStart).arg(s.selectionLength);
}

State Of(const QLineEdit& edit)
{
    return {edit.text(), edit.cursorPosition(), edit.hasSelectedText() ? edit.selectionStart() : -1,
            int(edit.selectedText().size())};
}

State Of(const TextModel& model)
{
    return {model.Text(), int(model.Cursor()), model.HasSelection() ? int(model.SelectionStart()) : -1,
            int(model.SelectionEnd() - model.SelectionStart())};
}

// One user action on both.
class Pair {
public:
    QLineEdit edit;
    TextModel model;

    void Type(const QString& text)
    {
        edit.insert(text);
        model.Insert(text);
    }
    void Paste(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        edit.paste();
        model.Insert(text, TextModel::Typing::Block);
    }
    void Commit(const QString& text)
    {
        QInputMethodEvent event(QString(), {});
        event.setCommitString(text);
        QCoreApplication::sendEvent(&edit, &event);
        InputMethodEdit commit;
        commit.commit = text;
        model.InputMethod(commit);
    }
    // Text being composed, with the input method's cursor inside it.
    void Compose(const QString& text, int cursor)
    {
        QInputMethodEvent event(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor, 1)});
        QCoreApplication::sendEvent(&edit, &event);
        InputMethodEdit compose;
        compose.preedit = text;
        compose.preeditCursor = cursor;
        model.InputMethod(compose);
    }
    void Backspace()
    {
        edit.backspace();
        model.Backspace();
    }
    void Delete()
    {
        edit.del();
        model.Delete();
    }
    void Move(int position, bool mark)
    {
        if (mark)
            edit.cursorForward(true, position - edit.cursorPosition());
        else
            edit.setCursorPosition(position);
        model.MoveCursor(position, mark);
    }
    void Select(int anchor, int cursor)
    {
        edit.setSelection(anchor, cursor - anchor);
        model.SetSelection(anchor, cursor);
    }
    // With the focus, the line edit has the input method reset before an undo or redo, and
    // the method ends its preedit; unfocused here, the end comes as the method's event.
    void EndComposing()
    {
        if (!model.Preedit().isEmpty())
            Compose(QString(), 0);
    }
    void Undo()
    {
        EndComposing();
        edit.undo();
        model.Undo();
    }
    void Redo()
    {
        EndComposing();
        edit.redo();
        model.Redo();
    }
};

} // namespace

class TestUndoLikeLineEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void randomRuns_data();
    void randomRuns();
};

void TestUndoLikeLineEdit::randomRuns_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("undoing");
    for (quint32 seed = 1; seed <= 100; ++seed)
        QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed << (seed % 2 == 0);
}

// A run of typing, deleting, moving, selecting, pasting, composing and committing, with
// undo and redo mixed in on even seeds; then everything undone and redone again.
void TestUndoLikeLineEdit::randomRuns()
{
    QFETCH(quint32, seed);
    QFETCH(bool, undoing);

    QRandomGenerator random(seed);
    Pair pair;
    const auto word = [&] {
        QString text;
        const int length = 1 + int(random.bounded(4));
        for (int i = 0; i < length; ++i)
            text += QChar(u'a' + random.bounded(26));
        return text;
    };
    QStringList actions;
    QString failure;
    // False, with the actions that led there, once the two part ways.
    const auto check = [&](const QString& action) {
        actions << action;
        State expected = Of(pair.edit);
        const State actual = Of(pair.model);
        // After a redo the line edit puts the caret where the next step began, recorded
        // when that step was made, at times past the end of the text: only the text counts.
        if (action == u"redo")
            expected = {expected.text, actual.cursor, actual.selectionStart, actual.selectionLength};
        if (!(expected == actual) && failure.isEmpty())
            failure = u"after %1: line edit %2, model %3"_s.arg(actions.join(u", "_s), Describe(expected), Describe(actual));
        return failure.isEmpty();
    };
    for (int step = 0; step < 80 && failure.isEmpty(); ++step) {
        const int size = int(pair.model.Size());
        switch (const quint32 action = random.bounded(undoing ? 12 : 10); action == 9 && !undoing ? 11 : action) {
        case 0:
        case 1: {
            const QString text = word().left(1);
            pair.Type(text);
            check(u"type "_s + text);
            break;
        }
        case 2:
            pair.Backspace();
            check(u"backspace"_s);
            break;
        case 3:
            pair.Delete();
            check(u"delete"_s);
            break;
        case 4: {
            const int to = int(random.bounded(size + 1));
            pair.Move(to, false);
            check(u"move to %1"_s.arg(to));
            break;
        }
        case 5: {
            const int to = int(random.bounded(size + 1));
            pair.Move(to, true);
            check(u"select to %1"_s.arg(to));
            break;
        }
        case 6: {
            const QString text = word();
            pair.Paste(text);
            check(u"paste "_s + text);
            break;
        }
        case 7: {
            const QString text = word();
            pair.Commit(text);
            check(u"commit "_s + text);
            break;
        }
        case 11: {
            const QString text = random.bounded(3) ? word() : QString();
            const int cursor = int(random.bounded(text.size() + 1));
            pair.Compose(text, cursor);
            check(u"compose "_s + text);
            break;
        }
        case 8: {
            const int anchor = int(random.bounded(size + 1));
            const int cursor = int(random.bounded(size + 1));
            pair.Select(anchor, cursor);
            check(u"selection %1..%2"_s.arg(anchor).arg(cursor));
            break;
        }
        case 9:
            pair.Undo();
            check(u"undo"_s);
            break;
        default: {
            pair.Redo();
            check(u"redo"_s);
            // Both carets to the model's, by way of another place so that both separate.
            const int caret = int(pair.model.Cursor());
            pair.Move(caret == 0 ? int(pair.model.Size()) : 0, false);
            pair.Move(caret, false);
            check(u"caret back to %1"_s.arg(caret));
            break;
        }
        }
    }
    while (failure.isEmpty() && (pair.edit.isUndoAvailable() || pair.model.CanUndo())) {
        QCOMPARE(pair.model.CanUndo(), pair.edit.isUndoAvailable());
        pair.Undo();
        check(u"undo"_s);
    }
    while (failure.isEmpty() && (pair.edit.isRedoAvailable() || pair.model.CanRedo())) {
        QCOMPARE(pair.model.CanRedo(), pair.edit.isRedoAvailable());
        pair.Redo();
        check(u"redo"_s);
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QUORVEX_WIDGET_TEST_MAIN(TestUndoLikeLineEdit)
#include "tst_undo_like_line_edit.moc"
