// The Options page: window opacity and stay-on-top.

#include "app/form1.h"

void TForm1::SetAlphaBlendValue(int value)
{
    alphaBlendValue_ = value;
}

void TForm1::SetFormStyle(Style style)
{
    formStyle_ = style;
}

void TForm1::TrackBar1Change() {}

void TForm1::CheckBox1Click() {}
