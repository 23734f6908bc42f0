/*
 * Builds the per-user summary of duty conflicts. summariseConflicts finds the needed fields of the
 * conflicts table by name and folds each row into an accumulator keyed by user ID. It then
 * rebuilds the summary table from those accumulators. severityRank decides which severity text is
 * kept as a user's highest, and dutySummaryColumns gives the field names in the order they are
 * appended.
 */
#include "history/duty_summary.h"

#include "security/memory_table.h"

#include <QSet>
#include <array>
#include <map>

namespace history {

const QStringList& dutySummaryColumns() {
    static const QStringList columns{
        QStringLiteral("UserID"), QStringLiteral("UserName"), QStringLiteral("RulesBroken"),
        QStringLiteral("HighestSeverity"), QStringLiteral("ConflictingRights")};
    return columns;
}

// Gives 0 for High, 1 for Medium and 2 for Low after trimming and ignoring case, and 3 for
// anything else, so lower means more severe; for example " medium " gives 1.
int severityRank(const QString& severity) {
    static const std::array<QLatin1String, 3> order{QLatin1String("High"), QLatin1String("Medium"),
                                                    QLatin1String("Low")};
    const QString text = severity.trimmed();
    for (int rank = 0; rank < int(order.size()); ++rank)
        if (text.compare(order[std::size_t(rank)], Qt::CaseInsensitive) == 0)
            return rank;
    return int(order.size());
}

namespace {

struct UserConflicts {
    QString name;
    QSet<QString> rules;
    QString severity;
    // -1 means no row has been seen yet, so the first row's severity is taken even when it ranks
    // 3.
    int rank = -1; // none yet
    QSet<std::pair<QString, QString>> rights;
};

// Throws naming the missing field instead of returning -1. Because every lookup runs before
// summary.clear(), a table lacking any of the six fields leaves summary untouched.
int fieldOf(const MemoryTable& table, const QString& name) {
    const int field = table.fieldIndex(name);
    if (field < 0)
        throw RunError(err::ItemNotFound, QStringLiteral("The table has no field %1").arg(name));
    return field;
}

} // namespace

void summariseConflicts(const MemoryTable& conflicts, MemoryTable& summary) {
    const int rule = fieldOf(conflicts, QStringLiteral("Rule"));
    const int severity = fieldOf(conflicts, QStringLiteral("Severity"));
    const int userId = fieldOf(conflicts, QStringLiteral("UserID"));
    const int userName = fieldOf(conflicts, QStringLiteral("UserName"));
    const std::array<std::pair<int, int>, 2> sides{
        std::pair{fieldOf(conflicts, QStringLiteral("AppA")),
                  fieldOf(conflicts, QStringLiteral("ResourceA"))},
        std::pair{fieldOf(conflicts, QStringLiteral("AppB")),
                  fieldOf(conflicts, QStringLiteral("ResourceB"))}};

    // std::map keeps users ordered by their ID text, which is the order the rows are written. A
    // user's name is the first non-empty name seen.
    std::map<QString, UserConflicts> users;
    for (int row = 0; row < conflicts.rowCount(); ++row) {
        UserConflicts& user = users[conflicts.valueAt(row, userId).toString()];
        if (user.name.isEmpty())
            user.name = conflicts.valueAt(row, userName).toString();
        user.rules.insert(conflicts.valueAt(row, rule).toString());
        const QString level = conflicts.valueAt(row, severity).toString();
        const int rank = severityRank(level);
        // Only a strictly lower rank replaces the kept text, so among equal ranks the first
        // wording stays; for example Low, then HIGH, then High keeps "HIGH".
        if (user.rank < 0 || rank < user.rank) {
            user.rank = rank;
            user.severity = level;
        }
        for (const auto& [app, resource] : sides)
            user.rights.insert({conflicts.valueAt(row, app).toString(),
                                conflicts.valueAt(row, resource).toString()});
    }

    const QStringList& columns = dutySummaryColumns();
    summary.clear();
    // Text widths are copied from the source fields but held at no less than 1.
    summary.appendField(columns[0], MemoryTable::FieldType::Text,
                        std::max(conflicts.field(userId).width, 1));
    summary.appendField(columns[1], MemoryTable::FieldType::Text,
                        std::max(conflicts.field(userName).width, 1));
    summary.appendField(columns[2], MemoryTable::FieldType::Integer);
    summary.appendField(columns[3], MemoryTable::FieldType::Text,
                        std::max(conflicts.field(severity).width, 1));
    summary.appendField(columns[4], MemoryTable::FieldType::Integer);
    summary.open();
    for (const auto& [id, user] : users) {
        summary.addNew();
        summary.setText(0, id);
        summary.setText(1, user.name);
        summary.setInt(2, int(user.rules.size()));
        summary.setText(3, user.severity);
        summary.setInt(4, int(user.rights.size()));
        summary.update();
    }
}

} // namespace history
