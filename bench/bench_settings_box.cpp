// A settings file whose second line is a long run of digits, read at the window's first
// showing with the real message box: the time from show() until the box is up and active,
// from the click on OK until show() returns, the box's size and text length, and the
// process's peak resident memory after each case.
//
//   bench_settings_box [MiB ...]        (default: 1 16)

#include "qt/form1.h"
#include "form/settings_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

long PeakMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void Run(int mebibytes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "bench_settings_box: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    file.write("[SETTINGS]\r\n" + QByteArray(mebibytes << 20, '7') + "\r\n443\r\n55\r\n");
    file.close();
    UseSettingsFilePath(path.toStdString());

    Form1Window form;
    Clock::time_point up{};
    Clock::time_point ok{};
    QSize size;
    qsizetype length = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isActiveWindow() || ok != Clock::time_point{})
            return;
        up = Clock::now();
        size = box->size();
        length = box->text().size();
        ok = Clock::now();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(1);
    const Clock::time_point start = Clock::now();
    form.show();
    const Clock::time_point shown = Clock::now();
    poll.stop();
    if (up == Clock::time_point{}) {
        std::fprintf(stderr, "bench_settings_box: no box for %d MiB\n", mebibytes);
        std::exit(1);
    }
    std::printf("%3d MiB line: box up and active after %.3f s, show() back %.3f s after OK; "
                "box %dx%d, %lld characters; peak memory %ld MiB\n",
                mebibytes, Seconds(up - start), Seconds(shown - ok), size.width(), size.height(),
                static_cast<long long>(length), PeakMiB());
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeApplication();
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {1, 16};
    std::printf("before: peak memory %ld MiB\n", PeakMiB());
    for (const int mebibytes : sizes)
        Run(mebibytes);
    return 0;
}
