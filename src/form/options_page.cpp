// The Options page: window opacity and stay-on-top.

#include "form/form1.h"

// Position 0 still gives 35 of 255: the window can never vanish altogether.
void TForm1::TrackBar1Change()
{
    Form1->SetAlphaBlendValue(4 * Form1->ui->TrackBar1->Position() + 35);
}

void TForm1::CheckBox1Click()
{
    Form1->SetFormStyle(Form1->ui->CheckBox1->Checked() ? Style::StayOnTop : Style::Normal);
}
