#pragma once

#include "rules/text_span.h"
#include "widgets/text_model.h"

#include <cstddef>
#include <vector>

#include <QStringView>

// Where the line breaks of a memo's text lie ("\n" in the view's text, CR LF in Text()),
// kept in step with its edits, so that a place in the joined lines (the text without its
// breaks) or in Text() is found without a walk over the text before it.
class MemoBreaks {
public:
    void Reset(QStringView text);
    // Follows one change, text being the text after it; gives the change as the joined
    // lines saw it.
    TextSpan Follow(QStringView text, const TextChange& change);

    std::size_t Count() const { return breaks_.size(); }
    // The view's position of a joined position: after any break that stands just before it.
    qsizetype ViewOfJoined(std::size_t joined) const;
    // The view's position of a position of Text(); one between a CR and its LF counts as
    // before them.
    qsizetype ViewOfText(std::size_t position) const;
    // Breaks in the view's [from, to).
    std::size_t CountIn(qsizetype from, qsizetype to) const;

private:
    std::vector<qsizetype> breaks_;
};
