#pragma once

#include <QStringList>
#include <optional>

// The program's own command line: --help and --version are answered on
// standard output without opening a window (and without a display); every
// other argument is left to Qt, which takes its own options (-platform ...),
// and what Qt leaves is refused.
namespace modStartup {

// The exit status when the command line was answered, else nothing.
std::optional<int> AnswerCommandLine(int argc, char** argv);

// The arguments left once the application took Qt's own: any beyond the
// program's name is said on standard error and ends the run with status 2,
// before a window opens.
std::optional<int> RefuseLeftoverArguments(const QStringList& arguments);

} // namespace modStartup
