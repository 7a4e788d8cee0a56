/*
 * Converts control text between code page bytes and UTF-16, and runs event handlers through
 * RunGuarded.
 */
#include "app/control_text.h"

#include "rules/codepage.h"
#include "app/dialogs.h"

QString ToQString(std::string_view bytes)
{
    // Each byte becomes one UTF-16 unit, so offsets agree on both sides; the loop must fill every
    // unit left uninitialized here.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(static_cast<char16_t>(CodePageToUnicode(static_cast<unsigned char>(byte))));
    return text;
}

std::string FromQString(const QString& text)
{
    return Utf16ToCodePage(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

void RunHandler(const Handler& handler)
{
    // An unset handler is skipped.
    if (handler)
        RunGuarded(handler);
}
