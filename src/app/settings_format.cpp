#include "app/settings_format.h"

#include <charconv>
#include <initializer_list>

namespace {

constexpr char kLf = '\n';
constexpr char kCr = '\r';
constexpr char kCtrlZ = 26;

void AppendDecimal(std::string& out, std::int32_t value)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

} // namespace

std::string SettingsLineReader::NextLine()
{
    std::string line;
    bool ended = false; // by Ctrl-Z: the rest of the line is skipped, not read
    while (pos_ < data_.size()) {
        const char c = data_[pos_++];
        if (c == kLf)
            break;
        if (ended || c == kCr)
            continue; // a CR right before the LF is the line end, any other is dropped
        if (c == kCtrlZ)
            ended = true;
        else
            line += c;
    }
    return line;
}

std::string SettingsFileText(std::int32_t top, std::int32_t left, std::int32_t position)
{
    std::string text = "[SETTINGS]\r\n";
    for (const std::int32_t value : {top, left, position}) {
        AppendDecimal(text, value);
        text += "\r\n";
    }
    return text;
}
