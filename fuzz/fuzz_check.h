#pragma once

#include <cstddef>
#include <string_view>

// What every fuzz target does on a wrong result: print the input and both sides, so that
// a saved crash file explains itself when it is run again, then abort, which libFuzzer
// reports as a crash and keeps.

// Prints label and the bytes with everything outside printable ASCII as \xNN, so that NULs,
// CRs and high bytes show.
void PrintBytes(const char* label, std::string_view bytes);

[[noreturn]] void Mismatch(const char* what);

// The fuzzer's input as text.
inline std::string_view InputText(const unsigned char* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}
