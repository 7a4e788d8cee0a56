#pragma once

#include <array>

#include <QFont>
#include <QHash>
#include <QStringView>

// Widths of single characters, looked up instead of laid out. The long-text controls place
// every character by these widths, measure and draw alike, so that a keystroke costs what
// is on screen and not the whole text. Kerning and ligatures are off in the font they
// return: with them a run would no longer be the sum of its characters.
class CharAdvances {
public:
    explicit CharAdvances(const QFont& font);

    const QFont& Font() const { return font_; }
    qreal Of(QChar c) const
    {
        const char16_t unit = c.unicode();
        return unit < latin_.size() ? latin_[unit] : Other(unit);
    }
    qreal Of(QStringView text) const;
    qreal Ascent() const { return ascent_; }
    qreal Height() const { return height_; }

private:
    qreal Other(char16_t unit) const;

    QFont font_;
    std::array<qreal, 256> latin_ {};
    mutable QHash<char16_t, qreal> other_;
    qreal ascent_ = 0;
    qreal height_ = 0;
};
