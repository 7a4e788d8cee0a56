#include "rules/settings_format.h"

#include <charconv>
#include <initializer_list>
#include <utility>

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

SettingsLineReader::SettingsLineReader(std::string_view data) : pending_(data), ended_(true) {}

SettingsLineReader::SettingsLineReader(Source source) : source_(std::move(source)) {}

// A long line costs one copy of itself at most, whatever came before it: its text is
// made where its bytes lie, and only the part after it moves.
std::string SettingsLineReader::NextLine()
{
    std::size_t lf = pending_.find(kLf, start_);
    while (lf == std::string::npos && !ended_) {
        pending_.erase(0, start_); // the lines already read go before the buffer grows
        start_ = 0;
        const std::size_t scanned = pending_.size();
        ended_ = !source_(pending_);
        lf = pending_.find(kLf, scanned);
    }
    const std::size_t end = lf == std::string::npos ? pending_.size() : lf;
    const std::size_t next = lf == std::string::npos ? pending_.size() : lf + 1;
    std::string line;
    if (start_ == 0 && pending_.size() - next < end) {
        std::string rest = pending_.substr(next);
        line = std::move(pending_);
        line.resize(end);
        pending_ = std::move(rest);
    } else {
        line.assign(pending_, start_, end - start_);
        start_ = next;
    }

    std::size_t kept = 0;
    for (const char c : line) {
        if (c == kCtrlZ)
            break; // the rest of the line is skipped, not read
        if (c != kCr) // a CR right before the LF is the line end, any other is dropped
            line[kept++] = c;
    }
    line.resize(kept);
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
