/*
 * Builds error texts by two routes: the exception joins a stage phrase to the system's description
 * of the error, while numbered table rows map straight to fixed sentences.
 */
#include "rules/file_store.h"

#include <memory>
#include <string>
#include <string_view>

// The texts of file failures that both platforms show alike.

namespace {

const char* StageText(FileStoreError::Stage stage)
{
    switch (stage) {
    case FileStoreError::Stage::Create:
        return "cannot create the file";
    case FileStoreError::Stage::Write:
        return "cannot write the file";
    case FileStoreError::Stage::Read:
        return "cannot read the file";
    }
    return "file error";
}

} // namespace

// The text is composed once here and held by shared pointer, so copying the exception allocates
// nothing and what() can stay noexcept.
FileStoreError::FileStoreError(Stage stage, int error)
    : stage_(stage), error_(error),
      text_(std::make_shared<const std::string>(std::string(StageText(stage)) + ": "
                                                + OsErrorDescription(error)))
{
}

const char* FileStoreError::what() const noexcept
{
    return text_->c_str();
}

std::string FileErrorMessage(int ioError)
{
    switch (ioError) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        // A number without a row stays visible: 28 gives "I/O error 28".
        return "I/O error " + std::to_string(ioError);
    }
}

std::string CleanErrorDescription(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0) {
        const auto c = static_cast<unsigned char>(text[end - 1]);
        // Unsigned, so that bytes from 0x80 up, such as accented letters, end the trimming instead
        // of comparing as negative. "Denied.\r\n" loses three characters; a text of only dots and
        // blanks becomes empty.
        if (c > ' ' && c != '.' && c != 0x7F)
            break;
        --end;
    }
    return std::string(text.substr(0, end));
}
