#pragma once

// The toolkit's own accessible text functions over a whole text: the oracle for a view's
// accessible, which answers from the text near an offset.

#include <QAccessibleTextInterface>
#include <QList>
#include <QString>

class WholeText : public QAccessibleTextInterface {
public:
    explicit WholeText(QString text) : text_(std::move(text)) {}
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return text_.mid(start, end - start); }
    int characterCount() const override { return int(text_.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    QString text_;
};

// The first difference between the view's answers and the toolkit's over the whole text at
// offset, before, at and after it, for each boundary type given; empty when there is none.
// The toolkit's search for the word or sentence at the very end may never return (a text
// ending in a letter, for a word; any text, for a sentence): there the view answers as for
// the last character, and so does the oracle.
inline QString DifferenceFromWholeText(const QAccessibleTextInterface* view, const QString& text, int offset,
                                       const QList<QAccessible::TextBoundaryType>& types)
{
    using Function = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
    const std::pair<const char*, Function> functions[] = {{"at", &QAccessibleTextInterface::textAtOffset},
                                                          {"before", &QAccessibleTextInterface::textBeforeOffset},
                                                          {"after", &QAccessibleTextInterface::textAfterOffset}};
    const WholeText whole(text);
    for (const auto& [name, function] : functions) {
        for (const auto type : types) {
            int start = -5, end = -5, wholeStart = -5, wholeEnd = -5;
            const QString found = (view->*function)(offset, type, &start, &end);
            const bool endlessInQt = function == &QAccessibleTextInterface::textAtOffset
                && (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary) && offset == text.size()
                && offset > 0;
            const QString expected = (whole.*function)(endlessInQt ? offset - 1 : offset, type, &wholeStart, &wholeEnd);
            if (found != expected || start != wholeStart || end != wholeEnd)
                return QStringLiteral("%1 offset %2, boundary %3: [%4, %5) \"%6\", the whole text gives [%7, %8) \"%9\"")
                    .arg(QLatin1String(name))
                    .arg(offset)
                    .arg(int(type))
                    .arg(start)
                    .arg(end)
                    .arg(found.left(40))
                    .arg(wholeStart)
                    .arg(wholeEnd)
                    .arg(expected.left(40));
        }
    }
    return {};
}
