// The one-line view's geometry: the window of text shaped, the scrolling, and the places
// of the caret and characters.

#include "widgets/line_view.h"
#include "widgets/line_view_parts.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextCharFormat>

using namespace LineViewParts;

QRect LineView::LineRect() const
{
    if (lineRectKnown_ && lineRectSize_ == size())
        return lineRect_;
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const int height = fontMetrics().height();
    const int top = contents.y() + (contents.height() - height + 1) / 2;
    lineRect_ = QRect(contents.x() + kHorizontalMargin, top, contents.width() - 2 * kHorizontalMargin, height);
    // A size set on a hidden widget arrives as a resize event only when it is shown.
    lineRectSize_ = size();
    lineRectKnown_ = true;
    return lineRect_;
}

qsizetype LineView::CutBefore(qsizetype position) const
{
    const QString& text = model_.Text();
    while (position > 0 && position < text.size() && Continues(text.at(position)))
        --position;
    return position;
}

qsizetype LineView::CutAfter(qsizetype position) const
{
    const QString& text = model_.Text();
    while (position < text.size() && position > 0 && Continues(text.at(position)))
        ++position;
    return position;
}

void LineView::Shape(qsizetype origin, qsizetype end) const
{
    origin_ = origin;
    end_ = std::max(origin, end);
    layout_ = std::make_unique<QTextLayout>(Displayed(QStringView(model_.Text()).sliced(origin_, end_ - origin_)),
                                            font());
    layout_->setCacheEnabled(true);
    QTextOption option = layout_->textOption();
    option.setTextDirection(layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout_->setTextOption(option);
    const qsizetype caret = model_.Cursor();
    preeditAt_ = -1;
    if (!model_.Preedit().isEmpty() && caret >= origin_ && caret <= end_) {
        preeditAt_ = int(caret - origin_);
        layout_->setPreeditArea(preeditAt_, model_.Preedit());
        QList<QTextLayout::FormatRange> formats;
        for (const QInputMethodEvent::Attribute& attribute : preeditFormats_) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid())
                formats.append({preeditAt_ + attribute.start, attribute.length, format});
        }
        layout_->setFormats(formats);
    }
    layout_->beginLayout();
    layout_->createLine();
    layout_->endLayout();
    shaped_ = true;
}

int LineView::ToLayout(qsizetype position) const
{
    const int at = int(std::clamp(position, origin_, end_) - origin_);
    return preeditAt_ >= 0 && at > preeditAt_ ? at + int(model_.Preedit().size()) : at;
}

qsizetype LineView::FromLayout(int position) const
{
    if (preeditAt_ >= 0 && position > preeditAt_)
        position = std::max(preeditAt_, position - int(model_.Preedit().size()));
    return origin_ + position;
}

qreal LineView::XOf(qsizetype position) const
{
    return layout_->lineAt(0).cursorToX(ToLayout(position));
}

int LineView::CaretLayoutPosition() const
{
    const int at = ToLayout(model_.Cursor());
    return preeditAt_ >= 0 ? preeditAt_ + int(model_.PreeditCursor()) : at;
}

QPointF LineView::DrawOrigin() const
{
    const QRect line = LineRect();
    // Whole pixels down, as the toolkit's field puts its line: the baseline stays where the
    // font's is whatever fallback font the text brings in.
    const int ascent = qRound(layout_->lineAt(0).ascent());
    return QPointF(line.left() - hscroll_ + phase_, line.top() - (ascent - fontMetrics().ascent()));
}

// Shapes the text before the window too: the left edge stays where it was on screen.
void LineView::ExtendLeft() const
{
    const qsizetype old = origin_;
    const qsizetype origin = CutBefore(std::max<qsizetype>(0, old - std::max(kChunk, end_ - old)));
    Shape(origin, end_);
    const qreal x = XOf(old);
    if (origin == 0) {
        hscroll_ = qRound(hscroll_ - phase_ + x);
        phase_ = 0;
        return;
    }
    const qreal shift = std::floor(phase_ - x);
    phase_ = phase_ - x - shift;
    hscroll_ -= int(shift);
}

void LineView::ExtendRight() const
{
    Shape(origin_, CutAfter(std::min(model_.Size(), end_ + std::max(kChunk, end_ - origin_))));
}

// Shapes the text up to a little beyond the right edge.
void LineView::Cover() const
{
    const qreal right = hscroll_ - phase_ + LineRect().width() + fontMetrics().maxWidth();
    while (end_ < model_.Size() && layout_->lineAt(0).naturalTextWidth() < right)
        ExtendRight();
}

void LineView::Arrange() const
{
    if (std::exchange(scrollPending_, false))
        UpdateScroll();
    else
        EnsureShaped();
}

void LineView::EnsureShaped() const
{
    if (shaped_)
        return;
    origin_ = CutBefore(std::min(origin_, model_.Size()));
    Shape(origin_, CutAfter(std::min(model_.Size(), origin_ + kChunk)));
    Cover();
}

// Drops the text well left of the view from the window, so that it stays about the size
// of what is in view; the glyphs keep their subpixel places.
void LineView::Rebase() const
{
    const int width = LineRect().width();
    const qreal left = hscroll_ - phase_;
    if (width <= 0 || left < 3 * width)
        return;
    const int hit = layout_->lineAt(0).xToCursor(left - width, QTextLine::CursorBetweenCharacters);
    // The caret (and the preedit at it) stays in the window.
    const qsizetype origin = CutBefore(std::min(FromLayout(hit), model_.Cursor()));
    if (origin <= origin_)
        return;
    const qreal x = XOf(origin);
    const qreal shift = std::floor(phase_ + x);
    phase_ = phase_ + x - shift;
    hscroll_ -= int(shift);
    Shape(origin, end_);
}

// The toolkit's field's scrolling, by whole pixels and with the caret's place rounded as it
// rounds it: a text that fits starts at the left edge; otherwise the caret is kept in view
// (at the right edge when it went beyond it, at the left edge when it went before it), and
// no gap is left after the end while text is hidden on the left. A caret far from the
// window gets a window of its own.
void LineView::UpdateScroll() const
{
    const qsizetype size = model_.Size();
    const qsizetype cursor = model_.Cursor();
    const int width = LineRect().width();
    EnsureShaped();
    if (cursor < origin_ && origin_ - cursor > 4 * kChunk) {
        const qsizetype origin = cursor < kShapedFromStart ? 0 : CutBefore(cursor - kChunk);
        Shape(origin, CutAfter(std::min(size, cursor + kChunk)));
        phase_ = 0;
        hscroll_ = qRound(XOf(cursor));
    }
    while (cursor < origin_)
        ExtendLeft();
    if (cursor > end_ && cursor - end_ > 4 * kChunk) {
        const qsizetype origin = cursor < kShapedFromStart ? 0 : CutBefore(cursor - kChunk);
        Shape(origin, CutAfter(std::min(size, cursor + kChunk)));
        phase_ = 0;
        while (origin_ > 0 && XOf(cursor) < width)
            ExtendLeft();
        hscroll_ = qRound(XOf(cursor) + phase_) - width + 1;
    }
    while (cursor > end_)
        ExtendRight();

    const QTextLine line = layout_->lineAt(0);
    const int cix = qRound(line.cursorToX(CaretLayoutPosition()) + phase_);
    const bool whole = origin_ == 0 && end_ == size;
    const int widthUsed = qRound(line.naturalTextWidth() + phase_) + 1;
    if (whole && widthUsed <= width) {
        hscroll_ = 0;
    } else if (cix - hscroll_ >= width) {
        hscroll_ = cix - width + 1;
    } else if (cix - hscroll_ < 0 && (end_ < size || hscroll_ < widthUsed)) {
        hscroll_ = cix;
    } else if (end_ == size && widthUsed - hscroll_ < width) {
        hscroll_ = widthUsed - width + 1;
    }
    while (origin_ > 0 && hscroll_ - phase_ < 0)
        ExtendLeft();
    if (origin_ == 0 && !(whole && widthUsed <= width))
        hscroll_ = std::max(0, hscroll_);
    Rebase();
    Cover();
}

QRect LineView::CursorRect() const
{
    Arrange();
    const QTextLine line = layout_->lineAt(0);
    const QRect rect = LineRect();
    const int cix = qRound(line.cursorToX(CaretLayoutPosition()) + phase_);
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const int top = rect.top() - qRound(line.ascent()) + fontMetrics().ascent();
    return QRect(rect.left() - hscroll_ + cix - 5, top, width + 9, qRound(line.height()) + 1);
}

qsizetype LineView::PositionAt(const QPoint& point) const
{
    Arrange();
    const QRect rect = LineRect();
    const auto windowX = [&] { return point.x() - rect.left() + hscroll_ - phase_; };
    while (origin_ > 0 && windowX() < 0)
        ExtendLeft();
    while (end_ < model_.Size() && windowX() > layout_->lineAt(0).naturalTextWidth())
        ExtendRight();
    return FromLayout(layout_->lineAt(0).xToCursor(windowX(), QTextLine::CursorBetweenCharacters));
}

QRect LineView::CharacterRect(qsizetype position) const
{
    Arrange();
    if (position < origin_ || position >= end_)
        return {};
    const QTextLine line = layout_->lineAt(0);
    const QRect rect = LineRect();
    const qreal left = line.cursorToX(ToLayout(position)) - hscroll_ + phase_;
    const qreal right = line.cursorToX(ToLayout(position + 1)) - hscroll_ + phase_;
    const qreal from = std::min(left, right);
    const qreal to = std::max(left, right);
    if (to <= 0 || from >= rect.width())
        return {};
    return QRect(rect.left() + qRound(from), rect.top(), std::max(1, qRound(to - from)), rect.height());
}

