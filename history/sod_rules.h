#pragma once

#include "history/matrix_rows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class MemoryTable;

// Segregation of duties: rules naming two sets of rights no user may hold
// together, read from a CSV file
//   Rule,Severity,SideA,SideB
//   SOD-01,High,AS:ASUSERS AS:ASGROUPS,GL:*
// A side is one or more APP:RESOURCE separated by blanks; APP:* stands for
// every resource of the application.
namespace history {

struct SodSide {
    QString app;
    QString resource; // "*": every resource of app
};

struct SodRule {
    int line = 0;
    QString name;
    QString severity; // "High", "Medium" or "Low"
    QList<SodSide> sideA;
    QList<SodSide> sideB;
};

struct SodRules {
    QList<SodRule> rules;
    QStringList warnings; // unknown applications, repeated rule names
};

// Reads one record (the fields of a line) as a rule; throws RunError
// (InvalidProcedureCall) naming the line for a malformed one.
SodRule parseSodRule(const QStringList& fields, int line);

// Reads the rules file under the standard error handling: a malformed rule is
// a run error naming its line; Ignore skips it, Retry reads the file again,
// Abort gives up (nullopt). A rule naming an application not in
// knownApplications is kept with a warning. Traced as
// "modHistory.ReadSodRules".
std::optional<SodRules> ReadSodRules(const QString& path, const QStringList& knownApplications);

// Every user holding a resource of side A and one of side B, one row per
// pair: the columns of sodColumns(), by rule, then user.
void checkDuties(const QList<SodRule>& rules, const MatrixRows& matrix, MemoryTable& result);
const QStringList& sodColumns();

} // namespace history
