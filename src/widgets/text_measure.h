#pragma once

#include <array>
#include <memory>

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringView>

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

    // Ligatures. Whether the font may draw a and b as one glyph.
    virtual bool Joins(char16_t a, char16_t b) const
    {
        Q_UNUSED(a);
        Q_UNUSED(b);
        return false;
    }
    // Advance(c, next), telling also whether c and next join: the two asked at once, as the
    // row breaking asks of every character.
    virtual qreal JoiningAdvance(char16_t c, char16_t next, bool& joins) const
    {
        joins = Joins(c, next);
        return Advance(c, next);
    }
    // How many of the first characters of text (at most three, the first two joining) the
    // font draws as one glyph.
    virtual qsizetype GlyphLength(QStringView text) const
    {
        Q_UNUSED(text);
        return 1;
    }
    // The advance of a glyph of several characters, next being as in Advance, and how far
    // the glyph reaches past it.
    virtual qreal GlyphAdvance(QStringView glyph, char16_t next) const;
    virtual qreal GlyphOverhang(QStringView glyph) const { return Overhang(glyph.back().unicode()); }
    // The advance of c before a glyph of several characters: its kerning is with that glyph,
    // not with the glyph's first character ("A" before the "fi" glyph is not kerned as "Af").
    virtual qreal AdvanceBefore(char16_t c, QStringView glyph) const { return Advance(c, glyph.front().unicode()); }

    // Whether c is drawn as no glyph of its own: the box a font draws for what no font has
    // (control characters), or nothing at all.
    virtual bool Missing(char16_t c) const
    {
        Q_UNUSED(c);
        return false;
    }
};

// Where the code page's characters above Latin-1 are found in a measure's tables.
namespace code_page_slots {
constexpr std::size_t kSize = 64;
constexpr std::size_t Hash(char16_t c) { return (c ^ (c >> 5) ^ (c >> 9)) & (kSize - 1); }
struct Table {
    std::array<char16_t, kSize> keys {};
    std::array<qint8, kSize> indexes {};
};
constexpr Table Make()
{
    constexpr char16_t high[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                 0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    Table table;
    qint8 index = 0;
    for (const char16_t c : high) {
        std::size_t at = Hash(c);
        while (table.keys[at] != 0)
            at = (at + 1) & (kSize - 1);
        table.keys[at] = c;
        table.indexes[at] = index++;
    }
    return table;
}
inline constexpr Table kHigh = Make();
} // namespace code_page_slots

// A font's widths: each character's advance unshaped, plus the kerning of each pair as the
// toolkit shapes the pair, which it adds to the first of the two; format characters take
// no room. For the code page's characters all three come from tables. A pair the toolkit
// shapes into one glyph is a ligature: its advance is the pair's, and how far it reaches
// past it is the glyph's own, which is not its last letter's ("ff" reaches less than "f").
class FontMeasure final : public TextMeasure {
public:
    explicit FontMeasure(const QFont& font, qreal tabStop = 80);

    qreal Advance(char16_t c, char16_t next) const override;
    qreal Overhang(char16_t c) const override
    {
        if (c < 256) [[likely]]
            return LatinOverhang(c, c);
        const int slot = Slot(c);
        return slot >= 0 ? LatinOverhang(slot, c) : OtherOverhang(c);
    }
    qreal TabStop() const override { return tabStop_; }

    bool Joins(char16_t a, char16_t b) const override
    {
        int first = a;
        int second = b;
        if ((a | b) >= 256) [[unlikely]] {
            first = Slot(a);
            second = Slot(b);
        }
        if (first >= 0 && second >= 0 && joins_) [[likely]] {
            const quint8 known = joins_[std::size_t(first) * kSlots + std::size_t(second)];
            if (known != 0) [[likely]]
                return known == 2;
        }
        return OtherJoins(a, b);
    }
    // Inline, for the row breaking to call without a virtual call when it knows the measure.
    Q_ALWAYS_INLINE qreal JoiningAdvance(char16_t c, char16_t next, bool& joins) const override
    {
        int first = c;
        int second = next;
        if ((c | next) >= 256) [[unlikely]] {
            first = Slot(c);
            second = Slot(next);
        }
        if (first >= 0 && second >= 0) [[likely]] {
            if (!joins_) [[unlikely]]
                MakePairTables();
            const std::size_t pair = std::size_t(first) * kSlots + std::size_t(second);
            quint8& known = joins_[pair];
            if (known == 0) [[unlikely]]
                known = MeasureJoins(c, next) ? 2 : 1;
            joins = known == 2;
            if (c < 0x20 || next < 0x20)
                return LatinAdvance(first, c);
            const float kern = pairs_[pair];
            return LatinAdvance(first, c) + (kern == kern ? qreal(kern) : Kern(c, next));
        }
        joins = Joins(c, next);
        return Advance(c, next);
    }
    qsizetype GlyphLength(QStringView text) const override;
    qreal GlyphAdvance(QStringView glyph, char16_t next) const override;
    qreal GlyphOverhang(QStringView glyph) const override;
    qreal AdvanceBefore(char16_t c, QStringView glyph) const override;
    bool Missing(char16_t c) const override
    {
        const int slot = Slot(c);
        if (slot >= 0) [[likely]] {
            const qint8 known = missing_[std::size_t(slot)];
            return known >= 0 ? known != 0 : MeasureMissing(c);
        }
        return MeasureMissing(c);
    }

private:
    // The code page's characters have slots in the tables: Latin-1 its own 256, the 27
    // characters of the code page above it (typographic quotes, dashes, the euro sign...) 32
    // after them, so that random bytes of the code page are measured from tables alone.
    static constexpr int kSlots = 256 + 32;
    // The slot of c, -1 for a character the code page does not hold.
    static Q_ALWAYS_INLINE int Slot(char16_t c)
    {
        if (c < 256) [[likely]]
            return c;
        for (std::size_t at = code_page_slots::Hash(c);; at = (at + 1) & (code_page_slots::kSize - 1)) {
            if (code_page_slots::kHigh.keys[at] == c)
                return 256 + code_page_slots::kHigh.indexes[at];
            if (code_page_slots::kHigh.keys[at] == 0)
                return -1;
        }
    }

    // Characters as the toolkit lays them out on a line of their own.
    struct Shaped {
        qreal advance = 0;
        qreal overhang = 0;
        bool oneGlyph = false;
        // No glyph drawn, or the missing glyph's box.
        bool missing = false;
    };

    // The code page's tables are filled as they are asked: a view that is never shown, or
    // shows little text, measures little, and start-up does not pay for all 256.
    // The advance of the character c in slot; the code page's characters above Latin-1 keep
    // theirs unrounded, as they were before they had slots.
    qreal LatinAdvance(int slot, char16_t c) const
    {
        if (slot >= 256) [[unlikely]] {
            const qreal high = highAdvances_[std::size_t(slot - 256)];
            return high == high ? high : MeasureHigh(slot, c);
        }
        const float known = latin_[std::size_t(slot)];
        return known == known ? qreal(known) : MeasureLatin(c);
    }
    qreal LatinOverhang(int slot, char16_t c) const
    {
        const float known = overhang_[std::size_t(slot)];
        return known == known ? qreal(known) : MeasureLatinOverhang(slot, c);
    }
    qreal MeasureLatin(char16_t c) const;
    qreal MeasureHigh(int slot, char16_t c) const;
    qreal MeasureLatinOverhang(int slot, char16_t c) const;
    void MakePairTables() const;
    qreal Alone(char16_t c) const;
    qreal Kern(char16_t a, char16_t b) const;
    qreal OtherOverhang(char16_t c) const;
    bool MeasureJoins(char16_t a, char16_t b) const;
    bool OtherJoins(char16_t a, char16_t b) const;
    bool MeasureMissing(char16_t c) const;
    Shaped Shape(QStringView text) const;
    const Shaped& Ligature(QStringView glyph) const;

    QFont font_;
    QFont unshaped_;
    QFontMetricsF metrics_;
    QFontMetricsF unshapedMetrics_;
    qreal tabStop_;
    // Advances and overhangs of the code page's characters, NaN until first asked for.
    mutable std::array<float, 256> latin_;
    mutable std::array<qreal, kSlots - 256> highAdvances_;
    mutable std::array<float, kSlots> overhang_;
    // Whether code-page characters are missing: -1 until first asked for.
    mutable std::array<qint8, kSlots> missing_;
    mutable QHash<char16_t, bool> otherMissing_;
    // Kerning of code-page pairs, NaN until first asked for; made with joins_ at the first
    // pair asked.
    mutable std::unique_ptr<float[]> pairs_;
    // Whether code-page pairs join: 0 until first asked for, then 1 or 2.
    mutable std::unique_ptr<quint8[]> joins_;
    mutable QHash<quint32, bool> otherJoins_;
    // Pairs and triples of characters that join, as shaped.
    mutable QHash<QString, Shaped> ligatures_;
    mutable QHash<char16_t, qreal> other_;
    mutable QHash<char16_t, qreal> otherOverhang_;
    mutable QHash<quint32, qreal> otherPairs_;
};
