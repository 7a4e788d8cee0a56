#pragma once

// What the pure rules' tests share. They run on Linux and, cross-built, under Wine, so
// they use nothing but the standard library, the core and doctest.
//
// A table of cases is an array of rows, each with a telling name; a check inside the loop
// over it runs under INFO("row: ", row.name), so that a failure names its row and the
// other rows still run.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include <doctest.h>

// Keeps embedded NULs, which the const char* constructor would cut off.
template <std::size_t N>
std::string Bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

// text n times over.
inline std::string Repeated(const std::string& text, std::size_t n)
{
    std::string all;
    all.reserve(text.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        all += text;
    return all;
}

// bytes as C writes them, for a failure's context: printable ASCII as it is, the rest as
// \xHH.
inline std::string Escaped(std::string_view bytes)
{
    std::string shown;
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code < 0x7F && code != '\\') {
            shown += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(code));
            shown += hex;
        }
    }
    return shown;
}
