// The Options page: the opacity slider and the stay-on-top switch with its re-showing.

#include "form_fixture.h"
#include "support/test_support.h"

#include <map>
#include <string>
#include <vector>

#include <QStyle>
#include <QStyleOptionSlider>
#include <QWindow>

namespace {

// The opacity the window really carries, not only the value it keeps.
void VerifyOpacity(Form1Window* form, int alpha)
{
    // The value is checked at three levels: what the form keeps, what the widget reports and what
    // the native window carries. A failed check returns from this helper only, so the calling test
    // goes on with its next line.
    QCOMPARE(form->AlphaBlendValue(), alpha);
    QCOMPARE(form->windowOpacity(), alpha / 255.0);
    // The native window exists only once the widget has been created on screen, so this guards the
    // dereference below.
    QVERIFY(form->windowHandle());
    QCOMPARE(form->windowHandle()->opacity(), alpha / 255.0);
}

// Asks the style where it draws the thumb, from an option filled by hand with the slider's present
// state. The point is in the slider's own coordinates, as the mouse calls of QtTest expect.
QPoint HandleCentre(TTrackBar* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    // initFrom copies only general widget state and knows nothing of orientation, so the flag is
    // added here; the helper expects a horizontal slider.
    option.state |= QStyle::State_Horizontal;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

// Counts the runs of every change and click handler of the window, the originals still run.
class HandlerCounter {
public:
    // Create it after the test's own setup, or the changes made there are counted too. Controls
    // added to the form later are not wrapped.
    explicit HandlerCounter(Form1Window* form)
    {
        for (TEdit* edit : form->findChildren<TEdit*>())
            Wrap(edit->objectName(), edit->OnChange);
        for (TMemo* memo : form->findChildren<TMemo*>())
            Wrap(memo->objectName(), memo->OnChange);
        for (TCheckBox* box : form->findChildren<TCheckBox*>())
            Wrap(box->objectName(), box->OnClick);
        for (TTrackBar* slider : form->findChildren<TTrackBar*>())
            Wrap(slider->objectName(), slider->OnChange);
    }
    // A name enters the map only when its handler runs or a test looks it up with [], so comparing
    // the whole map also proves that no other handler ran.
    std::map<QString, int> runs;

private:
    void Wrap(const QString& name, Handler& handler)
    {
        // The old handler is copied into the lambda before the assignment replaces it in the
        // control. The lambda also holds this counter's address, so the counter must live as long
        // as wrapped handlers can run.
        handler = [this, name, original = handler] {
            ++runs[name];
            // A control without a handler of its own is still counted; calling an empty one must
            // be avoided.
            if (original)
                original();
        };
    }
};

// Every text, state and caption a stay-on-top change must carry over.
QStringList Contents(Form1Window* form)
{
    // Each entry begins with the control's name, as in "CheckBox1: checked", so two lists can be
    // compared entry by entry and a mismatch tells which control changed.
    QStringList contents;
    for (TEdit* edit : form->findChildren<TEdit*>())
        contents << edit->objectName() + QStringLiteral(": ") + ToQString(edit->Text());
    for (TMemo* memo : form->findChildren<TMemo*>())
        contents << memo->objectName() + QStringLiteral(": ") + ToQString(memo->Text());
    for (TCheckBox* box : form->findChildren<TCheckBox*>())
        contents << box->objectName() + (box->Checked() ? QStringLiteral(": checked") : QStringLiteral(": unchecked"));
    contents << QStringLiteral("Label10: ") + ToQString(form->ui->Label10->Caption());
    contents << QStringLiteral("page: ") + form->ui->PageControl1->currentWidget()->objectName();
    contents << QStringLiteral("slider: %1").arg(form->ui->TrackBar1->Position());
    return contents;
}

void ShowOptionsPage(FormFixture& f)
{
    f.ui().PageControl1->setCurrentWidget(f.ui().TabSheet2);
    // isVisible is true only when all the parents are visible too, so the form must be shown
    // before this is called. Clicks and focus in the tests depend on it.
    QVERIFY(f.ui().CheckBox1->isVisible());
}

} // namespace

class OptionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void opacityFollowsKeys_data();
    void opacityFollowsKeys();
    void opacityFollowsDrag();
    void stayOnTopChangeShowsAgain_data();
    void stayOnTopChangeShowsAgain();
    void stayOnTopChangeCarriesContents();
    void sameStyleChangesNothing();
    void changeWhileHiddenTakesEffectAtNextShowing();
};

void OptionsTest::opacityFollowsKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("alpha");

    // The opacity is 4 * position + 35, so the ends 0 and 55 give 35 and 255. The keys are cast
    // because the value streamed in must have exactly the column's type.
    QTest::newRow("Home to 0") << 55 << int(Qt::Key_Home) << 0 << 35;
    QTest::newRow("End to 55") << 10 << int(Qt::Key_End) << 55 << 255;
    QTest::newRow("Left") << 55 << int(Qt::Key_Left) << 54 << 251;
    // Qt's sliders by default raise the value on Up and Page Up; here both lower it. One step from
    // 20 gives 19, and 4 * 19 + 35 = 111; the page step is 2.
    QTest::newRow("Up steps towards 0") << 20 << int(Qt::Key_Up) << 19 << 111;
    QTest::newRow("Right") << 0 << int(Qt::Key_Right) << 1 << 39;
    QTest::newRow("Down steps towards 55") << 9 << int(Qt::Key_Down) << 10 << 75;
    QTest::newRow("Page Up") << 55 << int(Qt::Key_PageUp) << 53 << 247;
    QTest::newRow("Page Down") << 18 << int(Qt::Key_PageDown) << 20 << 115;
    QTest::newRow("Right at the end still raises the change") << 55 << int(Qt::Key_Right) << 55 << 255;
}

void OptionsTest::opacityFollowsKeys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, position);
    QFETCH(int, alpha);

    FormFixture f;
    ShowOptionsPage(f);
    TTrackBar* slider = f.ui().TrackBar1;
    slider->SetPosition(start);
    // Setting the position from code must move the opacity too; this also fixes the state the key
    // starts from.
    VerifyOpacity(f.form(), 4 * start + 35);
    slider->setFocus();
    HandlerCounter counter(f.form());

    QTest::keyClick(slider, static_cast<Qt::Key>(key));
    QCOMPARE(slider->Position(), position);
    // The row that presses Right at 55 rests on this count, since position and opacity are the
    // same before and after. More than one run for a key is accepted.
    QVERIFY(counter.runs[QStringLiteral("TrackBar1")] >= 1);
    VerifyOpacity(f.form(), alpha);
    QVERIFY(f.recorder.messages.empty());
}

// The opacity follows the thumb while it moves, not only on release.
void OptionsTest::opacityFollowsDrag()
{
    FormFixture f;
    ShowOptionsPage(f);
    TTrackBar* slider = f.ui().TrackBar1;
    const QPoint grip = HandleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, grip);
    std::vector<int> seen;
    for (int step = 1; step <= 4; ++step) {
        // Each move is measured from the first grip, not from the last point, so the thumb is
        // pulled 30, 60, 90 and then 120 pixels to the left.
        QTest::mouseMove(slider, grip - QPoint(30 * step, 0));
        seen.push_back(f.form()->AlphaBlendValue());
        QCOMPARE(seen.back(), 4 * slider->Position() + 35);
    }
    // The comparison inside the loop would also hold if slider and opacity both stood still.
    // Strictly falling values rule that out, provided 30 pixels are worth at least one position
    // and the thumb does not reach 0 before the last step.
    for (std::size_t i = 1; i < seen.size(); ++i)
        QVERIFY2(seen[i] < seen[i - 1], "the opacity did not follow every step of the drag");
    // The release is at the point of the last move, so it adds no movement of its own.
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, grip - QPoint(120, 0));
    VerifyOpacity(f.form(), 4 * slider->Position() + 35);
}

// Before the click the window is moved to 300,300 and the slider set to 10. Each row: the
// settings file (none when null), where the first showing puts the window, where the
// re-showing after each click leaves window and slider, and the message of each showing.
void OptionsTest::stayOnTopChangeShowsAgain_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QPoint>("first");
    QTest::addColumn<QPoint>("again");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("no settings file: all stays") << QByteArray() << QPoint(443, 325) << QPoint(300, 300) << 10
                                                 << QByteArray();
    // The file's lines are top, left and slider position. The first showing raises -50 and -1 to
    // 0, while the re-showing uses them as stored, hence -1,-50.
    QTest::newRow("stored values again, negatives kept")
        << Bytes("[SETTINGS]\r\n-50\r\n-1\r\n20\r\n") << QPoint(0, 0) << QPoint(-1, -50) << 20 << QByteArray();
    // The lines take effect in order up to the bad one: the top becomes 200, the left keeps its
    // former value (443, later 300), and the slider line after it is not applied, so 10 stays.
    QTest::newRow("bad line reported again") << Bytes("[SETTINGS]\r\n200\r\nabc\r\n20\r\n") << QPoint(443, 200)
                                             << QPoint(300, 200) << 10
                                             << QByteArray("'abc' is not a valid integer value.");
}

void OptionsTest::stayOnTopChangeShowsAgain()
{
    QFETCH(QByteArray, contents);
    QFETCH(QPoint, first);
    QFETCH(QPoint, again);
    QFETCH(int, position);
    QFETCH(QByteArray, message);

    // With false the fixture leaves the showing to the test, so the settings file can be written
    // before the first one.
    FormFixture f(false);
    Form1Window* form = f.form();
    if (!contents.isNull())
        WriteRaw(f.SettingsPath(), contents);
    std::vector<ShownMessage> expected;
    if (!message.isEmpty())
        expected.push_back(ErrorBox(message.toStdString()));
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QCOMPARE(form->pos(), first);
    std::vector<ShownMessage> shown = f.recorder.Take();
    QVERIFY2(shown == expected, qPrintable(Describe(shown)));

    ShowOptionsPage(f);
    form->move(300, 300);
    f.ui().TrackBar1->SetPosition(10);
    // The window starts on top, so the first click takes the flag away and the second brings it
    // back. Window and slider are not reset in between: the second round must end where the first
    // did.
    for (const bool onTop : {false, true}) {
        ClickInto(f.ui().CheckBox1);
        QCOMPARE(f.ui().CheckBox1->Checked(), onTop);
        QCOMPARE(form->FormStyle(), onTop ? TForm1::Style::StayOnTop : TForm1::Style::Normal);
        QCOMPARE(bool(form->windowFlags() & Qt::WindowStaysOnTopHint), onTop);
        // The widget's flags and the native window's are compared separately, since the first
        // could change without reaching the screen.
        QCOMPARE(bool(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint), onTop);
        // QWidget::setWindowFlags hides a window until it is shown again, so visibility is part of
        // what a style change owes.
        QVERIFY(form->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTRY_COMPARE(QApplication::activeWindow(), form);
        QCOMPARE(form->pos(), again);
        QCOMPARE(form->size(), QSize(301, 160));
        QCOMPARE(f.ui().TrackBar1->Position(), position);
        VerifyOpacity(form, 4 * position + 35);
        shown = f.recorder.Take();
        QVERIFY2(shown == expected, qPrintable(Describe(shown)));
    }
}

// Texts, memos, check boxes, the character mode, the page and the slider survive the
// stay-on-top change, and no handler but the check box's own runs while it happens.
void OptionsTest::stayOnTopChangeCarriesContents()
{
    FormFixture f;
    Form1Window* form = f.form();
    f.ui().Edit1->SetText("41");
    f.ui().Edit3->SetText("typed on String2Hex");
    f.ui().Memo1->Add("a line of notes");
    f.ui().CheckBox2->setChecked(false);
    f.ui().CheckBox3->setChecked(true);
    f.ui().TrackBar1->SetPosition(30);
    ShowOptionsPage(f);
    const QStringList before = Contents(form);
    // Guards the later comparison: two lists that lacked the typed text would also be equal.
    QVERIFY(before.contains(QStringLiteral("Edit1: 41")));
    HandlerCounter counter(form);

    ClickInto(f.ui().CheckBox1);
    QVERIFY(!(form->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(QTest::qWaitForWindowActive(form));
    QStringList after = Contents(form);
    // The click itself unchecks CheckBox1, the one difference allowed, so its entry is turned back
    // before the lists are compared.
    after.replaceInStrings(QStringLiteral("CheckBox1: unchecked"), QStringLiteral("CheckBox1: checked"));
    QCOMPARE(after, before);
    // The extra parentheses keep the commas of the map from splitting the macro's arguments.
    QCOMPARE(counter.runs, (std::map<QString, int>{{QStringLiteral("CheckBox1"), 1}}));
    VerifyOpacity(form, 155);
    QVERIFY(f.recorder.messages.empty());
}

// Setting the style the window already has does not run the show handling again: the
// settings file is not read.
void OptionsTest::sameStyleChangesNothing()
{
    FormFixture f(false);
    WriteRaw(f.SettingsPath(), Bytes("[SETTINGS]\r\n200\r\n100\r\n20\r\n"));
    f.form()->show();
    QVERIFY(QTest::qWaitForWindowActive(f.form()));
    f.form()->move(300, 300);

    f.form()->SetFormStyle(TForm1::Style::StayOnTop);
    // Had the show handling run again, the file would have put the window at 100,200.
    QCOMPARE(f.form()->pos(), QPoint(300, 300));
    QVERIFY(f.form()->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    QVERIFY(f.form()->isVisible());
}

// A hidden window has nothing on screen to restack: the flag waits for the next showing,
// whose show handling keeps the frame's corner for the coordinate it does not set.
void OptionsTest::changeWhileHiddenTakesEffectAtNextShowing()
{
    FormFixture f;
    Form1Window* form = f.form();
    form->move(300, 300);
    form->hide();
    form->SetFormStyle(TForm1::Style::Normal);
    // The style change must not bring the window up by itself; the widget's flag changes at once,
    // and the native window's is checked after the showing.
    QVERIFY(!form->isVisible());
    QVERIFY(!(form->windowFlags() & Qt::WindowStaysOnTopHint));

    WriteRaw(f.SettingsPath(), Bytes("[SETTINGS]\r\n200\r\nabc\r\n20\r\n"));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(!(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
    // The top comes from the file's 200, while "abc" leaves the left at the 300 set before hiding.
    QCOMPARE(form->pos(), QPoint(300, 200));
    const std::vector<ShownMessage> shown = f.recorder.Take();
    QVERIFY2(shown == std::vector{ErrorBox("'abc' is not a valid integer value.")}, qPrintable(Describe(shown)));
}

QUORVEX_WIDGET_TEST_MAIN(OptionsTest)
#include "tst_options.moc"
