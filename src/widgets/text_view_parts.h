#pragma once

// What the parts of the multi-line view share. Private to the view.

#include "widgets/text_input.h"

#include <QString>

namespace TextViewParts {

// How much text around the caret an input method is shown, each side.
constexpr qsizetype InputWindowReach = 1024;
// How far a double click looks for the word around the place, each side.
constexpr qsizetype WordReach = 4096;
// The tab stops of the toolkit's plain text editor.
constexpr qreal TabStopDistance = 80;

inline QString PlainLineBreaks(QString text) { return TextInput::Received(std::move(text), TextInput::Kind::Multi); }

inline bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c.isSpace(); }

} // namespace TextViewParts
