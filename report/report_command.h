#pragma once

// quorvane-report's command line: reads the application's arguments, runs the
// one command they name (a history command, else the matrix) and returns the
// exit status (report::ExitStatus). Modal questions are never asked: run
// errors are printed and end the command.
namespace report {

int run();

} // namespace report
