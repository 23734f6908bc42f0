#pragma once

#include <optional>

// The program's own command line: --help and --version are answered on
// standard output without opening a window (and without a display); every
// other argument is left to Qt, which takes its own options (-platform ...),
// and otherwise ignored.
namespace modStartup {

// The exit status when the command line was answered, else nothing.
std::optional<int> AnswerCommandLine(int argc, char** argv);

} // namespace modStartup
