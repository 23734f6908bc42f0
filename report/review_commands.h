#pragma once

class QCommandLineParser;

// The access-review commands of quorvane-report:
//   --review-start FILE   write a review file (a workbook, or CSV when FILE
//                         ends in .csv) of every authorisation of the users
//                         --from..--to (and --module), and record the review
//   --review-import FILE  keep the decisions of a filled review file
//   --review-apply [ID]   remove the authorisations marked Revoke (the latest
//                         imported review without ID); --dry-run lists them
//   --reviews             list the reviews and where they stand
//   --review-report ID    the decisions and what became of them, to --csv
//                         or --xlsx (CSV on standard output without either)
// --reviewer NAME names who reviews (or imports); --review ID names the
// review a CSV belongs to; --history DATABASE the history.
namespace report {

void addReviewOptions(QCommandLineParser& parser);

// Runs the review command given, if any, and returns its exit status; -1
// when no review command was given. A failure ends with report::Exit.
int runReviewCommands(const QCommandLineParser& parser);

} // namespace report
