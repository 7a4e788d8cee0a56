#include "qt/form1.h"

#include "qt/controls.h"
#include "qt/dialogs.h"
#include "qt/memo_menu.h"
#include "qt/pictures.h"
#include "qt/window_focus.h"
#include "ui_form1.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStringList>
#include <QWindow>

namespace {

// Hints appear half a second after the pointer comes to rest.
class HintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 500;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A designed font's size is in pixels, which a .ui's <font> cannot say (its size is whole
// points, and 11 px is 8.25 pt): the file gives it beside the font as "fontPixelSize".
void ApplyDesignedPixelSizes(QWidget* window)
{
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const QVariant pixels = widget->property("fontPixelSize");
        if (!pixels.isValid())
            continue;
        QFont font = widget->font();
        font.setPixelSize(pixels.toInt());
        widget->setFont(font);
    }
}

} // namespace

void InitializeApplication()
{
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setStyle(new HintStyle);
    UseMessageBoxes();
}

// Form1 is set by TForm1's constructor, before setupUi builds any control.
Form1Window::Form1Window()
    : ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    ApplyDesignedPixelSizes(this);
    SetBoxOwner(this);
    UseMessageBoxes();

    // What the designed description cannot say in its own terms.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(301, 160);
    move(443, 325);
    // The pictures are compiled in rather than named in the designed description, whose
    // image files Qt would read through its image-format plugins.
    const QIcon icon = ProgramIcon();
    setWindowIcon(icon);
    // The designed 32 px picture, drawn from a larger size of the set on a scaled screen.
    ui->Image1->setPixmap(icon.pixmap(QSize(32, 32), devicePixelRatio()));
    ui->SpeedButton1->setIcon(GlyphIcon("glyphs/invert"));
    ui->SpeedButton2->setIcon(GlyphIcon("glyphs/memo"));
    ui->SpeedButton3->setIcon(GlyphIcon("glyphs/calc"));
    QPalette grey = ui->Label10->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    ui->Label10->setPalette(grey);
    for (QWidget* readOnly : {static_cast<QWidget*>(ui->Memo2), static_cast<QWidget*>(ui->Edit5)}) {
        QPalette light = readOnly->palette();
        light.setColor(QPalette::Base, QColor(0xE3, 0xE3, 0xE3));
        readOnly->setPalette(light);
    }
    for (QWidget* hinted : {static_cast<QWidget*>(ui->Label10), static_cast<QWidget*>(ui->SpeedButton1),
                            static_cast<QWidget*>(ui->SpeedButton2), static_cast<QWidget*>(ui->SpeedButton3)})
        hinted->setToolTipDuration(2500);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(ui->Savetofile1);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->Clear1);

    TForm1Controls& controls = *TForm1::ui;
    controls.Edit1 = ui->Edit1;
    controls.Edit2 = ui->Edit2;
    controls.Edit3 = ui->Edit3;
    controls.Edit4 = ui->Edit4;
    controls.Edit5 = ui->Edit5;
    controls.Memo1 = ui->Memo1;
    controls.Memo2 = ui->Memo2;
    controls.Memo3 = ui->Memo3;
    controls.CheckBox1 = ui->CheckBox1;
    controls.CheckBox2 = ui->CheckBox2;
    controls.CheckBox3 = ui->CheckBox3;
    controls.TrackBar1 = ui->TrackBar1;
    controls.Label10 = ui->Label10;

    BindHandlers();
}

Form1Window::~Form1Window() = default;

// Bound once, after every designed value is in place, so that no handler runs while the
// window is built.
void Form1Window::BindHandlers()
{
    ui->Edit1->OnChange = [] { Form1->Edit1Change(); };
    ui->Edit2->OnChange = [] { Form1->Edit2Change(); };
    ui->Edit4->OnChange = [] { Form1->Edit4Change(); };
    ui->Label10->OnClick = [] { Form1->Label10Click(); };
    ui->SpeedButton1->OnClick = [] { Form1->SpeedButton1Click(); };
    ui->SpeedButton2->OnClick = [] { Form1->SpeedButton2Click(); };
    ui->SpeedButton3->OnClick = [] { Form1->SpeedButton3Click(); };
    ui->Edit3->OnChange = [] { Form1->Edit3Change(); };
    ui->Edit5->OnChange = [] { Form1->Edit3Change(); };
    ui->CheckBox2->OnClick = [] { Form1->CheckBox2Click(); };
    ui->CheckBox3->OnClick = [] { Form1->CheckBox3Click(); };
    ui->Memo3->OnChange = [] { Form1->Memo3Change(); };
    ui->TrackBar1->OnChange = [] { Form1->TrackBar1Change(); };
    ui->CheckBox1->OnClick = [] { Form1->CheckBox1Click(); };
    connect(ui->Savetofile1, &QAction::triggered, this, [] { RunGuarded([] { Form1->Savetofile1Click(); }); });
    connect(ui->Clear1, &QAction::triggered, this, [] { RunGuarded([] { Form1->Clear1Click(); }); });
    connect(ui->Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { RunGuarded([&] { Memo1ContextMenu(position); }); });
    WatchMemoMenuKeys(ui->Memo1, this);
}

// The show handling runs while the window is still hidden; the first showing then raises
// negative coordinates to 0, later showings keep what the show handling set. At the first
// showing this happens before the native window exists: with the frame still unknown, Qt
// places the frame's corner where the window was moved, as Top and Left mean. Once the
// native window exists but is not mapped yet (in showEvent), pos() can be off by the
// frame and a move places the client area instead.
void Form1Window::setVisible(bool visible)
{
    if (visible && isHidden()) {
        RunGuarded([] { Form1->FormShow(); });
        if (!placed_) {
            placed_ = true;
            move(std::max(0, x()), std::max(0, y()));
        }
    }
    QWidget::setVisible(visible);
    if (visible)
        ReclaimInputFocusOnPress(this);
}

// A failed close handling keeps the window open; closing again tries again.
void Form1Window::closeEvent(QCloseEvent* event)
{
    if (RunGuarded([] { Form1->FormClose(); }))
        event->accept();
    else
        event->ignore();
}

// The frame's corner, which Top and Left name. While the window has no native window Qt
// keeps that corner as the geometry, yet pos() takes off the frame of an earlier native
// window if there was one (a hidden window whose flags changed). The native window goes with
// its QWindow, so windowHandle() tells which case holds.
QPoint Form1Window::FrameCorner() const
{
    return windowHandle() ? pos() : geometry().topLeft();
}

int Form1Window::Top() const
{
    return FrameCorner().y();
}

int Form1Window::Left() const
{
    return FrameCorner().x();
}

void Form1Window::SetTop(int top)
{
    move(FrameCorner().x(), top);
}

void Form1Window::SetLeft(int left)
{
    move(left, FrameCorner().y());
}

// Qt keeps the level for a window not created yet and ignores it where the window system
// cannot make a window translucent, so the value is simply stored and handed on.
void Form1Window::SetAlphaBlendValue(int value)
{
    if (value == alphaBlendValue_)
        return;
    alphaBlendValue_ = value;
    setWindowOpacity(value / 255.0);
}

// The shown window keeps its native window: told through QWindow, the window system
// changes the stacking of the mapped window at once. Re-creating it (setWindowFlag) would
// hide it, lose the widgets' activation in Qt 6.4, and under X11 put the new window back
// by its client area instead of its frame at every second change made with the mouse.
// What the user sees is the same: the new stacking, every text, state, page and the
// opacity kept, and the show handling run again, so the settings file is read anew.
void Form1Window::SetFormStyle(Style style)
{
    if (style == formStyle_)
        return;
    formStyle_ = style;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, style == Style::StayOnTop);
    if (!isVisible() || !windowHandle()) {
        // Nothing on screen yet: the next showing creates the window with the new flag
        // and runs the show handling.
        setWindowFlags(flags);
        return;
    }
    overrideWindowFlags(flags);
    windowHandle()->setFlags(flags);
    RunGuarded([] { Form1->FormShow(); });
    activateWindow();
}

// The desktop's calculator, if there is one.
void Form1Window::StartCalculator()
{
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("calc"), {});
#else
    static const QStringList calculators{
        QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),    QStringLiteral("qalculate-qt"),
        QStringLiteral("qalculate-gtk"),    QStringLiteral("galculator"), QStringLiteral("speedcrunch"),
        QStringLiteral("mate-calc"),        QStringLiteral("xcalc"),
    };
    for (const QString& name : calculators) {
        const QString program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty()) {
            // Started directly, never through a shell: the path is not a command line.
            QProcess::startDetached(program, {});
            return;
        }
    }
#endif
}

std::string Form1Window::ExecutableFolder() const
{
    const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    return (folder.endsWith(u'/') ? folder : folder + u'/').toStdString();
}
