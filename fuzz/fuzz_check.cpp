/*
 * Writes a failing input to stderr in escaped form and ends the process through abort.
 */
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

void PrintBytes(const char* label, std::string_view bytes)
{
    std::fprintf(stderr, "  %s (%zu bytes): \"", label, bytes.size());
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        // Quotes and backslashes are escaped too, so a printed backslash always starts an escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\')
            std::fputc(byte, stderr);
        else
            std::fprintf(stderr, "\\x%02X", byte);
    }
    std::fputs("\"\n", stderr);
}

void Mismatch(const char* what)
{
    std::fprintf(stderr, "MISMATCH: %s\n", what);
    std::abort();
}
