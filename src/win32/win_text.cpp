#include "win32/win_text.h"

#include "rules/codepage.h"

std::wstring Wide(std::string_view bytes)
{
    const std::u16string units = CodePageToUtf16(bytes);
    return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view text)
{
    return Utf16ToCodePage(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
