#pragma once

#include <memory>

#include <QStringView>

// The Unicode line-breaking rules as the toolkit's boundary finder applies them, for the
// characters of the code page: whether a line may break before position at of text, text
// being read as a whole of its own (its start a line's start, its end a line's end).
// Unknown where the text holds any other character, which the finder must answer.
enum class LineBreak { No, Yes, Unknown };

LineBreak CodePageLineBreak(QStringView text, qsizetype at);

// The same answers for many places of one text, CodePageLineBreak(text.mid(from, to - from),
// at - from), the rules' state carried from one place to the next where places rise with
// the same from: a place costs a character's rules, not the whole window's.
class CodePageBreaks {
public:
    CodePageBreaks();
    ~CodePageBreaks();
    LineBreak At(QStringView text, qsizetype from, qsizetype at, qsizetype to);

private:
    struct State;
    std::unique_ptr<State> state_;
    // The state is that after [from_, next_).
    qsizetype from_ = -1;
    qsizetype next_ = -1;
    // The characters from next_ to known_ are the code page's.
    qsizetype known_ = -1;
    // The place asked last and its answer.
    qsizetype asked_ = -1;
    qsizetype askedTo_ = -1;
    LineBreak answer_ = LineBreak::No;
};
