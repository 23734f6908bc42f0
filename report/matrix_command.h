#pragma once

#include "security/matrix_csv.h"

class QCommandLineParser;

// quorvane-report's matrix: the company's security matrix for a selection of
// users and module, written as CSV and/or as the printable workbook of the
// window's Export, optionally narrowed to the rows answering --who-has,
// --group and --user.
namespace report {

// Declares the selection (--from, --to, --module), the outputs and the
// questions on the parser.
void addMatrixOptions(QCommandLineParser& parser);

// The CSV options the command line asks for: --csv-raw, --csv-bom.
security::CsvOptions csvOptions(const QCommandLineParser& parser);

// Writes the matrix; ends with report::Exit on failure.
void runMatrixCommand(const QCommandLineParser& parser);

} // namespace report
