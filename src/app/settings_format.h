#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The settings file: four lines "[SETTINGS]", top, left, slider position, each ended by
// CR LF. The meaning of a line is its position.

// Reads the file's lines by its rules: LF ends a line and a CR directly before it belongs
// to the line end; any other CR is dropped; the end of the data ends the last line; a line
// beyond the end is the empty text; nothing is trimmed. A Ctrl-Z (code 26) ends the text of
// its line: the rest of that line is skipped and the next line is read as usual.
class SettingsLineReader {
public:
    explicit SettingsLineReader(std::string_view data) : data_(data) {}
    std::string NextLine();

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// The bytes of the file for the given values.
std::string SettingsFileText(std::int32_t top, std::int32_t left, std::int32_t position);
