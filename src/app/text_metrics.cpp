/*
 * Measures advances and pair kerning when first asked for and keeps them, so that a text's width
 * becomes a sum of lookups. Code units below 256 use flat tables in which NaN marks an unmeasured
 * entry; others use hashes. The const methods fill these caches without a lock, so threads must
 * not share an object unguarded.
 */
#include "app/text_metrics.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::size_t kPairs = 256 * 256;

// One table serves every object and stays all NaN: callers get it as const and copy it before
// writing.
const float* UnknownPairs()
{
    static const std::unique_ptr<float[]> unknown = [] {
        auto table = std::make_unique<float[]>(kPairs);
        std::fill_n(table.get(), kPairs, std::numeric_limits<float>::quiet_NaN());
        return table;
    }();
    return unknown.get();
}

QFont Unshaped(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    font.setKerning(false);
    return font;
}

} // namespace

CharAdvances::CharAdvances(const QFont& font)
    : font_(font)
    , unshaped_(Unshaped(font))
    , metrics_(font)
    , pairs_(UnknownPairs())
{
    latin_.fill(std::numeric_limits<qreal>::quiet_NaN());
    ascent_ = metrics_.ascent();
    height_ = metrics_.height();
}

qreal CharAdvances::Of(QStringView text) const
{
    qreal width = 0;
    // The last character has no follower, so it adds its bare advance.
    for (qsizetype i = 0; i < text.size(); ++i)
        width += Of(text[i]) + (i + 1 < text.size() ? Kern(text[i], text[i + 1]) : 0);
    return width;
}

qreal CharAdvances::Latin(char16_t unit) const
{
    return latin_[unit] = QFontMetricsF(unshaped_).horizontalAdvance(QChar(unit));
}

qreal CharAdvances::Other(char16_t unit) const
{
    const auto found = other_.constFind(unit);
    if (found != other_.constEnd())
        return *found;
    const qreal width = QFontMetricsF(unshaped_).horizontalAdvance(QChar(unit));
    other_.insert(unit, width);
    return width;
}

// The pair shaped as shown, less its characters alone.
qreal CharAdvances::FindKern(QChar a, QChar b) const
{
    const auto measure = [&] {
        const QChar pair[] = {a, b};
        return static_cast<float>(metrics_.horizontalAdvance(QString(pair, 2)) - Of(a) - Of(b));
    };
    const char16_t x = a.unicode();
    const char16_t y = b.unicode();
    if (x < 256 && y < 256) {
        // The first measured pair gives this object its own copy; pairs_ must move to it, or
        // KnownKern would keep seeing NaN.
        if (!ownPairs_) {
            ownPairs_ = std::make_unique<float[]>(kPairs);
            std::copy_n(pairs_, kPairs, ownPairs_.get());
            pairs_ = ownPairs_.get();
        }
        // Row a, column b: 'A' then 'V' is 65 * 256 + 86 = 16726, apart from 'V' then 'A'.
        float& known = ownPairs_[std::size_t(x) * 256 + y];
        if (std::isnan(known))
            known = measure();
        return known;
    }
    const quint32 key = (quint32(x) << 16) | y;
    const auto found = otherPairs_.constFind(key);
    if (found != otherPairs_.constEnd())
        return *found;
    const float kern = measure();
    otherPairs_.insert(key, kern);
    return kern;
}
