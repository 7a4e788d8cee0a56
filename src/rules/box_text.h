#pragma once

#include <string>
#include <string_view>

// What a message box shows of a text. A text that quotes a whole settings line or file
// name can run to megabytes or to hundreds of lines, and a box lays itself out and grows
// for all of it. One longer than a screenful keeps its beginning and its end, which hold
// the start of the quoted value and the message's own words, around an ellipsis (the code
// page's 0x85) where the rest was. A box wraps its text at spaces only, and a longer word
// runs out of sight: what is shown breaks its line after every 64 characters of a word.
std::string BoxText(std::string_view text);
