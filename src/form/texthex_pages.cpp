// The String2Hex and Hex2String pages.

#include "form/form1.h"

#include "convert/number_text.h"
#include "texthex/dump.h"
#include "texthex/texthex_rebuilds.h"

#include <optional>
#include <string>
#include <string_view>

TextHexRebuilds& TForm1::Rebuilds()
{
    if (!rebuilds_)
        rebuilds_ = std::make_unique<TextHexRebuilds>();
    return *rebuilds_;
}

// The change handling of Edit3 and of Edit5: the dump always comes from Edit3, with the
// options as they are now, so a changed option shows from the next change on.
//
// Every byte's dump is as wide as every other's, so where Memo2 still holds the dump of an
// earlier text of Edit3 with the same options, the dump of the whole text is that one with
// the dump of the changed bytes in place of theirs: only those are written. A change of
// Edit5 leaves Edit3 as it was and so writes nothing.
void TForm1::Edit3Change()
{
    TForm1Controls& ui = *Form1->ui;
    TextHexRebuilds& made = Form1->Rebuilds();
    const bool spaces = ui.CheckBox2->Checked();
    const bool unicode = ui.CheckBox3->Checked();
    const std::string& text = ui.Edit3->Text();
    std::optional<TextSpan> change;
    if (made.dumpMade && made.includeSpaces == spaces && made.unicode == unicode
        && made.memo2Revision == ui.Memo2->Revision())
        change = ui.Edit3->ChangeSince(made.edit3Revision);
    if (!change) {
        ui.Memo2->Clear();
        ui.Memo2->SetLine(0, EncodeDump(text, spaces, unicode));
    } else if (change->removed || change->added) {
        const std::size_t width = 2 + (spaces ? 1 : 0) + (unicode ? 2 : 0) + (spaces && unicode ? 1 : 0);
        ui.Memo2->ReplaceText(change->start * width, change->removed * width,
                              EncodeDump(std::string_view(text).substr(change->start, change->added), spaces, unicode));
    }
    made.dumpMade = true;
    made.includeSpaces = spaces;
    made.unicode = unicode;
    made.edit3Revision = ui.Edit3->Revision();
    made.memo2Revision = ui.Memo2->Revision();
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
//
// The decode is kept from one change to the next and made again from the first pair the
// change can reach (DumpRebuild); the second write then differs from what the first took
// out only from there on, which is all the field rewrites. The dump is read before the
// writes: what they raise, the String2Hex rebuild, reads Edit3 and writes Memo2 only.
void TForm1::Memo3Change()
{
    TForm1Controls& ui = *Form1->ui;
    TextHexRebuilds& made = Form1->Rebuilds();
    const MemoControl& memo = *ui.Memo3;
    const auto read = [&memo](std::size_t from, std::size_t count) { return memo.JoinedLines(from, count); };
    const std::size_t size = memo.JoinedSize();
    std::optional<TextSpan> change;
    if (made.decode.Valid())
        change = memo.JoinedChangeSince(made.memo3Revision);
    if (!change || !made.decode.Update(*change, size, read))
        made.decode.Decode(size, read);
    made.memo3Revision = memo.Revision();
    const DumpRebuild& decoded = made.decode;

    ui.Edit5->SetText("");
    if (decoded.AnyPair()) {
        static constexpr char kNul[] = {'\0'};
        ui.Edit5->SetText(decoded.Text().empty() ? std::string_view(kNul, 1) : std::string_view(decoded.Text()));
    }
    if (decoded.BadGroup())
        throw ConversionError(*decoded.BadGroup());
}
