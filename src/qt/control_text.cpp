#include "qt/control_text.h"

#include "rules/codepage.h"
#include "qt/dialogs.h"

#include <algorithm>
#include <array>

QString ToQString(std::string_view bytes)
{
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    ToQStringInto(bytes, text.data());
    return text;
}

void ToQStringInto(std::string_view bytes, QChar* into)
{
    // A dump rebuilt per keystroke is megabytes: one lookup a byte, not a call.
    static const std::array<char16_t, 256> kUnits = [] {
        std::array<char16_t, 256> units {};
        for (std::size_t byte = 0; byte < units.size(); ++byte)
            units[byte] = static_cast<char16_t>(CodePageToUnicode(static_cast<unsigned char>(byte)));
        return units;
    }();
    char16_t* out = reinterpret_cast<char16_t*>(into);
    for (const char byte : bytes)
        *out++ = kUnits[static_cast<unsigned char>(byte)];
}

std::string FromQString(const QString& text)
{
    return Utf16ToCodePage(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

QString Composed(const QString& text)
{
    // Composition changes only a combining mark's sequence or a character that decomposes,
    // all at or past U+0300: most pasted text is handed back without the normalizer's pass.
    const bool composable = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= 0x0300 && (c.isMark() || c.decompositionTag() == QChar::Canonical);
    });
    return composable ? text.normalized(QString::NormalizationForm_C) : text;
}

void RunHandler(const Handler& handler)
{
    if (handler)
        RunGuarded(handler);
}
