#pragma once

#include <optional>

#include <QStringList>

// The program has two options of its own, --help and --version, answered on stdout without
// a window and without a display. Everything else on the command line is Qt's to take
// (-platform, -style, -session from a session manager...); an argument that neither Qt
// nor the program knows ends the start with exit code 2.
//
// Called twice: with argv before the application object exists, when Qt's own options are
// still among the arguments and an unknown option may yet be one of them; then with
// QCoreApplication::arguments(), once Qt has removed its own. Each returns the exit code
// when the program is to end there.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);
std::optional<int> AnswerCommandLine(const QStringList& arguments);
