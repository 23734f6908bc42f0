#pragma once

#include "history/matrix_rows.h"
#include "platform/large_block_allocator.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <functional>
#include <optional>
#include <vector>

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
    QStringList warnings; // unknown applications and resources, repeated rule names
};

// What the company has, for telling a rule that names something else: its
// applications, and its resources as "APP:RESOURCE".
struct CompanyRights {
    QStringList applications;
    QSet<QString> resources;
};

// Reads one record (the fields of a line) as a rule; throws RunError
// (InvalidProcedureCall) naming the line for a malformed one.
SodRule parseSodRule(const QStringList& fields, int line);

// Reads the rules file under the standard error handling: a malformed rule is
// a run error naming its line; Ignore skips it, Retry reads the file again,
// Abort gives up (nullopt). A file that cannot be read as a rules file at all
// (missing, not text, no header line) gives nullopt after its question. A rule naming an
// application or a resource the company does not have is kept with a warning:
// it matches nothing there. Traced as "modHistory.ReadSodRules".
std::optional<SodRules> ReadSodRules(const QString& path, const CompanyRights& company);

// One user holding a resource of side A and one of side B: the rule's
// position and the two matrix rows.
struct Conflict {
    int rule = 0;
    quint32 rowA = 0;
    quint32 rowB = 0;
};

// The conflicts found: a broad rule finds millions.
using ConflictList = platform::LargeVector<Conflict>;

// Hands every conflict of every rule to found, by rule, then user ID,
// keeping none: what it holds is bounded by the matrix (a few numbers per
// row and per application and resource), however many conflicts there are.
void forEachConflict(const QList<SodRule>& rules, const MatrixRows& matrix,
                     const std::function<void(const Conflict&)>& found);
// Every conflict of every rule, by rule, then user ID.
ConflictList findConflicts(const QList<SodRule>& rules, const MatrixRows& matrix);

const QStringList& sodColumns();
// The values of a conflict's result row, in the order of sodColumns().
using ConflictRow = std::array<QStringView, 10>;
ConflictRow conflictRow(const Conflict& conflict, const QList<SodRule>& rules,
                        const MatrixRows& matrix);
// Defines result with the columns of sodColumns() and opens it empty.
void defineConflictTable(MemoryTable& result);
// The conflicts as a table with the columns of sodColumns(), one row each.
void fillConflictTable(const ConflictList& conflicts, const QList<SodRule>& rules,
                       const MatrixRows& matrix, MemoryTable& result);

// Both in one: what the report and the window show.
void checkDuties(const QList<SodRule>& rules, const MatrixRows& matrix, MemoryTable& result);

} // namespace history
