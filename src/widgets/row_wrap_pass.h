#pragma once

// The walk that finds where a memo's rows end: the toolkit's break rules and its measure of
// a row, glyph by glyph. Private to the rows; kept in one translation unit with them so the
// walk's many small steps stay inlined.

#include "widgets/line_breaks.h"
#include "widgets/row_wrap.h"
#include "widgets/text_measure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QTextBoundaryFinder>

namespace RowWrapParts {

// How far a break decision looks: back over the characters before a place (combining
// sequences, numbers, quotes), ahead over the character after it (a surrogate pair and
// what follows). Wrapping after an edit goes on at least this far past it.
inline constexpr qsizetype kLookBehind = 32;
inline constexpr qsizetype kLookAhead = 4;

inline bool IsAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

inline bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// White space that is a break opportunity; a no-break space is not. Asked of nearly every
// character, so ASCII is answered without the character tables.
inline bool IsOtherBreakingSpace(QChar c) { return c.isSpace() && c.decompositionTag() != QChar::NoBreak; }

Q_ALWAYS_INLINE bool IsBreakingSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80) [[likely]]
        return u == u' ' || (u >= u'\t' && u <= u'\r');
    // Of the rest of Latin-1 only the next line is: the no-break space is not.
    if (u < 0x100)
        return u == 0x85;
    return IsOtherBreakingSpace(c);
}

} // namespace RowWrapParts

// One run of the wrap over a text from a row start on, telling each row start after the
// first to sink, which may stop the run.
class RowWrap::Pass {
public:
    Pass(QStringView text, const TextMeasure& measure, qreal available)
        : text_(text), measure_(measure), font_(dynamic_cast<const FontMeasure*>(&measure)), available_(available)
    {
    }

    // Wraps from the row start from to the end of the text, or until sink returns false.
    template <typename Sink>
    void Run(qsizetype from, Sink&& sink)
    {
        for (qsizetype start = from;;) {
            const qsizetype end = Paragraph(start, sink);
            if (end < 0 || end == text_.size())
                return;
            start = end + 1;
            if (!sink(start, true))
                return;
        }
    }

private:
    // Whether position i ends its paragraph. Paragraph ends are found as the wrap reaches
    // them, never searched for ahead: the rest of a long paragraph is not read when the
    // rows meet the old ones early.
    bool AtEnd(qsizetype i) const { return i >= text_.size() || text_[i] == u'\n'; }

    // The character that character i is kerned with: the toolkit's shaping passes over soft
    // hyphens, so that "W\u00AD-" kerns as "W-".
    char16_t Next(qsizetype i) const
    {
        qsizetype next = i + 1;
        while (next < text_.size() && text_[next] == QChar::SoftHyphen) [[unlikely]]
            ++next;
        return next < text_.size() ? text_[next].unicode() : u'\n';
    }

    // The character before i that shaping sees, passing over soft hyphens as Next does;
    // -1 at the paragraph's start.
    qsizetype Before(qsizetype i) const
    {
        qsizetype before = i - 1;
        while (before >= 0 && text_[before] == QChar::SoftHyphen) [[unlikely]]
            --before;
        return before < 0 || text_[before] == u'\n' ? -1 : before;
    }
    qsizetype After(qsizetype i) const
    {
        qsizetype after = i + 1;
        while (after < text_.size() && text_[after] == QChar::SoftHyphen) [[unlikely]]
            ++after;
        return after;
    }

    // Whether character i joins the one before it, soft hyphens passed over: "f\u00ADl" is
    // shaped as the "fl" glyph. A soft hyphen joins nothing. Known of the character
    // measured last, which is mostly the one before.
    bool PairJoins(qsizetype i) const
    {
        if (i <= 0 || i >= text_.size())
            return false;
        if (i == measured_)
            return joinsBefore_;
        if (i == measured_ + 1)
            return joinsAfter_;
        if (text_[i - 1] == QChar::SoftHyphen || text_[i] == QChar::SoftHyphen) [[unlikely]]
            return JoinsOverSoftHyphens(i);
        // Known of the word measured last, which a row broken inside it goes through again
        // character by character (a soft hyphen's pairs are never kept there).
        if (std::size_t(i - word_) < pairs_.size())
            return pairs_[std::size_t(i - word_)];
        const char16_t a = text_[i - 1].unicode();
        const char16_t b = text_[i].unicode();
        return font_ ? font_->Joins(a, b) : measure_.Joins(a, b);
    }
    Q_NEVER_INLINE bool JoinsOverSoftHyphens(qsizetype i) const
    {
        if (text_[i] == QChar::SoftHyphen)
            return false;
        const qsizetype before = Before(i);
        return before >= 0 && measure_.Joins(text_[before].unicode(), text_[i].unicode());
    }
    // Whether character i joins the one before in its row, or the one after.
    Q_ALWAYS_INLINE bool JoinsBefore(qsizetype i) const
    {
        if (i <= row_ || !PairJoins(i))
            return false;
        return text_[i - 1] != QChar::SoftHyphen || Before(i) >= row_;
    }
    bool JoinsAfter(qsizetype i) const { return PairJoins(After(i)); }

    // The glyph character i is part of, [first, second), as its row is shaped: from the row's
    // start, or from where the characters before i stop joining, each glyph as long as the
    // font allows. A row never starts inside a ligature, so that its glyphs are those of
    // the paragraph shaped whole; and what is known of a row depends on nothing before it.
    // The glyph found last is where the next search in its row stops looking back, so that
    // a long run of joining characters is gone through once.
    std::pair<qsizetype, qsizetype> Glyph(qsizetype i) const
    {
        qsizetype from = i;
        while (from > row_ && !(knownRow_ == row_ && from == knownGlyph_)) {
            const qsizetype before = text_[from - 1] == QChar::SoftHyphen ? Before(from) : from - 1;
            if (before < row_ || !measure_.Joins(text_[before].unicode(), text_[from].unicode()))
                break;
            from = before;
        }
        for (;;) {
            // The glyph's characters, soft hyphens left out as the shaping leaves them.
            char16_t characters[3];
            qsizetype ends[3];
            qsizetype count = 0;
            for (qsizetype at = from; count < 3 && !AtEnd(at); at = After(at)) {
                characters[count] = text_[at].unicode();
                ends[count++] = at + 1;
            }
            const qsizetype length = count > 1 ? measure_.GlyphLength(QStringView(characters, count)) : 1;
            const qsizetype end = count > 0 ? ends[length - 1] : from + 1;
            if (end > i) {
                knownRow_ = row_;
                knownGlyph_ = from;
                return {from, end};
            }
            from = After(end - 1);
        }
    }

    // The advance of character i, as shaped beside the next one of its paragraph; all of a
    // ligature's advance is its first character's. The character before a ligature is
    // kerned with the ligature's glyph, not with its first letter: the difference is the
    // ligature's too, where the two share a row, so that no other character pays for
    // looking ahead.
    qreal Width(qsizetype i) const
    {
        const bool pair = PairJoins(i);
        bool after = false;
        const char16_t c = text_[i].unicode();
        const char16_t next = Next(i);
        const qreal advance = font_ ? font_->JoiningAdvance(c, next, after) : measure_.JoiningAdvance(c, next, after);
        // What is known of the pairs around a soft hyphen is not that of its neighbours.
        if (c == QChar::SoftHyphen) [[unlikely]] {
            measured_ = -2;
            return advance;
        }
        measured_ = i;
        joinsBefore_ = pair;
        joinsAfter_ = after && (i + 1 >= text_.size() || text_[i + 1] != QChar::SoftHyphen);
        if (!pair && !after) [[likely]]
            return advance;
        return JoinedWidth(i, pair, after, advance);
    }
    // Width of a character that joins a neighbour, advance being its own.
    Q_NEVER_INLINE qreal JoinedWidth(qsizetype i, bool pair, bool after, qreal advance) const
    {
        const bool inRow = pair && i > row_ && (text_[i - 1] != QChar::SoftHyphen || Before(i) >= row_);
        if (!inRow && !after)
            return advance;
        const auto [first, end] = Glyph(i);
        if (first != i)
            return 0;
        if (end == first + 1)
            return advance;
        const QStringView glyph = text_.mid(first, end - first);
        const qsizetype before = Before(i);
        return measure_.GlyphAdvance(glyph, Next(end - 1)) + (before >= row_ ? KerningBefore(before, glyph) : 0);
    }
    // How much more character i takes before the ligature glyph that follows it than its
    // advance tells.
    qreal KerningBefore(qsizetype i, QStringView glyph) const
    {
        if (InsideGlyph(i))
            return 0;
        const char16_t c = text_[i].unicode();
        return measure_.AdvanceBefore(c, glyph) - measure_.Advance(c, glyph.front().unicode());
    }
    // The same, where a ligature follows character i, else 0: a row broken anywhere that
    // ends at i takes it.
    Q_ALWAYS_INLINE qreal KerningBeforeNext(qsizetype i) const
    {
        // Line breaks and soft hyphens join nothing: neither passes the test.
        if (i + 2 >= text_.size())
            return 0;
        const char16_t a = text_[i + 1].unicode();
        const char16_t b = text_[i + 2].unicode();
        if (a != QChar::SoftHyphen && b != QChar::SoftHyphen && !(font_ ? font_->Joins(a, b) : measure_.Joins(a, b))) [[likely]]
            return 0;
        return LigatureKerningBeforeNext(i);
    }
    Q_NEVER_INLINE qreal LigatureKerningBeforeNext(qsizetype i) const
    {
        const qsizetype next = After(i);
        if (AtEnd(next) || AtEnd(After(next)) || !PairJoins(After(next)))
            return 0;
        const auto [first, end] = Glyph(next);
        return first == next && end > first + 1 ? KerningBefore(i, text_.mid(first, end - first)) : 0;
    }

    // How far the glyph of character i reaches past its advance. A soft hyphen that ends a
    // row is drawn as a hyphen: a row may end after one only where the hyphen fits too.
    // The toolkit's layout counts the hyphen only where its run of text ends there: at the
    // paragraph's end, before a tab (a run of its own), or at a place to break, which is
    // never before other white space.
    qreal Reach(qsizetype i) const
    {
        if (text_[i] == QChar::SoftHyphen) [[unlikely]] {
            if (!AtEnd(i + 1) && text_[i + 1] != u'\t' && (RowWrapParts::IsBreakingSpace(text_[i + 1]) || !BreakBefore(i + 1)))
                return 0;
            return measure_.Advance(u'-', u'\n') + measure_.Overhang(u'-');
        }
        return GlyphReach(i);
    }
    qreal GlyphReach(qsizetype i) const
    {
        if (!JoinsBefore(i) && !JoinsAfter(i))
            return font_ ? font_->Overhang(text_[i].unicode()) : measure_.Overhang(text_[i].unicode());
        const auto [first, end] = Glyph(i);
        if (end == first + 1)
            return measure_.Overhang(text_[i].unicode());
        return measure_.GlyphOverhang(text_.mid(first, end - first));
    }

    // How far the row that ends before the word at i, which does not fit, reaches past its
    // advance, as the toolkit's layout counts it to tell whether the row must be broken
    // anywhere instead: the reach of the glyph before the word, which for white space is
    // none. Where that glyph is missing, the layout takes the reach it found last instead,
    // that of the word's own last glyph.
    qreal ReachBefore(qsizetype i, bool afterSpace, qreal lastOverhang) const
    {
        const char16_t before = text_[i - 1].unicode();
        if (before != u'\t' && !(font_ ? font_->Missing(before) : measure_.Missing(before))) [[likely]]
            return afterSpace ? 0 : lastOverhang;
        return ReachOfWord(i);
    }
    // After a tab, a run of its own, the layout looks up "the glyph before the word" with
    // the tab's place in the cluster table, which shaping never filled for the tab: it holds
    // the cluster of the character before the tabs, an index into their run used in the
    // word's. Where that index is 0 (the tabs start their paragraph, or follow their run's
    // first glyph) the glyph is the word's first, and the row takes its reach; a soft hyphen
    // there is shaped as an empty glyph and reaches nothing. Anywhere else the index picks
    // some glyph of the word's run, or none past its end, which is no measure of this row:
    // the row ends with white space there and reaches nothing.
    Q_NEVER_INLINE qreal ReachOfWord(qsizetype i) const
    {
        if (text_[i - 1] == u'\t') {
            if (!TabsFollowFirstGlyph(i - 1))
                return 0;
            if (!measure_.Missing(text_[i].unicode()))
                return text_[i] == QChar::SoftHyphen ? 0 : GlyphReach(i);
        }
        qsizetype end = i + 1;
        while (!AtEnd(end) && !BreakBefore(end))
            ++end;
        if (text_[end - 1] == QChar::SoftHyphen)
            return measure_.Overhang(u'-');
        return GlyphReach(end - 1);
    }
    // Whether the tabs that end at tab start their paragraph or follow the first glyph of
    // the run before them, looking back no farther than a break decision does.
    bool TabsFollowFirstGlyph(qsizetype tab) const
    {
        const qsizetype limit = std::max<qsizetype>(0, tab - RowWrapParts::kLookBehind);
        qsizetype last = tab;
        while (last >= limit && text_[last] == u'\t')
            --last;
        if (last < 0 || text_[last] == u'\n')
            return true;
        if (last < limit)
            return false;
        // The run's first glyph is at most three characters long.
        qsizetype first = last;
        while (first > 0 && last - first < 3 && text_[first - 1] != u'\t' && text_[first - 1] != u'\n')
            --first;
        if (first == last)
            return true;
        if (first > 0 && text_[first - 1] != u'\t' && text_[first - 1] != u'\n')
            return false;
        return measure_.GlyphLength(text_.mid(first, last - first + 1)) > last - first;
    }

    // Whether character i is inside a ligature, not its first.
    Q_ALWAYS_INLINE bool InsideGlyph(qsizetype i) const
    {
        if (text_[i] == QChar::SoftHyphen) [[unlikely]]
            return SoftHyphenInsideGlyph(i);
        return JoinsBefore(i) && Glyph(i).first != i;
    }
    Q_NEVER_INLINE bool SoftHyphenInsideGlyph(qsizetype i) const
    {
        const qsizetype after = After(i);
        return !AtEnd(after) && JoinsBefore(after) && Glyph(after).first < i;
    }
    // A tab reaches the next stop as the toolkit's layout computes it, in its 1/64 px units:
    // x / stop is rounded to 1/64 before it is truncated, so a tab that starts less than
    // 1/128 of a stop before a stop goes on to the one after (at 80 px, from 79.375 on).
    qreal TabWidth(qreal x) const
    {
        const qint64 at = qRound64(x * 64);
        const qint64 stop = std::max<qint64>(1, qRound64(measure_.TabStop() * 64));
        const qint64 stops = (at * 64 + stop / 2) / stop;
        return qreal(((stops >> 6) + 1) * stop - at) / 64;
    }

    // Whether a row may end before j, j - 1 being part of a word.
    bool BreakBefore(qsizetype j) const
    {
        const QChar c = text_[j];
        if (RowWrapParts::IsBreakingSpace(c))
            return true;
        if (RowWrapParts::IsAsciiAlnum(c) && RowWrapParts::IsAsciiAlnum(text_[j - 1]))
            return false;
        // A soft hyphen inside a ligature ("f\u00ADl" draws as the "fl" glyph) is no place
        // to break: the toolkit breaks no glyph.
        if (text_[j - 1] == QChar::SoftHyphen && SoftHyphenInsideGlyph(j - 1)) [[unlikely]]
            return false;
        // The line-breaking rules over the place's neighbourhood alone, so that the answer
        // depends on nothing farther away: what an edit can change stays near it. The
        // neighbourhood takes in the white space before a word too, since the toolkit's
        // rules read a number at the very start of a text differently ("1,|234"). It
        // reaches back no farther than a Latin letter: nothing before one (a number, a
        // combining sequence, spaces after an opening bracket) bears on a place after it,
        // and the rules cost what they read, which for text of many symbols was most of
        // its wrap.
        qsizetype from = j - 1;
        const auto stops = [this](qsizetype at) { return at == 0 || text_[at - 1] == u'\n' || RowWrapParts::IsAsciiLetter(text_[at]); };
        if (j == walkedAt_ + 1 && walkedStop_ && j - walkedFrom_ <= RowWrapParts::kLookBehind) {
            // From one place to the next the walk ends where it ended, unless it ends at once.
            if (!stops(from))
                from = walkedFrom_;
        } else {
            while (from > 0 && j - from < RowWrapParts::kLookBehind && text_[from - 1] != u'\n' && !RowWrapParts::IsAsciiLetter(text_[from]))
                --from;
        }
        walkedAt_ = j;
        walkedFrom_ = from;
        walkedStop_ = stops(from);
        qsizetype to = j + 1;
        while (to - j < RowWrapParts::kLookAhead && !AtEnd(to))
            ++to;
        // The code page's characters are answered from tables, many times faster.
        const LineBreak known = breaks_.At(text_, from, j, to);
        if (known != LineBreak::Unknown) [[likely]]
            return known == LineBreak::Yes;
        // Room for the finder's working data, which it would otherwise allocate.
        unsigned char buffer[RowWrapParts::kLookBehind + RowWrapParts::kLookAhead + 8];
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text_.data() + from, to - from, buffer, sizeof buffer);
        finder.setPosition(j - from);
        return finder.isAtBoundary();
    }

    // The end of a row that starts a run of ASCII letters and digits wider than the row, in
    // which no two characters join: the row a word too wide for it makes, broken anywhere,
    // found in one walk over tables instead of two through the general measuring. -1 where
    // the run ends, or a pair joins, before the row's end is certain: the general path
    // decides. The sums are those of the general path, in its order, so the rows are the
    // same to the last bit.
    qsizetype DenseRow(qsizetype i) const
    {
        if (!font_ || !RowWrapParts::IsAsciiAlnum(text_[i]))
            return -1;
        const qreal available = available_;
        const qsizetype size = text_.size();
        qreal word = 0;
        bool overflow = false;
        qreal x = 0;
        qsizetype end = -1;
        for (qsizetype p = i;; ++p) {
            // The advance of p reads p + 1; the kerning before a ligature after p reads p + 2.
            if (p + 2 >= size || !RowWrapParts::IsAsciiAlnum(text_[p + 1]) || !RowWrapParts::IsAsciiAlnum(text_[p + 2]))
                return -1;
            const char16_t c = text_[p].unicode();
            bool joins = false;
            const qreal width = font_->JoiningAdvance(c, text_[p + 1].unicode(), joins);
            if (joins || font_->Joins(text_[p + 1].unicode(), text_[p + 2].unicode()))
                return -1;
            if (!overflow) {
                word += width;
                overflow = word > available;
            }
            if (p == i) {
                x = width;
            } else if (end < 0) {
                if (x + width + font_->Overhang(c) > available)
                    end = p;
                else
                    x += width;
            }
            if (overflow && end >= 0)
                return end;
        }
    }

    // Wraps a paragraph's rows from the row start from; returns the paragraph's end, or -1
    // when sink stopped the run. A row whose only word does not fit is laid out again
    // breaking anywhere, and the next row goes on by words.
    template <typename Sink>
    qsizetype Paragraph(qsizetype from, Sink& sink)
    {
        const qreal available = available_;
        qsizetype rowStart = from;
        qsizetype i = from;
        qreal lineWidth = 0;
        qreal spaceWidth = 0;
        qreal lastOverhang = 0;
        // Whether the row holds anything, white space included: a row that does may end
        // before the next word.
        bool accepted = false;
        // Whether white space waits to be taken into the row by what follows it, and whether
        // the row has met white space since its last word.
        bool spaces = false;
        bool afterSpace = false;
        bool anywhere = false;
        row_ = from;
        const auto reset = [&](qsizetype at) {
            rowStart = i = at;
            row_ = at;
            lineWidth = spaceWidth = lastOverhang = 0;
            accepted = spaces = afterSpace = false;
        };
        // Ends the row before next; false when sink stopped the run. A row wider than the
        // view once reach is added is laid out again breaking anywhere: reach is how far its
        // end reaches past its advance, as the toolkit's layout counts it (none before a tab
        // or after white space that does not fit).
        const auto endRow = [&](qsizetype next, qreal reach) {
            if (!anywhere && lineWidth + reach > available) {
                anywhere = true;
                reset(rowStart);
                return true;
            }
            anywhere = false;
            if (!sink(next, false))
                return false;
            reset(next);
            return true;
        };

        for (;;) {
            if (AtEnd(i)) {
                if (!anywhere && lineWidth + (afterSpace ? 0 : lastOverhang) > available) {
                    anywhere = true;
                    reset(rowStart);
                    continue;
                }
                return i;
            }
            if (text_[i] == u'\t') {
                // A tab is a place to end the row before it, where what waits for it does
                // not fit, and after it, where it does not fit itself. Otherwise it takes
                // the spaces before it into the row, and then itself: its stop depends on
                // where it starts, and from it on the row holds something, so that a word
                // too wide for the rest goes to the next row whole.
                afterSpace = true;
                if (accepted && lineWidth + spaceWidth > available) {
                    if (!endRow(i, 0))
                        return -1;
                    continue;
                }
                lineWidth += spaceWidth;
                spaceWidth = 0;
                accepted = accepted || spaces;
                spaces = false;
                const qreal tab = TabWidth(lineWidth);
                ++i;
                if (accepted && lineWidth + tab > available) {
                    if (AtEnd(i)) {
                        spaceWidth = tab;
                        spaces = true;
                    } else if (!endRow(i, 0)) {
                        return -1;
                    }
                    continue;
                }
                lineWidth += tab;
                accepted = true;
                continue;
            }
            if (RowWrapParts::IsBreakingSpace(text_[i])) {
                afterSpace = true;
                do {
                    spaceWidth += Width(i);
                    ++i;
                } while (!AtEnd(i) && RowWrapParts::IsBreakingSpace(text_[i]) && text_[i] != u'\t');
                spaces = true;
                if (spaceWidth > available && !AtEnd(i) && !endRow(i, 0))
                    return -1;
                continue;
            }
            if (i == rowStart && !accepted && !anywhere && lineWidth == 0 && spaceWidth == 0) {
                const qsizetype end = DenseRow(i);
                if (end >= 0) {
                    if (!sink(end, false))
                        return -1;
                    reset(end);
                    continue;
                }
            }
            // A word is measured only as far as the row could hold it: the rest of a dense
            // MiB would otherwise be measured again for every row it makes.
            qsizetype j = i;
            qreal word = 0;
            bool overflow = false;
            widths_.clear();
            pairs_.clear();
            word_ = i;
            do {
                widths_.push_back(Width(j));
                pairs_.push_back(joinsBefore_);
                word += widths_.back();
                ++j;
                overflow = !anywhere && lineWidth + spaceWidth + word > available;
            } while (!anywhere && !overflow && !AtEnd(j) && !BreakBefore(j));
            if (overflow && accepted) {
                if (!endRow(i, ReachBefore(i, afterSpace, lastOverhang)))
                    return -1;
                continue;
            }
            if (overflow) {
                // The word alone is wider than the row: the row breaks it anywhere, and
                // ends inside it, since the word goes on past the edge.
                // The word's widths were just measured: a dense run is measured once a row.
                const auto widthAt = [&](qsizetype at) {
                    return std::size_t(at - i) < widths_.size() ? widths_[std::size_t(at - i)] : Width(at);
                };
                qreal x = spaceWidth + widthAt(i);
                qsizetype k = i + 1;
                for (; !AtEnd(k); ++k) {
                    if (InsideGlyph(k))
                        continue;
                    const qreal width = widthAt(k);
                    if (x + width + Reach(k) + KerningBeforeNext(k) > available)
                        break;
                    x += width;
                }
                // White space after what fits hangs past the edge, as after any word; and
                // where the paragraph ends with it, it ends in this row.
                while (!AtEnd(k) && text_[k] != u'\t' && RowWrapParts::IsBreakingSpace(text_[k]))
                    ++k;
                if (AtEnd(k))
                    return k;
                if (!sink(k, false))
                    return -1;
                reset(k);
                continue;
            }
            const qreal reach = Reach(j - 1);
            // As in the toolkit's layout, the hyphen a soft hyphen would show is asked to fit
            // only once the row holds some width; where it does not, the row that ends
            // with it is laid out again breaking anywhere when the hyphen does not fit.
            const qreal needed = (lineWidth == 0 && text_[j - 1] == QChar::SoftHyphen ? 0 : reach)
                    + (anywhere ? KerningBeforeNext(j - 1) : 0);
            if (accepted && lineWidth + spaceWidth + word + needed > available) {
                if (!endRow(i, ReachBefore(i, afterSpace, lastOverhang)))
                    return -1;
                continue;
            }
            lineWidth += spaceWidth + word;
            spaceWidth = 0;
            spaces = afterSpace = false;
            lastOverhang = reach;
            accepted = true;
            i = j;
        }
    }

    QStringView text_;
    const TextMeasure& measure_;
    // The measure the views use, called directly where it is.
    const FontMeasure* font_;
    qreal available_;
    // The start of the row being wrapped.
    qsizetype row_ = 0;
    // The character measured last and whether it joins its neighbours, in its row or not.
    mutable qsizetype measured_ = -2;
    mutable bool joinsBefore_ = false;
    mutable bool joinsAfter_ = false;
    // Where a glyph starts in the row that starts at knownRow_.
    mutable qsizetype knownRow_ = -1;
    mutable qsizetype knownGlyph_ = -1;
    // The advances of the word being measured, from its first character on, and whether
    // each character joins the one before it.
    std::vector<qreal> widths_;
    std::vector<char> pairs_;
    qsizetype word_ = 0;
    mutable CodePageBreaks breaks_;
    // The place whose neighbourhood was found last, where it starts, and whether it starts
    // there whatever place after it asks.
    mutable qsizetype walkedAt_ = -2;
    mutable qsizetype walkedFrom_ = 0;
    mutable bool walkedStop_ = false;
};
