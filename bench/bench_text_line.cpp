// One keystroke in the one-line view over the text model, until painted, beside the same
// keystroke in a bare QLineEdit (its length limit raised) of the same size, font and text.
// The character is typed at the start and at the end of texts of words without a line
// break, and taken away again with Backspace, so that each round starts from the same text.
// Runs are interleaved, one of each contender per round; figures are medians in
// milliseconds of the keystroke alone.
//
//   bench_text_line [rounds]      (default: 20)

#include "bench_support.h"
#include "widgets/line_view.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

QString Words(qsizetype size)
{
    static const char* const words[] = {"office ", "affine, ", "waffle. ", "fjord ", "AVATAR ", "to-do "};
    QString text;
    text.reserve(size + 16);
    for (int i = 0; text.size() < size; ++i)
        text += QLatin1String(words[i % 6]);
    text.truncate(size);
    return text;
}

// A keystroke and its paint, then the Backspace that undoes it (not timed) and its paint.
double Keystroke(QWidget* widget)
{
    const Clock::time_point start = Clock::now();
    QTest::keyClick(widget, Qt::Key_X);
    widget->repaint();
    const double time = Milliseconds(Clock::now() - start);
    QTest::keyClick(widget, Qt::Key_Backspace);
    widget->repaint();
    return time;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    std::printf("keystroke until painted, ms (median of %d)\n", rounds);
    std::printf("%-8s %-6s %12s %12s\n", "text", "at", "LineView", "QLineEdit");
    for (const qsizetype size : {qsizetype(100) << 10, qsizetype(1) << 20}) {
        const QString text = Words(size);
        LineView view;
        QLineEdit edit;
        edit.setMaxLength(std::numeric_limits<int>::max());
        for (QWidget* w : {static_cast<QWidget*>(&view), static_cast<QWidget*>(&edit)}) {
            w->setFont(font);
            w->resize(285, 22);
            w->show();
        }
        view.SetText(text);
        edit.setText(text);
        for (const bool atStart : {true, false}) {
            view.Model().MoveCursor(atStart ? 0 : text.size());
            edit.setCursorPosition(atStart ? 0 : int(text.size()));
            view.repaint();
            edit.repaint();
            std::vector<double> ours, theirs;
            for (int round = 0; round < rounds; ++round) {
                ours.push_back(Keystroke(&view));
                theirs.push_back(Keystroke(&edit));
            }
            if (view.Text() != text || edit.text() != text) {
                std::fprintf(stderr, "the text changed over the rounds\n");
                return 1;
            }
            std::printf("%-8s %-6s %12.3f %12.3f\n", size < (1 << 20) ? "100 KiB" : "1 MiB", atStart ? "start" : "end",
                        Median(ours), Median(theirs));
        }
    }
    return 0;
}
