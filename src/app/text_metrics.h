#pragma once

#include <array>
#include <cmath>
#include <memory>

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringView>

// Widths of single characters and of pairs, looked up instead of laid out. The long-text
// controls place every character by them, measure and draw alike, so that a keystroke costs
// what is on screen and not the whole text. The toolkit's shaping of a run of one code unit
// per character comes to the sum of the characters' own advances and the kerning of each
// pair, which it adds to the first of the two; so any slice of a text can be measured alone,
// knowing only the character after it, and drawn with Font() where the measure puts it.
class CharAdvances {
public:
    explicit CharAdvances(const QFont& font);

    // The font as shown, kerning as it has it: what the text is drawn with.
    const QFont& Font() const { return font_; }
    const QFontMetricsF& Metrics() const { return metrics_; }
    // A character's advance alone, unkerned.
    qreal Of(QChar c) const
    {
        const char16_t unit = c.unicode();
        if (unit >= latin_.size())
            return Other(unit);
        const qreal known = latin_[unit];
        return std::isnan(known) ? Latin(unit) : known;
    }
    // What the advance of a changes when b follows it.
    qreal Kern(QChar a, QChar b) const
    {
        if (a.unicode() < 256 && b.unicode() < 256) {
            const float known = KnownKern(a.unicode(), b.unicode());
            if (!std::isnan(known))
                return known;
        }
        return FindKern(a, b);
    }
    // Kern without the table's fast path, for callers that looked there already.
    qreal FindKern(QChar a, QChar b) const;
    // The kerning of two code-page characters, NaN until Kern measured it.
    float KnownKern(char16_t a, char16_t b) const { return pairs_[std::size_t(a) * 256 + b]; }
    // The shaped width of a run.
    qreal Of(QStringView text) const;
    qreal Ascent() const { return ascent_; }
    qreal Height() const { return height_; }

private:
    qreal Latin(char16_t unit) const;
    qreal Other(char16_t unit) const;

    QFont font_;
    QFont unshaped_;
    QFontMetricsF metrics_;
    // Code-page advances, NaN until first asked for: measuring all of them up front would
    // load, at start-up, a fallback font for every control character the font lacks.
    mutable std::array<qreal, 256> latin_;
    mutable QHash<char16_t, qreal> other_;
    // Kerning of code-page pairs, NaN where not yet measured; until the first is, a shared
    // table of none, since most fields never show more than a few pairs.
    mutable const float* pairs_;
    mutable std::unique_ptr<float[]> ownPairs_;
    mutable QHash<quint32, float> otherPairs_;
    qreal ascent_ = 0;
    qreal height_ = 0;
};
