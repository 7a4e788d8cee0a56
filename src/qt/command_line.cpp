#include "qt/command_line.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <QByteArrayView>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>

namespace {

// The longest argument accepted, in bytes: as long as a path may be, the longest thing any
// option takes.
constexpr int maxArgumentBytes = 4096;

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString ProgramName(const QStringList& arguments)
{
    return arguments.isEmpty() ? QStringLiteral("quorvex")
                               : QFileInfo(arguments.constFirst()).fileName();
}

int Refuse(const QString& name, const QString& reason)
{
    Print(stderr, QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(name, reason));
    return 2;
}

// The options Qt 6 takes out of argv itself: QCoreApplication, QGuiApplication and
// QApplication in their constructors, the X11 platform when it is the one made. Qt reads
// each with one dash or two, takes the next argument as the value whatever it looks like,
// and knows "name=value" only where listed so.
struct QtOption {
    std::string_view name;
    bool takesValue;
    bool joinedValue;
};
constexpr std::array qtOptions{
    QtOption{"platform", true, false},      QtOption{"platformpluginpath", true, false},
    QtOption{"platformtheme", true, false}, QtOption{"plugin", true, false},
    QtOption{"qwindowgeometry", true, false}, QtOption{"qwindowicon", true, false},
    QtOption{"qwindowtitle", true, false},  QtOption{"session", true, false},
    QtOption{"style", true, true},          QtOption{"stylesheet", true, true},
    QtOption{"qmljsdebugger", true, true},  QtOption{"reverse", false, false},
    QtOption{"widgetcount", false, false},  QtOption{"testability", false, false},
    QtOption{"qdebug", false, false},       QtOption{"qdevel", false, false},
    // The X11 platform's.
    QtOption{"display", true, false},       QtOption{"name", true, false},
    QtOption{"visual", true, false},        QtOption{"geometry", true, false},
    QtOption{"title", true, false},         QtOption{"icon", true, false},
    QtOption{"nograb", false, false},       QtOption{"dograb", false, false},
};

enum class QtArgument { No, Alone, WithValue, MissingValue };

QtArgument ReadQtOption(std::string_view argument, bool followed)
{
    if (argument.size() < 2 || argument[0] != '-')
        return QtArgument::No;
    std::string_view word = argument.substr(argument[1] == '-' ? 2 : 1);
    for (const QtOption& option : qtOptions) {
        if (word == option.name) {
            if (!option.takesValue)
                return QtArgument::Alone;
            return followed ? QtArgument::WithValue : QtArgument::MissingValue;
        }
        if (option.joinedValue && word.size() > option.name.size() &&
            word.substr(0, option.name.size()) == option.name && word[option.name.size()] == '=')
            return QtArgument::Alone;
    }
    return QtArgument::No;
}

// Answers the arguments that are the program's: none, --help or --version.
std::optional<int> Answer(const QStringList& arguments)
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

    const QString name = ProgramName(arguments);
    if (!parser.parse(arguments))
        return Refuse(name, parser.errorText());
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
    if (!parser.positionalArguments().isEmpty())
        return Refuse(name, QStringLiteral("unexpected argument '%1'")
                                .arg(parser.positionalArguments().constFirst()));
    return std::nullopt;
}

} // namespace

ArgumentsBesideQts SetQtOptionsAside(int argc, const char* const* argv)
{
    ArgumentsBesideQts arguments;
    if (argc > 0)
        arguments.ours.append(QString::fromLocal8Bit(argv[0]));
    for (int i = 1; i < argc; ++i) {
        switch (ReadQtOption(argv[i], i + 1 < argc)) {
        case QtArgument::No:
            arguments.ours.append(QString::fromLocal8Bit(argv[i]));
            break;
        case QtArgument::Alone:
            break;
        case QtArgument::WithValue:
            ++i;
            break;
        case QtArgument::MissingValue:
            arguments.missingValue = QString::fromLocal8Bit(argv[i]);
            break;
        }
    }
    return arguments;
}

std::optional<int> AnswerCommandLine(int argc, const char* const* argv)
{
    const QString name = ProgramName(argc > 0 ? QStringList{QString::fromLocal8Bit(argv[0])}
                                              : QStringList{});
    // An argument is quoted back in a message only once it is known to be readable text of
    // a sensible length; otherwise it is named by its place.
    for (int i = 1; i < argc; ++i) {
        const std::size_t length = std::strlen(argv[i]);
        if (length > std::size_t(maxArgumentBytes))
            return Refuse(name, QStringLiteral("argument %1 is longer than %2 bytes")
                                    .arg(i).arg(maxArgumentBytes));
        if (!QByteArrayView(argv[i], qsizetype(length)).isValidUtf8())
            return Refuse(name, QStringLiteral("argument %1 is not valid UTF-8").arg(i));
    }
    const ArgumentsBesideQts arguments = SetQtOptionsAside(argc, argv);
    if (!arguments.missingValue.isEmpty())
        return Refuse(name, QStringLiteral("Missing value after '%1'.").arg(arguments.missingValue));
    return Answer(arguments.ours);
}

std::optional<int> AnswerCommandLine(const QStringList& arguments)
{
    return Answer(arguments);
}
