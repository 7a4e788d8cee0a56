// The String2Hex and Hex2String pages, which rebuild their outputs from what changed,
// against the whole-text computation of the same inputs: seeded random edit sequences
// through the real window (typing, deleting, pasting, selections replaced, undo, at random
// places, in Edit3 and in Memo3 with dense, spaced and short-line dumps, good and bad
// pairs, the options switched between edits). After every step: Memo2's text, Edit5's
// text, the boxes shown and the change handlings that ran, each handling with Edit5's text
// as it saw it. A failing sequence is shrunk to a short one and printed.
//
// QUORVEX_REBUILD_SEQUENCES and QUORVEX_REBUILD_STEPS make the run longer (defaults 24 and
// 40; some 120 sequences of 60 steps a second); QUORVEX_REBUILD_SEED starts from another
// seed. A run of more than five minutes needs QTEST_FUNCTION_TIMEOUT (milliseconds) too.

#include "form_fixture.h"

#include "texthex/dump.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>

namespace {

// The order matters: Told uses the value as an index into its array of names.
enum class Target { Edit3, Memo3, Options };

struct Action {
    Target target;
    // Which fields count depends on the kind. Click reads at, Key reads key and modifiers, Type
    // and Paste read text, and Compose reads text and key. An Options action is performed as a
    // click whatever its kind says.
    enum Kind { Click, Key, Type, Paste, Compose } kind;
    // A Qt key code for Key; for Compose, how many characters before the caret the commit
    // replaces.
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QPointF at; // a click's place, as fractions of the control's size
    QString text;
};

QString Told(const Action& a)
{
    static const char* const targets[] = {"Edit3", "Memo3", "Options"};
    QString d = QString::fromLatin1(targets[int(a.target)]) + QLatin1Char(' ');
    switch (a.kind) {
    case Action::Click:
        return d + QStringLiteral("click %1,%2").arg(a.at.x(), 0, 'f', 2).arg(a.at.y(), 0, 'f', 2);
    case Action::Key:
        return d + QKeySequence(QKeyCombination(a.modifiers, Qt::Key(a.key))).toString();
    case Action::Type:
        return d + QStringLiteral("type \"%1\"").arg(a.text);
    case Action::Compose:
        return d + QStringLiteral("input method: \"%1\" over %2 before the caret").arg(a.text).arg(a.key);
    case Action::Paste:
        // The count is the full length, while the text is cut to 60 characters with line feeds
        // shown as bars, so a paste of thousands of characters still prints briefly.
        return d + QStringLiteral("paste %1 \"%2\"").arg(a.text.size()).arg(a.text.left(60).replace(u'\n', u'|'));
    }
    return d;
}

// Draws everything from one engine, so in a given build the seed alone decides the sequence and a
// failing seed can be run again. Adding, removing or reordering a draw changes what each seed
// stands for.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    std::vector<Action> Sequence(int steps)
    {
        std::vector<Action> actions;
        for (int i = 0; i < steps; ++i)
            actions.push_back(Next());
        return actions;
    }

private:
    unsigned Below(unsigned n) { return n ? unsigned(random_() % n) : 0; }

    // Shape 0 is dense, 1 puts a space after each pair, and 2 breaks the line after every 16
    // pairs: 40 pairs give breaks after the 16th and 32nd, and the last 8 stay unended.
    QString Digits(int pairs, int shape)
    {
        static const char digits[] = "0123456789ABCDEFabcdef";
        QString text;
        for (int i = 0; i < pairs; ++i) {
            for (int k = 0; k < 2; ++k) {
                const unsigned roll = Below(200);
                // One character in 200 is drawn from G, tab, minus and x; rolls 1 to 19 give extra
                // zeros; the rest pick evenly among the 22 digits of both cases.
                text += roll == 0 ? QChar(u"G\t-x"[Below(4)]) : roll < 20 ? QChar(u'0') : QLatin1Char(digits[Below(22)]);
            }
            if (shape == 1)
                text += u' ';
            if (shape == 2 && i % 16 == 15)
                text += QStringLiteral("\r\n");
        }
        return text;
    }

    QString Bytes(int length)
    {
        QString text;
        // Values run from 1 to 255, so a zero byte is never made, but control characters and line
        // ends are.
        for (int i = 0; i < length; ++i)
            text += ToQString(std::string(1, char(1 + Below(255))));
        return text;
    }

    Action Next()
    {
        const unsigned roll = Below(100);
        // Out of 100: 40 for Edit3, 54 for Memo3, 6 for the options.
        const Target target = roll < 40 ? Target::Edit3 : roll < 94 ? Target::Memo3 : Target::Options;
        // The x is 0 or 1 here and names the checkbox in Perform; it is not a fraction of a size.
        if (target == Target::Options)
            return {target, Action::Click, 0, {}, QPointF(Below(2), 0), {}};
        const bool memo = target == Target::Memo3;
        Action a {target, Action::Key, 0, {}, {}, {}};
        // Of the 11 values, 4 to 9 fall to the default, so a little over half of the field actions
        // are key presses.
        switch (Below(11)) {
        case 10:
            // An input method's commit that replaces what stands before the caret: an
            // operation of two changes.
            a.kind = Action::Compose;
            // Zero to two characters; with zero the commit is a plain insertion.
            a.key = int(Below(3));
            a.text = memo ? QStringLiteral("4") : QStringLiteral("e");
            break;
        case 0:
            a.kind = Action::Click;
            a.at = QPointF(Below(100) / 100.0, Below(100) / 100.0);
            break;
        case 1:
        case 2: {
            a.kind = Action::Type;
            const char* const typed = memo ? "0123456789ABCDEFabcdef  G" : "abcXYZ 09";
            a.text = QString(QLatin1Char(typed[Below(unsigned(std::strlen(typed)))]));
            break;
        }
        case 3: {
            a.kind = Action::Paste;
            // One paste in 12 is large, 20000 to 79999; the others are 0 to 79. For Memo3 the
            // length is halved into pairs, so 79 gives 39 pairs, or 78 digits before any
            // separators.
            const int length = Below(12) == 0 ? 20000 + int(Below(60000)) : int(Below(80));
            a.text = memo ? Digits(length / 2, int(Below(3))) : Bytes(length);
            break;
        }
        default: {
            static const std::pair<int, Qt::KeyboardModifiers> keys[] = {
                {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}}, {Qt::Key_Left, {}}, {Qt::Key_Right, Qt::ShiftModifier},
                {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Home, {}}, {Qt::Key_End, Qt::ShiftModifier},
                {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Down, {}},
                {Qt::Key_Return, {}}, {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_End, Qt::ControlModifier},
                {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_PageDown, {}}};
            const auto& [key, modifiers] = keys[Below(std::size(keys))];
            a.key = key;
            a.modifiers = modifiers;
            break;
        }
        }
        return a;
    }

    std::mt19937 random_;
};

// One run of a sequence on a fresh window; the first difference from the whole-text
// computation, or nothing.
class Run {
public:
    // The steps share one window, so each starts from the text, caret and undo history the last
    // one left. failedAt is written only when a step fails; if the window never became active it
    // keeps the caller's value.
    QString operator()(const std::vector<Action>& actions, int* failedAt = nullptr)
    {
        FormFixture f;
        Ui::TForm1& ui = f.ui();
        if (!f.form()->isActiveWindow())
            return QStringLiteral("the window never became active");
        Watch(ui);
        for (std::size_t i = 0; i < actions.size(); ++i) {
            // Only the logs are per step. dump_ and decoded_ stay, so a step that runs no handling
            // must leave Memo2 and Edit5 as the last handling made them.
            expected_.clear();
            seen_.clear();
            expectedBoxes_.clear();
            const std::string edit3Before = ui.Edit3->Text();
            Perform(ui, actions[i]);
            QString fault;
            // A user's edit runs the field's handling by the field's own rule (an edit of
            // two parts that put back what was there runs it too); one that changed the text
            // must have run it.
            if (ui.Edit3->Text() != edit3Before && !seen_.contains(QStringLiteral("Edit3")))
                fault = QStringLiteral("Edit3 changed and its handling did not run");
            else if (seen_ != expected_)
                fault = QStringLiteral("handlings ran: %1, whole text: %2").arg(seen_.join(u','), expected_.join(u','));
            else if (const std::vector<ShownMessage> boxes = f.recorder.Take(); boxes != expectedBoxes_)
                fault = QStringLiteral("boxes: %1, whole text: %2").arg(::Describe(boxes), ::Describe(expectedBoxes_));
            else if (dumpMade_ && ui.Memo2->Text() != dump_)
                fault = QStringLiteral("Memo2 holds %1 bytes, the whole text's dump %2")
                                .arg(ui.Memo2->Text().size())
                                .arg(dump_.size());
            else if (decodeMade_ && ui.Edit5->Text() != decoded_)
                fault = QStringLiteral("Edit5 holds \"%1\", the whole decode \"%2\"")
                                .arg(ToQString(ui.Edit5->Text().substr(0, 60)), ToQString(decoded_.substr(0, 60)));
            handlings_ += seen_.size();
            if (!fault.isEmpty()) {
                if (failedAt)
                    *failedAt = int(i);
                return QStringLiteral("step %1 (%2): %3").arg(i).arg(Told(actions[i]), fault);
            }
        }
        if (qEnvironmentVariableIsSet("QUORVEX_REBUILD_TRACE"))
            std::fprintf(stderr, "%zu steps, %d handlings, Memo3 %zu, Edit3 %zu bytes\n", actions.size(), handlings_,
                         ui.Memo3->Text().size(), ui.Edit3->Text().size());
        return {};
    }

private:
    int handlings_ = 0;
    // Each handling is logged as it starts, and the String2Hex rebuild and the decode done
    // over the whole text at that moment give what must follow.
    void Watch(Ui::TForm1& ui)
    {
        // The handler is captured by value because OnChange is about to be overwritten with the
        // wrapper, which must still call the form's own handling.
        const auto rebuild = [this, &ui](Handler handler, bool edit5) {
            return [this, &ui, handler, edit5] {
                seen_ << (edit5 ? QStringLiteral("Edit5:") + ToQString(ui.Edit5->Text()) : QStringLiteral("Edit3"));
                // An Edit5 handling adds nothing to the expected list here. Only the Memo3 wrapper
                // announces those, so one that runs at any other time shows up as a difference.
                if (!edit5)
                    expected_ << QStringLiteral("Edit3");
                // The options are read when a handling runs, not when a box is clicked, so after a
                // click alone Memo2 is still held to the dump made with the earlier options.
                dump_ = EncodeDump(ui.Edit3->Text(), ui.CheckBox2->Checked(), ui.CheckBox3->Checked());
                dumpMade_ = true;
                handler();
            };
        };
        ui.Edit3->OnChange = rebuild(ui.Edit3->OnChange, false);
        ui.Edit5->OnChange = rebuild(ui.Edit5->OnChange, true);
        const Handler memo3 = ui.Memo3->OnChange;
        ui.Memo3->OnChange = [this, &ui, memo3] {
            seen_ << QStringLiteral("Memo3");
            expected_ << QStringLiteral("Memo3");
            const DecodedDump whole = DecodeDump(ui.Memo3->JoinedLines());
            // Clearing Edit5 counts as a change only if it held something. With "A" in Edit5 and
            // 4142 now in Memo3, the expected order is Memo3, Edit5 seen empty, then Edit5 seen as
            // "AB".
            if (!ui.Edit5->Text().empty())
                expected_ << QStringLiteral("Edit5:");
            if (whole.anyPair)
                expected_ << QStringLiteral("Edit5:") + ToQString(whole.text);
            if (whole.badGroup)
                expectedBoxes_.push_back(ErrorBox("'" + *whole.badGroup + "' is not a valid integer value."));
            // Set even when a bad group was found: Edit5 is then compared with whatever text the
            // whole decode returned beside it.
            decoded_ = whole.text;
            decodeMade_ = true;
            memo3();
        };
    }

    void Perform(Ui::TForm1& ui, const Action& a)
    {
        if (a.target == Target::Options) {
            // The page has to be the current one before the click, since a widget on a hidden page
            // is not visible to receive it.
            ui.PageControl1->setCurrentWidget(ui.TabSheet5);
            QCheckBox* box = a.at.x() == 0 ? static_cast<QCheckBox*>(ui.CheckBox2) : ui.CheckBox3;
            ClickInto(box);
            return;
        }
        QWidget* control = a.target == Target::Edit3 ? static_cast<QWidget*>(ui.Edit3) : ui.Memo3;
        ui.PageControl1->setCurrentWidget(a.target == Target::Edit3 ? ui.TabSheet5 : ui.TabSheet6);
        // Focus is set only when it is elsewhere, and with the mouse reason: a Qt line edit given
        // focus by Tab selects all its text, and the next key would replace it.
        if (QApplication::focusWidget() != control)
            control->setFocus(Qt::MouseFocusReason);
        // A scroll area takes mouse events on its viewport, while keys and input method events go
        // to the control itself.
        QWidget* into = a.target == Target::Memo3 ? static_cast<TMemo*>(control)->viewport() : control;
        switch (a.kind) {
        case Action::Click:
            QTest::mouseClick(into, Qt::LeftButton, Qt::NoModifier,
                              QPoint(int(a.at.x() * into->width()), int(a.at.y() * into->height())));
            break;
        case Action::Key:
            QTest::keyClick(control, Qt::Key(a.key), a.modifiers);
            break;
        case Action::Type:
            QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, a.text, Qt::NoModifier);
            break;
        case Action::Compose: {
            QInputMethodEvent event;
            // The start is relative to the caret: a key of 2 gives start -2 and length 2, which
            // replaces the two characters just before it.
            event.setCommitString(a.text, -a.key, a.key);
            QApplication::sendEvent(control, &event);
            break;
        }
        case Action::Paste:
            QGuiApplication::clipboard()->setText(a.text);
            QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
            break;
        }
    }

    QStringList expected_;
    QStringList seen_;
    std::vector<ShownMessage> expectedBoxes_;
    std::string dump_;
    // False until the first handling, so Memo2's initial text is not compared with an empty dump_;
    // decodeMade_ does the same for Edit5.
    bool dumpMade_ = false;
    std::string decoded_;
    bool decodeMade_ = false;
};

// The shortest sequence found, by dropping runs of actions while it still fails.
std::vector<Action> Shrink(std::vector<Action> actions, int failedAt)
{
    // Steps after the failing one cannot have caused it and are dropped first. An index of -1
    // leaves an empty sequence, and the loop below does not run.
    actions.resize(std::size_t(failedAt) + 1);
    // Chunks halve down to single actions: 13 actions are tried in runs of 6, then 3, then 1.
    for (std::size_t chunk = actions.size() / 2; chunk >= 1; chunk /= 2) {
        for (std::size_t from = 0; from + chunk <= actions.size();) {
            std::vector<Action> fewer = actions;
            fewer.erase(fewer.begin() + std::ptrdiff_t(from), fewer.begin() + std::ptrdiff_t(from + chunk));
            int at = -1;
            // Each trial is a new Run on a new window, and any fault counts, so the short sequence
            // may fail differently from the first one.
            if (!fewer.empty() && !Run()(fewer, &at).isEmpty()) {
                // The shorter sequence may fail sooner, so it is cut again at its own failing
                // step. from stays put after a removal, because the following actions have moved
                // into that place.
                fewer.resize(std::size_t(at) + 1);
                actions = std::move(fewer);
            } else {
                from += chunk;
            }
        }
    }
    return actions;
}

// An unset variable or one that is not a whole number gives the fallback; a set 0 is taken as 0.
int Setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

class TestTextHexRebuild : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }

    void randomEditsMatchWholeText()
    {
        const int sequences = Setting("QUORVEX_REBUILD_SEQUENCES", 24);
        const int steps = Setting("QUORVEX_REBUILD_STEPS", 40);
        const int first = Setting("QUORVEX_REBUILD_SEED", 1);
        // Seeds are consecutive, 1 to 24 by default, so starting at a reported seed with one
        // sequence and the same number of steps repeats just that failure.
        for (int seed = first; seed < first + sequences; ++seed) {
            const std::vector<Action> actions = Generator(unsigned(seed)).Sequence(steps);
            int failedAt = -1;
            const QString fault = Run()(actions, &failedAt);
            if (fault.isEmpty())
                continue;
            const std::vector<Action> shortest = Shrink(actions, failedAt);
            std::fprintf(stderr, "seed %d fails: %s\nshrunk to %zu actions (%s):\n", seed, qPrintable(fault), shortest.size(),
                         qPrintable(Run()(shortest)));
            for (const Action& a : shortest)
                std::fprintf(stderr, "  %s\n", qPrintable(Told(a)));
            // Ends the test at the first failing seed, with the fault of the full sequence; the
            // one printed above comes from running the shrunk sequence again.
            QFAIL(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(fault)));
        }
    }
};

QUORVEX_WIDGET_TEST_MAIN(TestTextHexRebuild)
#include "tst_texthex_rebuild.moc"
