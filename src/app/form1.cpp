#include "app/form1.h"

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/pictures.h"
#include "app/window_focus.h"
#include "memo/memo_page.h"
#include "texthex/texthex_rebuilds.h"
#include "ui_form1.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QProxyStyle>

TForm1* Form1 = nullptr;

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

// Handlers may reach the window through Form1 from the moment its construction begins.
QWidget* RegisterForm(TForm1* form)
{
    Form1 = form;
    return nullptr;
}

QFont DesignedFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

void InitializeApplication()
{
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setStyle(new HintStyle);
}

TForm1::TForm1()
    : QWidget(RegisterForm(this))
    , ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    SetBoxOwner(this);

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
    ui->PageControl1->setFont(DesignedFont(11));
    ui->Label10->setFont(DesignedFont(19, true));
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

    BindHandlers();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

// Bound once, after every designed value is in place, so that no handler runs while the
// window is built.
void TForm1::BindHandlers()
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
            [](const QPoint& position) { RunGuarded([&] { Form1->Memo1ContextMenu(position); }); });
    WatchMemoMenuKeys(ui->Memo1);
}

// The show handling runs while the window is still hidden; the first showing then raises
// negative coordinates to 0, later showings keep what the show handling set. At the first
// showing this happens before the native window exists: with the frame still unknown, Qt
// places the frame's corner where the window was moved, as Top and Left mean. Once the
// native window exists but is not mapped yet (in showEvent), pos() can be off by the
// frame and a move places the client area instead.
void TForm1::setVisible(bool visible)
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
void TForm1::closeEvent(QCloseEvent* event)
{
    if (RunGuarded([] { Form1->FormClose(); }))
        event->accept();
    else
        event->ignore();
}
