#pragma once

#include <QString>
#include <QStringList>

class MemoryTable;

// The duty conflicts by user: who breaks rules, how many and how badly, for
// the reader who starts from the people rather than from the rules.
namespace history {

// UserID, UserName, RulesBroken, HighestSeverity, ConflictingRights.
const QStringList& dutySummaryColumns();

// The order of severities, most severe first: High, Medium, Low (in any
// case), then any other text.
int severityRank(const QString& severity);

// Fills summary (defined with dutySummaryColumns() and opened here) with one
// row per user of conflicts (a table with the fields of sodColumns()), by
// user ID: the number of distinct rules the user breaks, the most severe of
// their severities, and the number of distinct rights (application and
// resource, on either side of a rule, whatever group grants them) that take
// part in any of the user's conflicts. The visible rows of conflicts are read.
void summariseConflicts(const MemoryTable& conflicts, MemoryTable& summary);

} // namespace history
