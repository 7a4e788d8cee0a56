#pragma once

// The control operations the handlers are written against, and all they may do with a
// control. Each platform's control layer implements them on its own controls and keeps
// their rules there: a text write that changes the text runs the control's change handling
// at once, nested, inside an error boundary of its own; "focused" means the control that
// takes the keyboard; a memo's lines are the rows it shows. Texts are bytes of the
// program's code page.
//
// The handlers never own a control, so the interfaces cannot destroy one.

#include "rules/text_span.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A one-line field.
class EditControl {
public:
    // Never holds a NUL.
    virtual const std::string& Text() const = 0;
    // Equal text: nothing happens. Otherwise the field takes the value up to its first NUL
    // and its change handling runs once before the write returns.
    virtual void SetText(std::string_view value) = 0;
    // Whether the field takes the keyboard: on screen, the window's active control, no
    // modal box of the program open.
    virtual bool Focused() const = 0;
    // Makes the field the window's active control; its whole text is then selected.
    virtual void SetFocus() = 0;

    // Counts the changes of Text(): a handler that keeps what it made of the text asks what
    // changed since the revision it last saw. A field that keeps no history answers
    // nothing, and the handler works from the whole text as it always may.
    virtual std::uint64_t Revision() const { return 0; }
    // How Text() changed since revision since, as one replaced range; nothing when unknown.
    virtual std::optional<TextSpan> ChangeSince(std::uint64_t since) const
    {
        (void)since;
        return std::nullopt;
    }

protected:
    ~EditControl() = default;
};

// A multi-line field; its line breaks are CR LF.
class MemoControl {
public:
    virtual std::string Text() const = 0;
    // The text with its line breaks removed.
    virtual std::string JoinedLines() const = 0;
    // Rows, less one when the last row is empty: an empty memo has 0 lines.
    virtual int LineCount() = 0;
    // The empty text for a row that does not exist.
    virtual std::string Line(int index) = 0;
    // Replaces row index (of an empty memo: the memo's text becomes exactly value).
    virtual void SetLine(int index, std::string_view value) = 0;
    // value and CR LF at the end if the text is empty or ends with a line break, otherwise
    // CR LF and value.
    virtual void Add(std::string_view value) = 0;
    // Empties the memo without running the change handling.
    virtual void Clear() = 0;

    // As for a field: the changes counted, and how the joined lines changed since a
    // revision, as one replaced range of them; nothing when the memo keeps no history.
    virtual std::uint64_t Revision() const { return 0; }
    virtual std::optional<TextSpan> JoinedChangeSince(std::uint64_t since) const
    {
        (void)since;
        return std::nullopt;
    }
    virtual std::size_t JoinedSize() const { return JoinedLines().size(); }
    // count bytes of the joined lines from position from on (fewer at their end).
    virtual std::string JoinedLines(std::size_t from, std::size_t count) const
    {
        const std::string joined = JoinedLines();
        return joined.substr(std::min(from, joined.size()), count);
    }
    // Replaces removed bytes of Text() at position with value, as a line write of the whole
    // new text: the change handling runs once.
    virtual void ReplaceText(std::size_t position, std::size_t removed, std::string_view value)
    {
        std::string text = Text();
        text.replace(std::min(position, text.size()), removed, value);
        Clear();
        SetLine(0, text);
    }

protected:
    ~MemoControl() = default;
};

class CheckBoxControl {
public:
    virtual bool Checked() const = 0;

protected:
    ~CheckBoxControl() = default;
};

// The slider. A write is clamped to its range and runs the change handling only when the
// position really changes.
class TrackBarControl {
public:
    virtual int Position() const = 0;
    virtual void SetPosition(int position) = 0;

protected:
    ~TrackBarControl() = default;
};

// A label: plain text, and no event on a write.
class LabelControl {
public:
    virtual std::string Caption() const = 0;
    virtual void SetCaption(std::string_view caption) = 0;

protected:
    ~LabelControl() = default;
};
