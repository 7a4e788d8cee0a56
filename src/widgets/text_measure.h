#pragma once

#include <array>
#include <memory>

#include <QFont>
#include <QFontMetricsF>
#include <QHash>

// Widths that row breaking adds up, one code unit at a time. The breaks only need to be
// close to what is drawn, never wider: shaping and drawing of what is on screen are left
// to the toolkit's text layout.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The advance of c as laid out before next; next is '\n' at the end of a paragraph.
    virtual qreal Advance(char16_t c, char16_t next) const = 0;
    // How far c's glyph reaches past its advance (a positive width), 0 when it does not.
    virtual qreal Overhang(char16_t c) const = 0;
    // The distance between tab stops.
    virtual qreal TabStop() const = 0;
};

// A font's widths: each character's advance unshaped, plus the kerning of each pair as the
// toolkit shapes the pair, which it adds to the first of the two; format characters take
// no room. For the code page's characters all three come from tables.
class FontMeasure : public TextMeasure {
public:
    explicit FontMeasure(const QFont& font, qreal tabStop = 80);

    qreal Advance(char16_t c, char16_t next) const override;
    qreal Overhang(char16_t c) const override;
    qreal TabStop() const override { return tabStop_; }

private:
    qreal Alone(char16_t c) const;
    qreal Kern(char16_t a, char16_t b) const;

    QFont unshaped_;
    QFontMetricsF metrics_;
    QFontMetricsF unshapedMetrics_;
    qreal tabStop_;
    std::array<float, 256> latin_ {};
    std::array<float, 256> overhang_ {};
    // Kerning of code-page pairs, NaN until first asked for.
    std::unique_ptr<float[]> pairs_;
    mutable QHash<char16_t, qreal> other_;
    mutable QHash<char16_t, qreal> otherOverhang_;
    mutable QHash<quint32, qreal> otherPairs_;
};
