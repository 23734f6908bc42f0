/*
 * Turns an audit table's field name into the heading readers see. A fixed list of nine audit-only
 * fields is checked first, and any other field falls through to the security matrix's caption
 * lookup.
 */
#include "history/audit_captions.h"

#include "security/matrix_columns.h"

#include <array>

namespace history {

namespace {

struct Heading {
    const char* field;
    const char* caption;
};

// The fields of the audit tables that are not the matrix's.
constexpr std::array<Heading, 9> Headings = {{
    {"AppA", "Module A"},
    {"ResourceA", "Resource A"},
    {"GroupA", "Group A"},
    {"AppB", "Module B"},
    {"ResourceB", "Resource B"},
    {"GroupB", "Group B"},
    {"RulesBroken", "Rules Broken"},
    {"HighestSeverity", "Highest Severity"},
    {"ConflictingRights", "Conflicting Rights"},
}};

} // namespace

// Matching is exact and case-sensitive, and the first listed field that matches wins.
QString auditCaption(const QString& field) {
    for (const Heading& h : Headings)
        if (field == QLatin1String(h.field))
            return QString::fromLatin1(h.caption);
    return security::captionOfField(field);
}

} // namespace history
