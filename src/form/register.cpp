// The register inversion and calculator buttons of the Convertor page.

#include "form/form1.h"

#include "form/error_boundary.h"

#include <string>

// The user clicked "Invert register...": the four bytes of a 32-bit hex value in reverse
// order, a little-endian memory dump read as the register value and back.
void TForm1::SpeedButton1Click()
{
    EditControl* hex = Form1->ui->Edit1;
    const std::string text = hex->Text();
    if (text.size() != 8) {
        ShowErrorDialog("Must be a 32 bit register value !");
        return;
    }
    std::string swapped;
    for (std::size_t group = 4; group-- > 0;)
        swapped += text.substr(group * 2, 2);
    // The write's own change handling follows only when the field already had the focus;
    // the direct call afterwards makes the other fields follow in every case, and ends
    // this handling when it fails.
    hex->SetText(swapped);
    hex->SetFocus();
    Form1->Edit1Change();
}

// The user clicked "Calculator...": the desktop's calculator, if there is one; a missing
// one or a failed start is not worth a word.
void TForm1::SpeedButton3Click()
{
    Form1->StartCalculator();
}
