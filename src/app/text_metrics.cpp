#include "app/text_metrics.h"

#include <QFontMetricsF>

namespace {

QFont Unshaped(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    font.setKerning(false);
    return font;
}

} // namespace

CharAdvances::CharAdvances(const QFont& font)
    : font_(Unshaped(font))
{
    const QFontMetricsF metrics(font_);
    for (std::size_t i = 0; i < latin_.size(); ++i)
        latin_[i] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(i)));
    ascent_ = metrics.ascent();
    height_ = metrics.height();
}

qreal CharAdvances::Of(QStringView text) const
{
    qreal width = 0;
    for (const QChar c : text)
        width += Of(c);
    return width;
}

qreal CharAdvances::Other(char16_t unit) const
{
    const auto found = other_.constFind(unit);
    if (found != other_.constEnd())
        return *found;
    const qreal width = QFontMetricsF(font_).horizontalAdvance(QChar(unit));
    other_.insert(unit, width);
    return width;
}
