// One keystroke until painted in the multi-line view holding 1 MiB of each text shape,
// beside the same keystroke in the toolkit's plain text editor: a character typed in the
// middle of the text and taken away again, each followed by a synchronous repaint of the
// viewport. The view and the editor have the Memo page's memo size and font. Figures are
// medians in milliseconds; the goal is under 16 ms (one frame).
//
// The editor is not timed on a text with no break at all (one unbroken run, the dense
// dump): it lays out a megabyte-long word for many minutes before the first keystroke.
//
//   bench_text_view [MiB] [keystrokes] [editor keystrokes, 0: none]      (defaults: 1, 100, 4)

#include "bench_support.h"
#include "text_shapes.h"
#include "widgets/text_view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

QFont MemoFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(11);
    return font;
}

// Types "x" and takes it away keystrokes times in target, painting viewport after each key.
std::vector<double> Keystrokes(QWidget* target, QWidget* viewport, int keystrokes)
{
    std::vector<double> times;
    for (int key = 0; key < keystrokes; ++key) {
        for (const Qt::Key k : {Qt::Key_X, Qt::Key_Backspace}) {
            const auto start = Clock::now();
            QTest::keyClick(target, k);
            viewport->repaint();
            times.push_back(Milliseconds(Clock::now() - start));
        }
    }
    return times;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const qsizetype mib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int keystrokes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const int editorKeystrokes = argc > 3 ? std::max(0, std::atoi(argv[3])) : 4;
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::printf("keystroke until painted, %lld MiB, 281x121 memo (milliseconds, medians; worst in brackets)\n",
                static_cast<long long>(mib));
    std::printf("%-7s %16s %20s\n", "shape", "view", "plain text editor");
    double slowest = 0;
    for (const Shape& shape : TextShapes()) {
        Source source;
        const QString text = shape.make(mib << 20, source);

        TextView view;
        view.setFont(MemoFont());
        view.resize(281, 121);
        view.Model().SetText(text);
        view.Model().MoveCursor(text.size() / 2);
        view.show();
        view.setFocus();
        view.EnsureCaretVisible();
        QApplication::processEvents();
        const std::vector<double> ours = Keystrokes(&view, view.viewport(), keystrokes);
        const bool intact = view.Model().Text() == text;

        const QString name = QString::fromLatin1(shape.name);
        if (editorKeystrokes == 0 || name == QLatin1String("run") || name == QLatin1String("dense")) {
            slowest = std::max(slowest, Median(ours));
            std::printf("%-7s %8.3f [%6.2f] %20s%s\n", shape.name, Median(ours),
                        *std::max_element(ours.begin(), ours.end()), "not timed", intact ? "" : "  (INVALID: text changed)");
            continue;
        }
        QPlainTextEdit editor;
        editor.setFont(MemoFont());
        editor.resize(281, 121);
        editor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        editor.setPlainText(text);
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(int(text.size() / 2));
        editor.setTextCursor(cursor);
        editor.show();
        editor.setFocus();
        editor.ensureCursorVisible();
        QApplication::processEvents();
        const std::vector<double> theirs = Keystrokes(&editor, editor.viewport(), editorKeystrokes);

        slowest = std::max(slowest, Median(ours));
        std::printf("%-7s %8.3f [%6.2f] %11.1f [%6.1f]%s\n", shape.name, Median(ours),
                    *std::max_element(ours.begin(), ours.end()), Median(theirs),
                    *std::max_element(theirs.begin(), theirs.end()), intact ? "" : "  (INVALID: text changed)");
    }
    std::printf("goal: under 16 ms in the view (slowest median here %.3f ms)\n", slowest);
    return 0;
}
