#pragma once

// What the parts of the one-line view share: how its text is shown and cut into windows,
// and the platform's keyboard and clipboard traits it follows. Private to the view.

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QString>

namespace LineViewParts {

// The toolkit's own field keeps these between its frame's contents and the text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// Input methods get this much text on either side of the caret: the whole text of a long
// field, handed over on every keystroke, would cost what it is long.
constexpr qsizetype kSurrounding = 1024;

// Up to this far into a text, the window is shaped from its very start: what is shown then
// stands at exactly the subpixel places the toolkit's field gives it.
constexpr qsizetype kShapedFromStart = 2048;

// A window is first shaped this long, and grows by at least this much at a time.
constexpr qsizetype kChunk = 128;

// Control characters and line breaks show as spaces, as in the toolkit's field, so that no
// font's box for a missing glyph appears.
inline QString Displayed(QStringView text)
{
    QString shown = text.toString();
    for (QChar& c : shown) {
        const char16_t unit = c.unicode();
        if ((unit < 0x20 && unit != u'\t') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
            || c == QChar::ObjectReplacementCharacter)
            c = QChar(u' ');
    }
    return shown;
}

// A cut between these would split what the shaper has to see whole.
inline bool Continues(QChar c)
{
    return c.isLowSurrogate() || c.isMark() || c.unicode() == 0x200D;
}

// Left and Right leave a selection at its edge in the toolkit's field, except under the
// Windows keyboard scheme, where the caret steps on from where it stands. The scheme has no
// public accessor, but its key bindings show it: it alone binds no key to deleting to the
// end of the line (Ctrl+K elsewhere). The view's tests compare both schemes with the line
// edit, offscreen (Windows) and on an X desktop, and fail should Qt's table change.
inline bool ArrowsLeaveSelectionAtEdge()
{
    return !QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty();
}

inline bool SelectionSupported()
{
    return QGuiApplication::clipboard()->supportsSelection();
}

} // namespace LineViewParts
