#pragma once

#include <string>

// The saved file's path from the item dialog's result and the text of its file name box at
// the accepting. The name as typed decides the extension: one typed is kept, none gets
// ".txt". The item dialog itself takes the extension from the chosen file type: none for
// "*.*", and under Wine ".txt" even after a typed ".log".
std::wstring WithTypedExtension(const std::wstring& result, const std::wstring& typed);
