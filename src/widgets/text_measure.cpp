#include "widgets/text_measure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QChar>
#include <QString>

namespace {

QFont Unshaped(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    font.setKerning(false);
    return font;
}

bool IsFormat(char16_t c) { return QChar(c).category() == QChar::Other_Format; }

} // namespace

FontMeasure::FontMeasure(const QFont& font, qreal tabStop)
    : unshaped_(Unshaped(font))
    , metrics_(font)
    , unshapedMetrics_(unshaped_)
    , tabStop_(tabStop > 0 ? tabStop : 1)
    , pairs_(std::make_unique<float[]>(256 * 256))
{
    for (char16_t c = 0; c < 256; ++c) {
        latin_[c] = IsFormat(c) ? 0.0f : static_cast<float>(unshapedMetrics_.horizontalAdvance(QChar(c)));
        overhang_[c] = static_cast<float>(-std::min<qreal>(0, metrics_.rightBearing(QChar(c))));
    }
    std::fill_n(pairs_.get(), 256 * 256, std::numeric_limits<float>::quiet_NaN());
}

qreal FontMeasure::Alone(char16_t c) const
{
    if (c < 256)
        return latin_[c];
    if (IsFormat(c))
        return 0;
    const auto found = other_.constFind(c);
    if (found != other_.constEnd())
        return *found;
    const qreal width = unshapedMetrics_.horizontalAdvance(QChar(c));
    other_.insert(c, width);
    return width;
}

// The pair shaped as shown, less its characters alone.
qreal FontMeasure::Kern(char16_t a, char16_t b) const
{
    const auto measure = [&] {
        const QChar pair[] = {QChar(a), QChar(b)};
        return metrics_.horizontalAdvance(QString(pair, 2))
                - unshapedMetrics_.horizontalAdvance(QChar(a)) - unshapedMetrics_.horizontalAdvance(QChar(b));
    };
    if (a < 256 && b < 256) {
        float& known = pairs_[std::size_t(a) * 256 + b];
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
    if (c < 256 && next < 256)
        return kerned ? latin_[c] + Kern(c, next) : latin_[c];
    if (IsFormat(c))
        return 0;
    return Alone(c) + (kerned ? Kern(c, next) : 0);
}

qreal FontMeasure::Overhang(char16_t c) const
{
    if (c < 256)
        return overhang_[c];
    const auto found = otherOverhang_.constFind(c);
    if (found != otherOverhang_.constEnd())
        return *found;
    const qreal reach = static_cast<float>(-std::min<qreal>(0, metrics_.rightBearing(QChar(c))));
    otherOverhang_.insert(c, reach);
    return reach;
}
