#pragma once

class QCommandLineParser;

// The history commands of quorvane-report:
//   --snapshot            keep the matrix of the signed-on company
//   --snapshots           list what is kept
//   --forget ID           remove one snapshot
//   --compare OLD [NEW]   rows added and removed between two matrices; OLD and
//                         NEW are snapshot IDs, dates (YYYY-MM-DD: the latest
//                         snapshot on or before) or CSV files written by
//                         --csv; without NEW, the signed-on company
//   --sod FILE            segregation-of-duties conflicts of the company
// --csv and --xlsx receive the result (CSV to standard output without
// either); --history DATABASE names another history database.
namespace report {

// Declares the options on the report's parser.
void addHistoryOptions(QCommandLineParser& parser);

// Runs the history command given, if any, and returns 0 when it is done; -1
// when no history command was given. A failure ends with report::Exit.
int runHistoryCommands(const QCommandLineParser& parser);

} // namespace report
