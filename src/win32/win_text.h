#pragma once

// The controls' texts are bytes of the program's code page; the system's controls hold
// UTF-16. This is the one place where the two meet, so that the program behaves alike
// whatever the system's own ANSI code page is.

#include <string>
#include <string_view>

std::wstring Wide(std::string_view bytes);
// A character the code page has no byte for becomes "?".
std::string Narrow(std::wstring_view text);
