// The main window as it is built and first shown.

#include "form_fixture.h"

#include "qt/pictures.h"

#include <stdexcept>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTabBar>
#include <QXmlStreamReader>

// Builds the main window anew in a test's own FormFixture and compares what it holds with designed
// values, with the form description read as XML, and with the picture files on disk. Qt Test calls
// the private slots in turn; a slot ending in _data fills a table, and its partner runs once a
// row, fetching the columns by name. Picture comparisons pass both sides through Pixels, with
// FilePixels supplying the expected one. No window is carried from one test to another, so the
// tests do not depend on their order.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void designedWindow();
    void controlsHaveDesignedGeometry();
    void noHandlerRunsWhileBuilding();
    void formIsRegisteredBeforeConstruction();
    void negativeCoordinatesRaisedAtFirstShowing();
    void compiledPicturesAreTheFiles_data();
    void compiledPicturesAreTheFiles();
    void unknownPictureIsAnError();
    void windowShowsItsPictures_data();
    void windowShowsItsPictures();
};

namespace {

// Pixels as drawn, whatever format the pixmap keeps them in.
QImage Pixels(const QImage& image)
{
    // QImage's equality takes in the format, so two images that look the same can still compare
    // unequal. Premultiplying also turns fully transparent pixels to zero, so a colour hidden
    // under zero alpha makes no difference.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage FilePixels(const QString& name)
{
    const QImage image(QStringLiteral(QUORVEX_RESOURCES "/") + name + QStringLiteral(".png"));
    // A file that cannot be loaded stays a null image, which compiledPicturesAreTheFiles tests for
    // before it compares.
    return image.isNull() ? image : Pixels(image);
}

} // namespace

void WindowTest::designedWindow()
{
    FormFixture f;
    Form1Window* form = f.form();
    QCOMPARE(form->windowTitle(), QStringLiteral("Quorvex 0.6 (final)"));
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Quorvex"));
    QCOMPARE(form->size(), QSize(301, 160));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form->AlphaBlendValue(), 255);

    QStringList captions;
    for (int i = 0; i < f.ui().PageControl1->count(); ++i)
        captions << f.ui().PageControl1->tabText(i);
    // Comparing whole lists fixes the number and the order of the pages as well as their captions.
    QCOMPARE(captions, (QStringList{QStringLiteral("Convertor"), QStringLiteral("String2Hex"), QStringLiteral("Hex2String"),
                                    QStringLiteral("Memo"), QStringLiteral("Options"), QStringLiteral("About")}));
    QCOMPARE(f.ui().PageControl1->currentWidget(), f.ui().TabSheet1);
    // Edit3 and Edit5 are left out because they start with a designed text, checked in
    // noHandlerRunsWhileBuilding.
    for (TEdit* edit : {f.ui().Edit1, f.ui().Edit2, f.ui().Edit4})
        QVERIFY(edit->Text().empty());
    QCOMPARE(f.ui().Label10->Caption(), std::string("1"));
    // QFont gives -1 here for a font set in points, so this also shows that the size was set in
    // pixels.
    QCOMPARE(f.ui().Label10->font().pixelSize(), 19);
    QVERIFY(f.ui().Label10->font().bold());
    QCOMPARE(f.ui().PageControl1->font().pixelSize(), 11);
    QVERIFY(!f.ui().PageControl1->font().bold());
    // The casts give the braced list one element type; without them it could not be deduced.
    for (const QWidget* designed : {static_cast<QWidget*>(f.ui().PageControl1), static_cast<QWidget*>(f.ui().Label10),
                                    static_cast<QWidget*>(f.ui().Memo1)})
        QCOMPARE(designed->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(f.ui().Memo1->font().pixelSize(), 11);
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
        // The name is kept until the next widget opens, so a rect belongs to the widget opened
        // last. This relies on a widget's geometry coming before its child widgets.
        if (xml.name() == QLatin1String("widget"))
            name = xml.attributes().value(QLatin1String("name")).toString();
        // The form's own rect is passed over: findChild searches only descendants and would report
        // the form missing. Its size is checked in designedWindow.
        if (xml.name() != QLatin1String("rect") || name.isEmpty() || name == QLatin1String("TForm1"))
            continue;
        int values[4] = {};
        // Reads the rect's four children by position, not by tag, so they must come as x, y,
        // width, height, the order QRect takes.
        for (int& value : values) {
            xml.readNextStartElement();
            value = xml.readElementText().toInt();
        }
        const QRect designed(values[0], values[1], values[2], values[3]);
        auto* control = f.form()->findChild<QWidget*>(name);
        // Mismatches are collected instead of failing at once, so one run names every control that
        // is out of place.
        if (!control)
            wrong << name + QStringLiteral(": missing");
        else if (control->geometry() != designed)
            wrong << QStringLiteral("%1: %2,%3 %4x%5").arg(name).arg(control->x()).arg(control->y())
                         .arg(control->width()).arg(control->height());
        ++checked;
    }
    // atEnd() is also true after a parse error, so a broken description would otherwise end the
    // loop early and pass.
    QVERIFY(!xml.hasError());
    // Guards against an empty pass: were no rect matched, the list of wrong controls would be
    // empty too.
    QVERIFY(checked > 20);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

// The dump pages keep their designed texts until their inputs change.
void WindowTest::noHandlerRunsWhileBuilding()
{
    FormFixture f;
    QCOMPARE(f.ui().Edit5->Text(), std::string("Enter string here!!!"));
    QCOMPARE(f.ui().Edit3->Text(), std::string("Enter string here!!!"));
    // The twenty characters of the designed string in hex, 14 bytes on the first line and 6 on the
    // second: 45 is E, 21 is the exclamation mark.
    QCOMPARE(f.ui().Memo2->Text(), std::string("45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 \r\n65 72 65 21 21 21 \r\n"));
    // The same twenty bytes without spaces, split 18 and 2.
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
    // QCOMPARE wants both sides of one type, hence the cast to the base that the global pointer
    // has.
    QCOMPARE(Form1, static_cast<TForm1*>(f.form()));
    // The frame's corner; the offscreen platform has no frame to keep it once shown, the
    // end-to-end test checks it on a real X server.
    QCOMPARE(f.form()->pos(), QPoint(443, 325));
}

void WindowTest::negativeCoordinatesRaisedAtFirstShowing()
{
    // The fixture is given false and the test calls show() itself, since the position must be set
    // before the first showing.
    FormFixture f(false);
    f.form()->move(-40, -7);
    f.form()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form()));
    QCOMPARE(f.form()->pos(), QPoint(0, 0));
    // The correction is made once only: the same move to -40, -7 that became 0, 0 at the first
    // showing must survive the second.
    f.form()->hide();
    f.form()->move(-40, -7);
    f.form()->show();
    QCOMPARE(f.form()->pos(), QPoint(-40, -7));
}

// The pictures the window shows are compiled in at build time; each must be its file under
// src/resources pixel for pixel, at the pixel ratio its name says.
void WindowTest::compiledPicturesAreTheFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("ratio");
    // The picture's name doubles as the row's tag, so a failure says which picture differs.
    const auto row = [](const QString& name, qreal ratio) { QTest::newRow(qPrintable(name)) << name << ratio; };
    for (const char* size : {"16", "32", "48", "64"})
        row(QStringLiteral("icons/quorvex-") + QLatin1String(size), 1.0);
    // Glyphs get a row at each ratio, the icons above only one at 1.0: ten rows in all.
    for (const char* glyph : {"invert", "memo", "calc"}) {
        const QString name = QStringLiteral("glyphs/") + QLatin1String(glyph);
        row(name, 1.0);
        row(name + QStringLiteral("@2x"), 2.0);
    }
}

void WindowTest::compiledPicturesAreTheFiles()
{
    QFETCH(QString, name);
    QFETCH(qreal, ratio);
    const QImage expected = FilePixels(name);
    QVERIFY(!expected.isNull());
    const QPixmap compiled = PicturePixmap(name.toStdString(), ratio);
    // Image comparison looks at size, format and pixels but not at the ratio, which therefore
    // needs a check of its own.
    QCOMPARE(compiled.devicePixelRatio(), ratio);
    QCOMPARE(Pixels(compiled.toImage()), expected);
}

void WindowTest::unknownPictureIsAnError()
{
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, PicturePixmap("glyphs/absent"));
    // This name is a picture that exists, as its row in the table above shows, but one without an
    // @2x row; GlyphIcon must still refuse it.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, GlyphIcon("icons/quorvex-16"));
}

// Each button its own glyph, sharp at 1x and at 2x; the window icon in all its sizes; the
// About page's 32 px picture.
void WindowTest::windowShowsItsPictures_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("glyph");
    QTest::newRow("invert register") << QStringLiteral("SpeedButton1") << QStringLiteral("glyphs/invert");
    QTest::newRow("add to memo") << QStringLiteral("SpeedButton2") << QStringLiteral("glyphs/memo");
    QTest::newRow("calculator") << QStringLiteral("SpeedButton3") << QStringLiteral("glyphs/calc");
}

void WindowTest::windowShowsItsPictures()
{
    QFETCH(QString, button);
    QFETCH(QString, glyph);
    FormFixture f(false);
    auto* tool = f.form()->findChild<QToolButton*>(button);
    QVERIFY(tool);
    const QIcon icon = tool->icon();
    QCOMPARE(Pixels(icon.pixmap(QSize(16, 16), 1.0).toImage()), FilePixels(glyph));
    // The size asked for is in logical pixels, so 16 by 16 at ratio 2 covers 32 by 32 device
    // pixels. Equality with the @2x file shows that the icon holds that picture and does not
    // enlarge the 1x one.
    const QPixmap sharp = icon.pixmap(QSize(16, 16), 2.0);
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    QCOMPARE(Pixels(sharp.toImage()), FilePixels(glyph + QStringLiteral("@2x")));

    // The list comparison is ordered, so the sizes must come smallest first, with none missing or
    // extra.
    QCOMPARE(f.form()->windowIcon().availableSizes(),
             (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64)}));
    QCOMPARE(QApplication::windowIcon().availableSizes(), f.form()->windowIcon().availableSizes());
    QCOMPARE(Pixels(f.ui().Image1->pixmap().toImage()), FilePixels(QStringLiteral("icons/quorvex-32")));
}

QUORVEX_WIDGET_TEST_MAIN(WindowTest)
#include "tst_window.moc"
