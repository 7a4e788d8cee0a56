#pragma once

#include <optional>

#include <QStringList>

// The program has two options of its own, --help and --version, answered on stdout without
// a window and without a display. Everything else on the command line is Qt's to take
// (-platform, -style, -session from a session manager...); an argument that neither Qt
// nor the program knows ends the start with exit code 2 and a usage message on stderr.
//
// Called twice. First with argv, before the application object exists: every argument is
// checked there (valid UTF-8, no longer than a path may be), Qt's own options are set
// aside by the names Qt knows, and whatever is left must be ours, so that a bad command
// line is answered before any platform is tried, with or without a display. Then with
// QCoreApplication::arguments(), once the platform has taken what it knows: what the X11
// platform alone takes (-display, -geometry...) is left over on any other platform, and
// is refused there. Each returns the exit code when the program is to end there.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);
std::optional<int> AnswerCommandLine(const QStringList& arguments);

// argv without the options Qt takes out of it and their values, argv[0] first; as
// Qt would leave it on the X11 platform, where it takes the most. missingValue names a
// last argument that is Qt's option but lacks the value it takes.
struct ArgumentsBesideQts {
    QStringList ours;
    QString missingValue;
};
ArgumentsBesideQts SetQtOptionsAside(int argc, const char* const* argv);
