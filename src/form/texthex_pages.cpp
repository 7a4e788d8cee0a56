// The String2Hex and Hex2String pages.

#include "form/form1.h"

#include "convert/number_text.h"
#include "texthex/dump.h"

#include <string>
#include <string_view>

// The change handling of Edit3 and of Edit5: the dump always comes from Edit3, with the
// options as they are now, so a changed option shows from the next change on.
void TForm1::Edit3Change()
{
    TForm1Controls& ui = *Form1->ui;
    ui.Memo2->Clear();
    ui.Memo2->SetLine(0, EncodeDump(ui.Edit3->Text(), ui.CheckBox2->Checked(), ui.CheckBox3->Checked()));
}

// The click moved the focus to the box; the next keystroke is meant to replace the text.
void TForm1::CheckBox2Click()
{
    Form1->ui->Edit3->SetFocus();
}

void TForm1::CheckBox3Click()
{
    Form1->ui->Edit3->SetFocus();
}

// Decoding pair by pair, each pair appended to Edit5 and written back, costs a copy of the
// field and a String2Hex rebuild per pair: minutes for a pasted MiB. The outcome of those
// writes is fixed by three facts, which this produces with at most two writes:
// - Edit5 ends with the decoded bytes up to the first bad pair, the NULs lost;
// - its change handling (the String2Hex rebuild, whose result depends only on Edit3 and
//   the options) ran if the first empty write changed the field or any pair was decoded,
//   a "00" pair included, and not otherwise;
// - the error for a bad pair comes last, with the characters before it in place.
// A value that differs from the empty field only by a NUL runs the change handling once
// and leaves the field empty, as a dump of nothing but "00" pairs does.
void TForm1::Memo3Change()
{
    TForm1Controls& ui = *Form1->ui;
    ui.Edit5->SetText("");
    const DecodedDump decoded = DecodeDump(ui.Memo3->JoinedLines());
    if (decoded.anyPair) {
        static constexpr char kNul[] = {'\0'};
        ui.Edit5->SetText(decoded.text.empty() ? std::string_view(kNul, 1) : std::string_view(decoded.text));
    }
    if (decoded.badGroup)
        throw ConversionError(*decoded.badGroup);
}
