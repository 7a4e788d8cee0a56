// The settings file's line reader against the rules read plainly: the lines are the
// pieces between LFs; a line's text is its piece with every CR taken out (the one before
// the LF belongs to the line end, any other is dropped) and cut at its first Ctrl-Z;
// after the last line come empty lines for ever. And the written form reads back.

#include "rules/settings_format.h"
#include "convert/number_text.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> ReferenceLines(std::string_view data)
{
    std::vector<std::string> lines;
    while (!data.empty()) {
        const std::size_t lf = data.find('\n');
        const std::string_view piece = data.substr(0, lf);
        std::string line;
        for (const char ch : piece) {
            if (ch != '\r')
                line += ch;
        }
        lines.push_back(line.substr(0, line.find('\x1a')));
        data.remove_prefix(lf == std::string_view::npos ? data.size() : lf + 1);
    }
    return lines;
}

// The data handed over whole, or in pieces of 1 to 8 bytes whose sizes the data itself
// chooses, so that line ends fall on every side of a piece's edge.
void CheckReader(std::string_view data, bool inPieces)
{
    const std::vector<std::string> expected = ReferenceLines(data);
    std::size_t given = 0;
    SettingsLineReader reader = inPieces ? SettingsLineReader([&](std::string& buffer) {
        if (given == data.size())
            return false;
        const std::size_t size = std::min<std::size_t>(1 + static_cast<unsigned char>(data[given]) % 8,
                                                       data.size() - given);
        buffer.append(data.substr(given, size));
        given += size;
        return true;
    })
                                         : SettingsLineReader(data);
    for (std::size_t i = 0; i < expected.size() + 3; ++i) {
        const std::string line = reader.NextLine();
        const std::string want = i < expected.size() ? expected[i] : std::string();
        if (line != want) {
            PrintBytes("data", data);
            std::fprintf(stderr, "  line %zu%s\n", i + 1, inPieces ? ", data in pieces" : "");
            PrintBytes("read", line);
            PrintBytes("expected", want);
            Mismatch("SettingsLineReader");
        }
    }
}

void CheckWrittenForm(std::int32_t top, std::int32_t left, std::int32_t position)
{
    const std::string text = SettingsFileText(top, left, position);
    const std::string expected = "[SETTINGS]\r\n" + IntToDecText(top) + "\r\n" + IntToDecText(left)
                                 + "\r\n" + IntToDecText(position) + "\r\n";
    if (text != expected) {
        PrintBytes("written", text);
        PrintBytes("expected", expected);
        Mismatch("SettingsFileText");
    }
    SettingsLineReader reader(text);
    reader.NextLine();
    for (const std::int32_t value : {top, left, position}) {
        if (TextToInt32(reader.NextLine()) != value) {
            PrintBytes("written", text);
            Mismatch("the written form does not read back");
        }
    }
    if (!reader.NextLine().empty())
        Mismatch("a line after the fourth");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    CheckReader(InputText(data, size), false);
    CheckReader(InputText(data, size), true);
    if (size >= 12) {
        std::int32_t values[3];
        std::memcpy(values, data, sizeof values);
        CheckWrittenForm(values[0], values[1], values[2]);
    }
    return 0;
}
