// The one-line field as the control layer makes it: what it mends is part of the user's
// edit and its undo step, its history stays bounded, and nothing but the control's own
// operations can write it.

#include "form_fixture.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// What a caller outside the field could do with it. Each is also asked of a type that does
// offer it, so that a check which can never hold shows.
template <typename T>
concept WritesQString = requires(T& t) { t.setText(QString()); };
template <typename T>
concept WritesViewText = requires(T& t) { t.SetText(QString()); };
template <typename T>
concept Clears = requires(T& t) { t.clear(); };
template <typename T>
concept InsertsText = requires(T& t) { t.insert(QString()); } || requires(T& t) { t.Insert(QString()); };
template <typename T>
concept EditsFromOutside = requires(T& t) { t.undo(); } || requires(T& t) { t.Undo(); } || requires(T& t) {
    t.Paste();
} || requires(T& t) { t.Cut(); } || requires(T& t) { t.Redo(); };
template <typename T>
concept SelectsFromOutside = requires(T& t) { t.selectAll(); } || requires(T& t) { t.SelectAll(); }
    || requires(T& t) { t.setSelection(0, 1); } || requires(T& t) { t.Deselect(); };
template <typename T>
concept WritesItsModel = requires(T& t) { t.Model().SetText(QString()); } || requires(T& t) {
    t.Model().Insert(QString());
};
template <typename T>
concept SetsReadOnlyByQtName = requires(T& t) { t.setReadOnly(true); };

static_assert(WritesQString<QLineEdit> && Clears<QLineEdit> && InsertsText<QLineEdit> && EditsFromOutside<QLineEdit>
              && SelectsFromOutside<QLineEdit> && SetsReadOnlyByQtName<QLineEdit>);
static_assert(WritesViewText<LineView> && InsertsText<LineView> && EditsFromOutside<LineView>
              && SelectsFromOutside<LineView> && WritesItsModel<LineView>);
static_assert(!WritesQString<TEdit> && !WritesViewText<TEdit> && !Clears<TEdit> && !InsertsText<TEdit>
              && !EditsFromOutside<TEdit> && !SelectsFromOutside<TEdit> && !WritesItsModel<TEdit>
              && !SetsReadOnlyByQtName<TEdit>);

struct Caret {
    QString text;
    qsizetype cursor;
    qsizetype anchor;
    bool operator==(const Caret&) const = default;
};

Caret Of(const TEdit* edit)
{
    const TextModel& m = edit->Model();
    return {m.Text(), m.Cursor(), m.Anchor()};
}

char* toString(const Caret& c)
{
    return QTest::toString(u"\"%1\" caret %2 anchor %3"_s.arg(c.text.left(60)).arg(c.cursor).arg(c.anchor));
}

void Press(QKeyCombination keys)
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "nothing has the keyboard focus");
    QTest::keyClick(focus, keys.key(), keys.keyboardModifiers());
}

} // namespace

class EditTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void mendedPasteUndoneWhole_data();
    void mendedPasteUndoneWhole();
    void mendedPasteIntoTheHexField();
    void hugePasteStaysWithinHistoryBound();
    void emptiedFieldGivesItsTextBack();
    void designedValuesReachTheFields();
};

void EditTest::mendedPasteUndoneWhole_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("caret"); // -1: all selected
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("mended");
    QTest::newRow("lower case over the limit") << 6 << true << u"12"_s << 1 << u"abcdefgh"_s << u"1ABCD2"_s;
    QTest::newRow("outside the code page") << 0 << false << u"ab"_s << 1 << u"\u03a9\U0001F600x"_s << u"a??xb"_s;
    QTest::newRow("a NUL dropped") << 0 << false << u"ab"_s << 2 << u"c"_s + QChar(0) + u"d"_s << u"abcd"_s;
    QTest::newRow("a combining accent composed") << 0 << false << u"ab"_s << 1 << u"e\u0301"_s << u"a\u00E9b"_s;
    QTest::newRow("composed, then upper-cased and cut")
            << 3 << true << u"ab"_s << 1 << u"e\u0301e\u0301"_s << u"a\u00C9b"_s;
    QTest::newRow("over a selection, cut to fit") << 3 << true << u"ABCD"_s << -1 << u"wxyz"_s << u"WXY"_s;
}

// The paste lands mended, one undo takes back exactly it (text, caret and selection as they
// were, with the change handling run for the text restored), and a redo brings the mended
// text back, not what was pasted.
void EditTest::mendedPasteUndoneWhole()
{
    QFETCH(int, limit);
    QFETCH(bool, upper);
    QFETCH(QString, initial);
    QFETCH(int, caret);
    QFETCH(QString, pasted);
    QFETCH(QString, mended);

    QWidget window;
    auto* edit = new TEdit(&window);
    edit->setGeometry(8, 8, 160, 21);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->SetMaxLength(limit);
    edit->SetUpperCase(upper);
    edit->SetText(FromQString(initial));
    QStringList seen;
    edit->OnChange = [&] { seen << ToQString(edit->Text()); };
    ClickInto(edit);
    if (caret < 0)
        Press(Qt::ControlModifier | Qt::Key_A);
    else
        PlaceCaret(edit, caret);
    const Caret before = Of(edit);

    Paste(pasted);
    QCOMPARE(edit->Model().Text(), mended);
    QCOMPARE(ToQString(edit->Text()), mended);
    const Caret after = Of(edit);

    Press(Qt::ControlModifier | Qt::Key_Z);
    QCOMPARE(Of(edit), before);
    QCOMPARE(ToQString(edit->Text()), initial);
    QVERIFY(!edit->Model().CanUndo());
    Press(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z);
    QCOMPARE(Of(edit), after);
    QCOMPARE(ToQString(edit->Text()), mended);
    QCOMPARE(seen, (QStringList {mended, initial, mended}));
}

// On the window: the hex field's undo of a mended paste restores its text and caret, and its
// change handling converts the restored text again.
void EditTest::mendedPasteIntoTheHexField()
{
    FormFixture f;
    TEdit* hex = f.ui().Edit1;
    ClickInto(hex);
    TypeKeys(u"12"_s);
    QCOMPARE(f.ui().Edit2->Text(), std::string("18"));
    PlaceCaret(hex, 1);
    const Caret before = Of(hex);
    Paste(u"deadbeefcafebabe1234"_s);
    QCOMPARE(hex->Text(), std::string("1DEADBEEFCAFEBA2"));
    QCOMPARE(f.ui().Edit2->Text(), std::to_string(0x1DEADBEEFCAFEBA2LL));
    Press(Qt::ControlModifier | Qt::Key_Z);
    QCOMPARE(Of(hex), before);
    QCOMPARE(hex->Text(), std::string("12"));
    QCOMPARE(f.ui().Edit2->Text(), std::string("18"));
    QVERIFY(f.recorder.Take().empty());
}

// Pasting 16 MiB into the String2Hex field and taking it away again, cycle after cycle: the
// history keeps the newest steps only, so what it holds does not grow with the cycles, and
// every undo and redo still restores the text whole.
void EditTest::hugePasteStaysWithinHistoryBound()
{
    FormFixture f;
    TEdit* field = f.ui().Edit3;
    const TextModel& model = field->Model();
    const std::string designed = field->Text();
    std::string huge(16u << 20, 'w');
    for (std::size_t i = 0; i < huge.size(); i += 97)
        huge[i] = ' ';
    const QString clip = ToQString(huge);
    f.ui().PageControl1->setCurrentWidget(f.ui().TabSheet5);
    // One step that holds the whole huge text, as the history counts it.
    const std::size_t hugeStep = sizeof(char16_t) * huge.size();
    ClickInto(field);
    std::size_t held = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        Press(Qt::ControlModifier | Qt::Key_A);
        Paste(clip);
        QCOMPARE(field->Text().size(), huge.size());
        Press(Qt::ControlModifier | Qt::Key_A);
        Press(Qt::Key_Delete);
        QVERIFY(field->Text().empty());
        QVERIFY2(model.HistoryBytes() <= model.HistoryLimit() + hugeStep + 4096,
                 qPrintable(u"%1 bytes of history in cycle %2"_s.arg(model.HistoryBytes()).arg(cycle)));
        if (cycle == 0)
            held = model.HistoryBytes();
        QCOMPARE(model.HistoryBytes(), held);
        Press(Qt::ControlModifier | Qt::Key_Z);
        QVERIFY(field->Text() == huge);
        Press(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z);
        QVERIFY(field->Text().empty());
        QCOMPARE(model.HistoryBytes(), held);
    }
    // The oldest steps went: the designed text can no longer be brought back.
    for (int i = 0; i < 8; ++i)
        Press(Qt::ControlModifier | Qt::Key_Z);
    QVERIFY(field->Text() != designed);
    QVERIFY(f.recorder.Take().empty());
}

// A program write of the empty text keeps the old one only until the event loop runs (a
// decode written again would reuse it); then the memory goes back to the system.
void EditTest::emptiedFieldGivesItsTextBack()
{
    if (ResidentMib() < 0)
        QSKIP("no resident size to read here");
    TEdit field;
    const std::string text(32u << 20, 'd');
    QApplication::processEvents();
    const double before = ResidentMib();
    field.SetText(text);
    QCOMPARE(field.Text().size(), text.size());
    field.SetText("");
    QVERIFY(field.Text().empty());
    QTRY_VERIFY2(ResidentMib() < before + 8, qPrintable(u"%1 MiB before, %2 MiB after"_s.arg(before).arg(ResidentMib())));
}

// The designed text and read-only flag come from the form's description, as program values:
// nothing to undo.
void EditTest::designedValuesReachTheFields()
{
    FormFixture f(false);
    for (TEdit* field : {f.ui().Edit3, f.ui().Edit5}) {
        QCOMPARE(field->Model().Text(), u"Enter string here!!!"_s);
        QVERIFY(!field->Model().CanUndo());
    }
    QVERIFY(f.ui().Edit5->IsReadOnly());
    QVERIFY(!f.ui().Edit3->IsReadOnly());
}

QUORVEX_WIDGET_TEST_MAIN(EditTest)
#include "tst_edit.moc"
