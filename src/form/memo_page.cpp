// The Memo page and the "Add to memo..." button: a scratch pad that collects numbered hex
// values and is cleared or saved from its context menu.

#include "form/form1.h"

#include "convert/number_text.h"
#include "rules/file_store.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kPlaceholder = "Save your data here!";

// A save that failed, with the message the user reads.
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void FailSave(const FileStoreError& error, const std::string& shownPath)
{
    if (error.stage() == FileStoreError::Stage::Write)
        throw SaveError("Stream write error");
    throw SaveError("Cannot create file \"" + shownPath + "\". " + OsErrorDescription(error.error()));
}

} // namespace

// The user clicked "Add to memo...": the hex field's text as the next numbered entry. The
// number comes from the rows the memo shows now, so edits by hand shift it.
void TForm1::SpeedButton2Click()
{
    MemoControl* memo = Form1->ui->Memo1;
    if (memo->Line(0) == kPlaceholder)
        memo->Clear();
    const int lines = memo->LineCount();
    memo->Add("Hex[" + IntToDecText(lines + 1) + "] = " + Form1->ui->Edit1->Text());
}

// The user chose "Save to file..." in the memo's menu.
void TForm1::Savetofile1Click()
{
    const std::optional<SaveTarget> target = Form1->ExecuteSaveDialog();
    if (!target)
        return;

    // A failure leaves an existing file exactly as it was: the new text goes to a new file
    // that replaces the old one only once it is completely on disk, or, where no new file
    // may take the old one's place, into the old file once the room for it is reserved.
    try {
        ReplaceFileContents(target->path, Form1->ui->Memo1->Text());
    } catch (const FileStoreError& error) {
        FailSave(error, target->shown);
    }
}

// The user chose "Clear" in the memo's menu. The placeholder does not come back.
void TForm1::Clear1Click()
{
    Form1->ui->Memo1->Clear();
}
