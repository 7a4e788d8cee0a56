// The memo's rows at the width of the Memo page's memo, measured with the window's font:
// a wrap from scratch of 1 MiB and 16 MiB of each text shape, and one keystroke in the
// middle (a character typed, then taken away) brought up to date in the rows. Beside the
// keystroke, the same character put into the text model, which moves the text after it.
// Figures are medians in milliseconds.
//
//   bench_row_wrap [rounds] [keystrokes]      (defaults: 3, 200)

#include "bench_support.h"
#include "text_shapes.h"
#include "widgets/row_wrap.h"
#include "widgets/text_measure.h"
#include "widgets/text_model.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QFont>
#include <QGuiApplication>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int keystrokes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    QGuiApplication app(argc, argv);

    // The window's memo font and the width its rows fill.
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(11);
    const FontMeasure measure(font);
    const qreal width = 257;

    const std::vector<Shape> shapes = TextShapes();

    std::printf("rows at %.0f px, %d rounds from scratch, %d keystrokes in the middle (milliseconds, medians)\n",
                width, rounds, keystrokes);
    std::printf("%-7s %5s %10s %10s %12s %12s %12s\n", "shape", "MiB", "rows", "scratch", "keystroke", "worst key",
                "model insert");
    bool intact = true;
    double worstKeystroke16 = 0;
    for (const qsizetype mib : {1, 16}) {
        for (const Shape& shape : shapes) {
            Source source;
            QString text = shape.make(mib << 20, source);
            RowWrap wrap(measure, width);
            std::vector<double> scratch;
            for (int round = 0; round < rounds; ++round) {
                const auto start = Clock::now();
                wrap.Reset(text);
                scratch.push_back(Milliseconds(Clock::now() - start));
            }
            const qsizetype rows = wrap.RowCount();

            // A character typed in the middle and taken away again, each brought into the rows.
            std::vector<double> keys;
            const qsizetype middle = text.size() / 2;
            for (int key = 0; key < keystrokes; ++key) {
                const qsizetype at = middle + key % 7;
                text.insert(at, QChar(u'x'));
                auto start = Clock::now();
                wrap.Update(text, TextChange {at, 0, 1});
                keys.push_back(Milliseconds(Clock::now() - start));
                text.remove(at, 1);
                start = Clock::now();
                wrap.Update(text, TextChange {at, 1, 0});
                keys.push_back(Milliseconds(Clock::now() - start));
            }
            intact = intact && wrap.RowCount() == rows;

            // The same keystroke's edit of the model's text.
            TextModel model;
            model.SetText(text);
            model.MoveCursor(middle);
            std::vector<double> inserts;
            for (int key = 0; key < keystrokes; ++key) {
                const auto start = Clock::now();
                model.Insert(QStringLiteral("x"));
                inserts.push_back(Milliseconds(Clock::now() - start));
                model.Backspace();
            }

            const double worst = *std::max_element(keys.begin(), keys.end());
            if (mib == 16)
                worstKeystroke16 = std::max(worstKeystroke16, Median(keys));
            std::printf("%-7s %5lld %10lld %10.1f %12.4f %12.4f %12.4f\n", shape.name, static_cast<long long>(mib),
                        static_cast<long long>(rows), Median(scratch), Median(keys), worst, Median(inserts));
        }
    }
    std::printf("goal: keystroke well under 1 ms at 16 MiB (slowest median here %.4f ms)%s\n", worstKeystroke16,
                intact ? "" : "  (INVALID RUN: rows changed)");
    return 0;
}
