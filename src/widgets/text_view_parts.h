#pragma once

// What the parts of the multi-line view share. Private to the view.

#include <QString>

namespace TextViewParts {

// How much text around the caret an input method is shown, each side.
constexpr qsizetype InputWindowReach = 1024;
// How far a double click looks for the word around the place, each side.
constexpr qsizetype WordReach = 4096;
// How far an accessible looks for the word or sentence around an offset, each side.
constexpr qsizetype AccessibleReach = 512;
// The tab stops of the toolkit's plain text editor.
constexpr qreal TabStopDistance = 80;

inline QString PlainLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

inline bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c.isSpace(); }

} // namespace TextViewParts
