#include "widgets/text_measure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QChar>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>

namespace {

QFont Unshaped(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    font.setKerning(false);
    return font;
}

bool IsFormat(char16_t c) { return QChar(c).category() == QChar::Other_Format; }

// Characters that are drawn as glyphs of their own font, if at all: a ligature needs two
// of them.
bool MayJoin(char16_t c)
{
    const QChar::Category category = QChar(c).category();
    return category != QChar::Other_Format && category != QChar::Other_Control && category != QChar::Separator_Space
            && !QChar::isSurrogate(c);
}

} // namespace

qreal TextMeasure::GlyphAdvance(QStringView glyph, char16_t next) const
{
    qreal width = 0;
    for (qsizetype i = 0; i < glyph.size(); ++i)
        width += Advance(glyph[i].unicode(), i + 1 < glyph.size() ? glyph[i + 1].unicode() : next);
    return width;
}

FontMeasure::FontMeasure(const QFont& font, qreal tabStop)
    : font_(font)
    , unshaped_(Unshaped(font))
    , metrics_(font)
    , unshapedMetrics_(unshaped_)
    , tabStop_(tabStop > 0 ? tabStop : 1)
{
    latin_.fill(std::numeric_limits<float>::quiet_NaN());
    highAdvances_.fill(std::numeric_limits<qreal>::quiet_NaN());
    overhang_.fill(std::numeric_limits<float>::quiet_NaN());
    missing_.fill(-1);
}

// A control character takes the room the layout gives it, which is not always its glyph's:
// a form feed takes none. Tabs and line breaks are the row breaking's own.
qreal FontMeasure::MeasureLatin(char16_t c) const
{
    qreal width = 0;
    if (QChar(c).category() == QChar::Other_Control && c != u'\t' && c != u'\n')
        width = Shape(QStringView(&c, 1)).advance;
    else if (!IsFormat(c))
        width = unshapedMetrics_.horizontalAdvance(QChar(c));
    latin_[c] = static_cast<float>(width);
    return latin_[c];
}

qreal FontMeasure::MeasureHigh(int slot, char16_t c) const
{
    const qreal width = unshapedMetrics_.horizontalAdvance(QChar(c));
    highAdvances_[std::size_t(slot - 256)] = width;
    return width;
}

qreal FontMeasure::MeasureLatinOverhang(int slot, char16_t c) const
{
    overhang_[std::size_t(slot)] = static_cast<float>(-std::min<qreal>(0, metrics_.rightBearing(QChar(c))));
    return overhang_[std::size_t(slot)];
}

void FontMeasure::MakePairTables() const
{
    pairs_ = std::make_unique<float[]>(kSlots * kSlots);
    std::fill_n(pairs_.get(), kSlots * kSlots, std::numeric_limits<float>::quiet_NaN());
    joins_ = std::make_unique<quint8[]>(kSlots * kSlots);
}

qreal FontMeasure::Alone(char16_t c) const
{
    const int slot = Slot(c);
    if (slot >= 0)
        return LatinAdvance(slot, c);
    if (IsFormat(c))
        return 0;
    const auto found = other_.constFind(c);
    if (found != other_.constEnd())
        return *found;
    const qreal width = unshapedMetrics_.horizontalAdvance(QChar(c));
    other_.insert(c, width);
    return width;
}

// The pair shaped as shown, less its characters alone. None beside a format character,
// which draws nothing: a soft hyphen alone measures as the hyphen it shows at a line's end,
// and that is no kerning of its neighbour.
qreal FontMeasure::Kern(char16_t a, char16_t b) const
{
    const auto measure = [&] {
        if (IsFormat(a) || IsFormat(b))
            return qreal(0);
        const QChar pair[] = {QChar(a), QChar(b)};
        return metrics_.horizontalAdvance(QString(pair, 2))
                - unshapedMetrics_.horizontalAdvance(QChar(a)) - unshapedMetrics_.horizontalAdvance(QChar(b));
    };
    const int first = Slot(a);
    const int second = Slot(b);
    if (first >= 0 && second >= 0) {
        if (!pairs_)
            MakePairTables();
        float& known = pairs_[std::size_t(first) * kSlots + std::size_t(second)];
        if (std::isnan(known))
            known = static_cast<float>(measure());
        return known;
    }
    const quint32 key = (quint32(a) << 16) | b;
    const auto found = otherPairs_.constFind(key);
    if (found != otherPairs_.constEnd())
        return *found;
    const qreal kern = static_cast<float>(measure());
    otherPairs_.insert(key, kern);
    return kern;
}

// No kerning beside a control character: the pair "d\t" measured as a string would count
// the tab's own expansion as kerning of the d.
qreal FontMeasure::Advance(char16_t c, char16_t next) const
{
    const bool kerned = c >= 0x20 && next >= 0x20;
    const int slot = Slot(c);
    if (slot >= 0 && Slot(next) >= 0)
        return kerned ? LatinAdvance(slot, c) + Kern(c, next) : LatinAdvance(slot, c);
    if (IsFormat(c))
        return 0;
    return Alone(c) + (kerned ? Kern(c, next) : 0);
}

qreal FontMeasure::OtherOverhang(char16_t c) const
{
    const auto found = otherOverhang_.constFind(c);
    if (found != otherOverhang_.constEnd())
        return *found;
    const qreal reach = static_cast<float>(-std::min<qreal>(0, metrics_.rightBearing(QChar(c))));
    otherOverhang_.insert(c, reach);
    return reach;
}

FontMeasure::Shaped FontMeasure::Shape(QStringView text) const
{
    QTextLayout layout(text.toString(), font_);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    bool missing = true;
    for (const QGlyphRun& run : line.glyphRuns()) {
        glyphs += run.glyphIndexes().size();
        for (const quint32 glyph : run.glyphIndexes())
            missing = missing && glyph == 0;
    }
    // The line's natural width takes in how far its last glyph reaches past its advance.
    const qreal advance = line.horizontalAdvance();
    return {advance, std::max<qreal>(0, line.naturalTextWidth() - advance), glyphs == 1, missing};
}

bool FontMeasure::MeasureMissing(char16_t c) const
{
    const int slot = Slot(c);
    if (slot < 0) {
        const auto found = otherMissing_.constFind(c);
        if (found != otherMissing_.constEnd())
            return *found;
    }
    const bool missing = c != u'\t' && c != u'\n' && !QChar::isSurrogate(c) && Shape(QStringView(&c, 1)).missing;
    if (slot >= 0)
        missing_[std::size_t(slot)] = missing ? 1 : 0;
    else
        otherMissing_.insert(c, missing);
    return missing;
}

const FontMeasure::Shaped& FontMeasure::Ligature(QStringView glyph) const
{
    const QString key = glyph.toString();
    auto found = ligatures_.find(key);
    if (found == ligatures_.end())
        found = ligatures_.insert(key, Shape(glyph));
    return *found;
}

bool FontMeasure::MeasureJoins(char16_t a, char16_t b) const
{
    if (!MayJoin(a) || !MayJoin(b))
        return false;
    const QChar pair[] = {QChar(a), QChar(b)};
    return Shape(QStringView(pair, 2)).oneGlyph;
}

bool FontMeasure::OtherJoins(char16_t a, char16_t b) const
{
    const int first = Slot(a);
    const int second = Slot(b);
    if (first >= 0 && second >= 0) {
        if (!joins_)
            MakePairTables();
        quint8& known = joins_[std::size_t(first) * kSlots + std::size_t(second)];
        if (known == 0)
            known = MeasureJoins(a, b) ? 2 : 1;
        return known == 2;
    }
    const quint32 key = (quint32(a) << 16) | b;
    auto found = otherJoins_.constFind(key);
    if (found == otherJoins_.constEnd())
        found = otherJoins_.insert(key, MeasureJoins(a, b));
    return *found;
}

// The text is shaped from its start on, each glyph as long as the font allows: "ffi" is one
// glyph where the font has it, else "ff" and "i".
qsizetype FontMeasure::GlyphLength(QStringView text) const
{
    if (text.size() < 2 || !Joins(text[0].unicode(), text[1].unicode()))
        return 1;
    if (text.size() >= 3 && Joins(text[1].unicode(), text[2].unicode()) && Ligature(text.first(3)).oneGlyph)
        return 3;
    return 2;
}

// Kerning after a ligature is the ligature's own, measured on the ligature with the next
// character.
qreal FontMeasure::GlyphAdvance(QStringView glyph, char16_t next) const
{
    const qreal advance = Ligature(glyph).advance;
    if (next < 0x20 || IsFormat(next))
        return advance;
    QString followed = glyph.toString();
    followed += QChar(next);
    return Ligature(followed).advance - Alone(next);
}

qreal FontMeasure::GlyphOverhang(QStringView glyph) const { return Ligature(glyph).overhang; }

qreal FontMeasure::AdvanceBefore(char16_t c, QStringView glyph) const
{
    if (c < 0x20 || IsFormat(c))
        return Advance(c, glyph.front().unicode());
    QString preceded {QChar(c)};
    preceded += glyph;
    return Ligature(preceded).advance - Ligature(glyph).advance;
}
