#pragma once

#include <QString>
#include <vector>

// The text of a table filter: conditions Field='value' joined by " And " ("And"
// in any case, with blanks around it); a quote inside a value is written twice.
// Only the syntax is checked here: which fields exist and what their values
// mean is the table's business.
namespace table_filter {

struct Condition {
    QString field;
    QString value; // as written, with doubled quotes made single
};

// The conditions of expression in order; none for "" or blanks. A syntax error
// is a RunError InvalidProcedureCall naming the expression and the fault.
std::vector<Condition> parse(const QString& expression);

// The error of a filter that cannot be applied, for the table to raise too.
[[noreturn]] void raiseBadFilter(const QString& expression, const QString& reason);

} // namespace table_filter
