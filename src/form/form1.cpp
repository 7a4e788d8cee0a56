/*
 * Form1 points to the last window constructed, until that window is destroyed.
 */
#include "form/form1.h"

#include "texthex/texthex_rebuilds.h"

TForm1* Form1 = nullptr;

TForm1::TForm1()
    : ui(std::make_unique<TForm1Controls>())
{
    Form1 = this;
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}
