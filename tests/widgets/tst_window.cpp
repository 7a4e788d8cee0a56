// The main window as it is built and first shown.

#include "form_fixture.h"

#include <QFile>
#include <QTabBar>
#include <QXmlStreamReader>

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void designedWindow();
    void controlsHaveDesignedGeometry();
    void noHandlerRunsWhileBuilding();
    void formIsRegisteredBeforeConstruction();
    void negativeCoordinatesRaisedAtFirstShowing();
};

void WindowTest::designedWindow()
{
    FormFixture f;
    TForm1* form = f.form();
    QCOMPARE(form->windowTitle(), QStringLiteral("Quorvex 0.6 (final)"));
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Quorvex"));
    QCOMPARE(form->size(), QSize(301, 160));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form->AlphaBlendValue(), 255);

    QStringList captions;
    for (int i = 0; i < f.ui().PageControl1->count(); ++i)
        captions << f.ui().PageControl1->tabText(i);
    QCOMPARE(captions, (QStringList{QStringLiteral("Convertor"), QStringLiteral("String2Hex"), QStringLiteral("Hex2String"),
                                    QStringLiteral("Memo"), QStringLiteral("Options"), QStringLiteral("About")}));
    QCOMPARE(f.ui().PageControl1->currentWidget(), f.ui().TabSheet1);
    for (TEdit* edit : {f.ui().Edit1, f.ui().Edit2, f.ui().Edit4})
        QVERIFY(edit->Text().empty());
    QCOMPARE(f.ui().Label10->Caption(), std::string("1"));
    QCOMPARE(f.ui().Label10->font().pixelSize(), 19);
    QCOMPARE(f.ui().PageControl1->font().pixelSize(), 11);
    QVERIFY(!f.ui().SpeedButton1->icon().isNull());
    QVERIFY(f.recorder.messages.empty());
}

// Every control at the place and of the size the designed description gives it, read from
// that description itself; the style must not shrink or grow any of them.
void WindowTest::controlsHaveDesignedGeometry()
{
    QFile ui(QStringLiteral(QUORVEX_FORM_UI));
    QVERIFY(ui.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&ui);
    FormFixture f;
    QStringList wrong;
    int checked = 0;
    QString name;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("widget"))
            name = xml.attributes().value(QLatin1String("name")).toString();
        if (xml.name() != QLatin1String("rect") || name.isEmpty() || name == QLatin1String("TForm1"))
            continue;
        int values[4] = {};
        for (int& value : values) {
            xml.readNextStartElement();
            value = xml.readElementText().toInt();
        }
        const QRect designed(values[0], values[1], values[2], values[3]);
        auto* control = f.form()->findChild<QWidget*>(name);
        if (!control)
            wrong << name + QStringLiteral(": missing");
        else if (control->geometry() != designed)
            wrong << QStringLiteral("%1: %2,%3 %4x%5").arg(name).arg(control->x()).arg(control->y())
                         .arg(control->width()).arg(control->height());
        ++checked;
    }
    QVERIFY(!xml.hasError());
    QVERIFY(checked > 20);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

// The dump pages keep their designed texts until their inputs change.
void WindowTest::noHandlerRunsWhileBuilding()
{
    FormFixture f;
    QCOMPARE(f.ui().Edit5->Text(), std::string("Enter string here!!!"));
    QCOMPARE(f.ui().Edit3->Text(), std::string("Enter string here!!!"));
    QCOMPARE(f.ui().Memo2->Text(), std::string("45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 \r\n65 72 65 21 21 21 \r\n"));
    QCOMPARE(f.ui().Memo3->Text(), std::string("456E74657220737472696E67206865726521\r\n2121\r\n"));
    QCOMPARE(f.ui().Memo1->Text(), std::string("Save your data here!\r\n"));
    QCOMPARE(f.ui().TrackBar1->Position(), 55);
    QVERIFY(f.ui().CheckBox1->Checked());
    QVERIFY(f.ui().CheckBox2->Checked());
    QVERIFY(!f.ui().CheckBox3->Checked());
}

void WindowTest::formIsRegisteredBeforeConstruction()
{
    FormFixture f(false);
    QCOMPARE(Form1, f.form());
    // The frame's corner; the offscreen platform has no frame to keep it once shown, the
    // end-to-end test checks it on a real X server.
    QCOMPARE(f.form()->pos(), QPoint(443, 325));
}

void WindowTest::negativeCoordinatesRaisedAtFirstShowing()
{
    FormFixture f(false);
    f.form()->move(-40, -7);
    f.form()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form()));
    QCOMPARE(f.form()->pos(), QPoint(0, 0));
    f.form()->hide();
    f.form()->move(-40, -7);
    f.form()->show();
    QCOMPARE(f.form()->pos(), QPoint(-40, -7));
}

QUORVEX_WIDGET_TEST_MAIN(WindowTest)
#include "tst_window.moc"
