#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QString>

// The controls' texts are bytes of the program's code page; this is the one place where they
// meet the toolkit's QString. Every event a control raises runs inside the error boundary,
// and so does every change handling that a program write raises, so an error there is shown
// at the write and the writer goes on.

QString ToQString(std::string_view bytes);
// The same into out, which has room for bytes.size() characters.
void ToQStringInto(std::string_view bytes, QChar* out);
std::string FromQString(const QString& text);
// The text with its combining sequences composed (Unicode form C) where the composed
// character exists: a letter and its accent typed or pasted apart are the one character the
// code page holds. Text with no combining mark and nothing that decomposes comes back as it was.
QString Composed(const QString& text);

using Handler = std::function<void()>;

// Runs a control's handler, if it has one, inside the error boundary.
void RunHandler(const Handler& handler);
