#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // Appends the next piece of the data to buffer; false once the data has ended. It may
    // throw, and the line being read then fails with it.
    using Source = std::function<bool(std::string& buffer)>;

    // All the data at once.
    explicit SettingsLineReader(std::string_view data);
    // Data asked for piece by piece, only as far as the lines read so far reach.
    explicit SettingsLineReader(Source source);

    std::string NextLine();

private:
    Source source_;
    std::string pending_; // data asked for and not yet read as lines, which begin at start_
    std::size_t start_ = 0;
    bool ended_ = false;
};

// The bytes of the file for the given values.
std::string SettingsFileText(std::int32_t top, std::int32_t left, std::int32_t position);
