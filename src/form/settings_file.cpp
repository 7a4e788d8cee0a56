// The settings file beside the executable: read at every showing, written at close.

#include "form/settings_file.h"

#include "convert/number_text.h"
#include "form/form1.h"
#include "rules/file_store.h"
#include "rules/settings_format.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace {

std::optional<std::string>& StoredPath()
{
    static std::optional<std::string> path;
    return path;
}

} // namespace

const std::string& SettingsFilePath()
{
    std::optional<std::string>& path = StoredPath();
    if (!path)
        path = Form1->ExecutableFolder() + "settings.ini";
    return *path;
}

void UseSettingsFilePath(std::string path)
{
    StoredPath() = std::move(path);
}

namespace {

// A failed file operation as the user reads it; the errno stays for whoever needs it.
class SettingsFileError : public std::exception {
public:
    SettingsFileError(const FileStoreError& error, bool creating)
        : error_(error.error()), message_(FileErrorMessageFromErrno(error.error(), creating))
    {
    }
    int error() const noexcept { return error_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int error_;
    std::string message_;
};

} // namespace

// Each value takes effect as soon as its line converts: a bad line leaves the ones before
// it applied and the ones after it unread. The file is read only as far as the lines need,
// and never past kMostRead bytes: a line that does not end by then (a file of one endless
// line, a huge sparse file) cannot be read to its end, which is a file error (EFBIG)
// rather than a line cut short, since a cut line of digits or spaces could still convert.
// A FIFO or a device holds no settings: it counts as no file, as a folder does.
void TForm1::FormShow()
{
    constexpr std::size_t kMostRead = 32 << 20;
    const std::string& path = SettingsFilePath();
    if (!IsExistingFile(path))
        return;
    std::optional<FileReader> file;
    try {
        file.emplace(path, kMostRead);
    } catch (const FileStoreError& error) {
        throw SettingsFileError(error, false);
    }
    if (!file->IsRegular())
        return; // put there since it was looked at
    SettingsLineReader lines([&file](std::string& buffer) {
        try {
            return file->ReadMore(buffer);
        } catch (const FileStoreError& error) {
            throw SettingsFileError(error, false);
        }
    });
    lines.NextLine(); // its content does not matter
    const std::int32_t top = TextToInt32(lines.NextLine());
    Form1->SetTop(top);
    const std::int32_t left = TextToInt32(lines.NextLine());
    Form1->SetLeft(left);
    Form1->ui->TrackBar1->SetPosition(TextToInt32(lines.NextLine()));
}

// The old file survives a failed write; the window then stays open and closing again
// tries again.
void TForm1::FormClose()
{
    try {
        ReplaceFileContents(SettingsFilePath(), SettingsFileText(Form1->Top(), Form1->Left(),
                                                                 Form1->ui->TrackBar1->Position()));
    } catch (const FileStoreError& error) {
        throw SettingsFileError(error, true);
    }
}
