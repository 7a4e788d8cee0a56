// The Convertor page: hex, decimal and character fields that follow each other as the
// user types. Each change handling goes on past its character check only while its own
// field has the focus, so the writes to the other two fields stop there and never loop.

#include "form/form1.h"

#include "convert/number_text.h"
#include "form/error_boundary.h"

namespace {

constexpr std::string_view kInvalidNumber = "The number you have entered is invalid!";

[[noreturn]] void RejectInput()
{
    ShowErrorDialog(kInvalidNumber);
    throw SilentAbort();
}

bool OneCharMode()
{
    return Form1->ui->Label10->Caption() == "1";
}

// Four-character mode: the first four two-character groups of the typed text, each
// appended to what the character field holds (which drops a character of code 0).
void WriteFourChars(const std::string& text, Radix radix)
{
    EditControl* chars = Form1->ui->Edit4;
    chars->SetText(GroupToChar(text, 1, radix));
    for (std::size_t position = 3; position <= 7 && text.size() > position; position += 2)
        chars->SetText(chars->Text() + GroupToChar(text, position, radix));
}

} // namespace

// The user changed the hex field.
void TForm1::Edit1Change()
{
    const EditControl* hex = Form1->ui->Edit1;
    if (!IsHexText(hex->Text()))
        RejectInput();
    if (!hex->Focused() || hex->Text().empty())
        return;
    const std::string text = hex->Text();
    Form1->ui->Edit2->SetText(IntToDecText(TextToInt64("$" + text)));
    if (OneCharMode())
        Form1->ui->Edit4->SetText(IntToChar(TextToInt64("$" + text)));
    else
        WriteFourChars(text, Radix::Hex);
}

// The user changed the decimal field.
void TForm1::Edit2Change()
{
    const EditControl* dec = Form1->ui->Edit2;
    if (!IsDecText(dec->Text()))
        RejectInput();
    if (!dec->Focused() || dec->Text().empty())
        return;
    const std::string text = dec->Text();
    // Twenty characters are converted only with a leading '-'.
    if (text.size() >= 20 && !(text.size() == 20 && text.front() == '-'))
        return;
    Form1->ui->Edit1->SetText(IntToHexText(TextToInt64(text)));
    if (OneCharMode())
        Form1->ui->Edit4->SetText(IntToChar(TextToInt64(text)));
    else
        WriteFourChars(text, Radix::Decimal);
}

// The user changed the character field.
void TForm1::Edit4Change()
{
    const EditControl* chars = Form1->ui->Edit4;
    if (!chars->Focused() || chars->Text().empty())
        return;
    const auto code = static_cast<unsigned char>(chars->Text().front());
    Form1->ui->Edit1->SetText(IntToHexText(code));
    Form1->ui->Edit2->SetText(IntToDecText(code));
}

// The user clicked the character-mode label: one character or four.
void TForm1::Label10Click()
{
    LabelControl* mode = Form1->ui->Label10;
    mode->SetCaption(mode->Caption() == "1" ? "2" : "1");
    Form1->Edit2Change();
}
