// The Options page: window opacity and stay-on-top.

#include "app/form1.h"

#include "app/controls.h"
#include "app/dialogs.h"
#include "ui_form1.h"

#include <QWindow>

// Qt keeps the level for a window not created yet and ignores it where the window system
// cannot make a window translucent, so the value is simply stored and handed on.
void TForm1::SetAlphaBlendValue(int value)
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
void TForm1::SetFormStyle(Style style)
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

// Position 0 still gives 35 of 255: the window can never vanish altogether.
void TForm1::TrackBar1Change()
{
    Form1->SetAlphaBlendValue(4 * Form1->ui->TrackBar1->Position() + 35);
}

void TForm1::CheckBox1Click()
{
    Form1->SetFormStyle(Form1->ui->CheckBox1->Checked() ? Style::StayOnTop : Style::Normal);
}
