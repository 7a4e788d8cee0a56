/*
 * Turns an argument list into an exit code, or into nullopt when the start is to go on. Both
 * public overloads hand a QStringList to Answer, which parses it afresh and looks for a parse
 * error, then help, then version, then stray arguments; the first that applies decides. The two
 * calls differ only in what a parse error means.
 */
#include "app/command_line.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>

namespace {

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

enum class QtOptions { MayRemain, Removed };

std::optional<int> Answer(const QStringList& arguments, QtOptions qtOptions)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform, -style); read ours the same way,
    // so that -platform is one unknown option rather than eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "A small always-on-top window that converts a number between hex, decimal and\n"
        "character form, byte-swaps a 32-bit value, turns text into a hex byte dump and\n"
        "back, and keeps a scratch memo. Started without options, it opens its window.\n"
        "Qt's own options (-platform, -style, ...) are passed to Qt."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and ends."));
    parser.addOption(help);
    parser.addOption(version);

    const QString name = arguments.isEmpty() ? QStringLiteral("quorvex")
                                             : QFileInfo(arguments.constFirst()).fileName();
    // In the first pass an error gives nullopt even beside --help, so "-platform offscreen --help"
    // gets its help text from the second pass, once -platform is gone.
    if (!parser.parse(arguments)) {
        if (qtOptions == QtOptions::MayRemain)
            return std::nullopt;
        Print(stderr, QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(name, parser.errorText()));
        return 2;
    }
    if (parser.isSet(help)) {
        // Without an application object the parser cannot know the program's name.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), name);
        Print(stdout, text);
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("Quorvex %1\n").arg(QStringLiteral(QUORVEX_VERSION)));
        return 0;
    }
    // The value of a Qt option, such as offscreen after -platform, does not reach this test in the
    // first pass: the unknown option has already made parse fail.
    if (!parser.positionalArguments().isEmpty()) {
        Print(stderr, QStringLiteral("%1: unexpected argument '%2'\nTry '%1 --help'.\n")
                          .arg(name, parser.positionalArguments().constFirst()));
        return 2;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv)
{
    QStringList arguments;
    // argv[0] is kept because the parser takes the first entry as the program's name and does not
    // read it as an argument.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return Answer(arguments, QtOptions::MayRemain);
}

std::optional<int> AnswerCommandLine(const QStringList& arguments)
{
    return Answer(arguments, QtOptions::Removed);
}
