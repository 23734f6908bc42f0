// The duty conflicts by user, and the headings the audit tables show people.

#include "export/table_print.h"
#include "history/audit_captions.h"
#include "history/duty_summary.h"
#include "history/history_reports.h"
#include "history/sod_rules.h"
#include "platform/xlsx_reader.h"
#include "security/memory_table.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace history;

namespace {

// Rule, Severity, UserID, UserName, AppA, ResourceA, GroupA, AppB, ResourceB, GroupB
using ConflictLine = std::array<const char*, 10>;

void fill(MemoryTable& conflicts, std::initializer_list<ConflictLine> lines) {
    defineConflictTable(conflicts);
    for (const ConflictLine& line : lines) {
        conflicts.addNew();
        for (int f = 0; f < int(line.size()); ++f)
            conflicts.setText(f, QString::fromLatin1(line[std::size_t(f)]));
        conflicts.update();
    }
}

QStringList rowsOf(const MemoryTable& table) {
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList values;
        for (int f = 0; f < table.fieldCount(); ++f)
            values << table.valueAt(row, f).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

// Users by ID; a rule broken through several groups or pairs of rights counts
// once, and so does a right on both sides or in several conflicts; severities
// rank High, Medium, Low in any case, then any other text.
TEST(DutySummary, CountsRulesAndRightsOncePerUserAndRanksSeverities) {
    MemoryTable conflicts;
    fill(conflicts,
         {
             {"SOD-02", "Low", "ZED", "Zed", "GL", "GLPOST", "G1", "AP", "APVEND", "G2"},
             {"SOD-01", "High", "ALICE", "Alice", "AS", "ASUSERS", "ADM", "GL", "GLPOST", "G1"},
             {"SOD-01", "High", "ALICE", "Alice", "AS", "ASUSERS", "ADM2", "GL", "GLPOST", "G1"},
             {"SOD-02", "Low", "ALICE", "Alice", "GL", "GLPOST", "G1", "AP", "APVEND", "G2"},
             {"SOD-03", "medium", "BOB", "Bob", "AR", "ARCUST", "G3", "AR", "ARPOST", "G3"},
             {"SOD-04", "Low", "BOB", "Bob", "AR", "ARPOST", "G3", "GL", "GLPOST", "G1"},
             {"SOD-05", "Critical", "CAROL", "Carol", "AS", "ASAUTH", "G4", "AS", "ASAUTH", "G5"},
             {"SOD-05", "Critical", "ZED", "Zed", "AS", "ASAUTH", "G4", "AS", "ASAUTH", "G5"},
         });
    MemoryTable summary;
    summariseConflicts(conflicts, summary);
    QStringList fields;
    for (int f = 0; f < summary.fieldCount(); ++f)
        fields << summary.field(f).name;
    EXPECT_EQ(fields, dutySummaryColumns());
    EXPECT_EQ(summary.field(2).type, MemoryTable::FieldType::Integer);
    EXPECT_EQ(rowsOf(summary), (QStringList{
                                   QStringLiteral("ALICE|Alice|2|High|3"),
                                   QStringLiteral("BOB|Bob|2|medium|3"),
                                   QStringLiteral("CAROL|Carol|1|Critical|1"),
                                   QStringLiteral("ZED|Zed|2|Low|3"),
                               }));

    // No conflicts: no users, the columns all the same.
    MemoryTable none, empty;
    fill(none, {});
    summariseConflicts(none, empty);
    EXPECT_EQ(empty.fieldCount(), dutySummaryColumns().size());
    EXPECT_EQ(empty.rowCount(), 0);

    // A table that is not a conflicts table is refused, not misread.
    MemoryTable other;
    other.appendField(QStringLiteral("UserID"), MemoryTable::FieldType::Text, 8);
    other.open();
    EXPECT_THROW(summariseConflicts(other, summary), RunError);
}

TEST(AuditCaptions, ReadAsTheMatrixDoesAndNameTheSides) {
    const struct {
        const char* field;
        const char* caption;
    } cases[] = {
        {"UserID", "User ID"},
        {"SecGrpID", "Group"},
        {"SecGrpName", "Group Name"},
        {"ResDesc", "Resource Name"},
        {"AppA", "Module A"},
        {"ResourceB", "Resource B"},
        {"GroupB", "Group B"},
        {"Rule", "Rule"},
        {"Change", "Change"},
        {"RulesBroken", "Rules Broken"},
        {"ConflictingRights", "Conflicting Rights"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(auditCaption(QString::fromLatin1(c.field)), QString::fromLatin1(c.caption))
            << c.field;

    // The printed pages of the conflicts are headed so; the matrix's own
    // printing keeps its captions.
    MemoryTable conflicts;
    fill(conflicts, {});
    QStringList printed;
    for (const print::Column& column :
         modExport::printLayout(conflicts, dutiesPrintTitle({}, 3, 0), auditCaption).columns)
        printed << column.caption;
    EXPECT_EQ(printed, (QStringList{QStringLiteral("Rule"), QStringLiteral("Severity"),
                                    QStringLiteral("User ID"), QStringLiteral("User Name"),
                                    QStringLiteral("Module A"), QStringLiteral("Resource A"),
                                    QStringLiteral("Group A"), QStringLiteral("Module B"),
                                    QStringLiteral("Resource B"), QStringLiteral("Group B")}));
    EXPECT_EQ(modExport::printLayout(conflicts, {}).columns[4].caption, QStringLiteral("AppA"));
    // Printed columns are sized by what they hold: the user ID is never cut, and
    // a severity takes less room than a user's name.
    MemoryTable named;
    fill(named,
         {{"EXAMPLE-01 Security administration", "High", "MWILSON", "Margaret Wilson-Hargreaves",
           "AS", "ASUSERS", "ADMIN", "AS", "ASGROUPS", "ADMIN"}});
    const print::TableLayout layout = modExport::printLayout(named, {}, auditCaption);
    EXPECT_EQ(layout.columns[2].mustFit, QStringLiteral("MWILSON"));
    EXPECT_LT(layout.columns[1].width, layout.columns[3].width);

    // A count's caption is wider than its digits: it is printed whole.
    MemoryTable summary;
    summariseConflicts(conflicts, summary);
    EXPECT_EQ(modExport::printLayout(summary, {}, auditCaption).columns[4].mustFit,
              QStringLiteral("Conflicting Rights"));
}

// The summary's workbook: the captions in the header band, the counts as
// numbers under them.
TEST(DutySummary, WorkbookHasCaptionsAndNumbers) {
    MemoryTable conflicts, summary;
    fill(conflicts,
         {{"SOD-01", "High", "ALICE", "Alice", "AS", "ASUSERS", "ADM", "GL", "GLPOST", "G1"}});
    summariseConflicts(conflicts, summary);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("by user.xlsx"));
    MatrixSource source;
    source.label = QStringLiteral("the company");
    source.companyName = QStringLiteral("Sample Ltd");
    writeDutySummaryWorkbook(path, summary, source, 4, false);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    platform::xlsx::Reader reader(file.readAll());
    const QList<platform::xlsx::SheetRow> rows = reader.rows(0);
    const auto row = [&](int number) {
        for (const platform::xlsx::SheetRow& r : rows)
            if (r.number == number)
                return r.cells;
        return QStringList();
    };
    EXPECT_EQ(row(2).value(1), QStringLiteral("Sample Ltd"));
    EXPECT_EQ(row(7).mid(1),
              (QStringList{QStringLiteral("User ID"), QStringLiteral("User Name"),
                           QStringLiteral("Rules Broken"), QStringLiteral("Highest Severity"),
                           QStringLiteral("Conflicting Rights")}));
    EXPECT_EQ(row(11).mid(1),
              (QStringList{QStringLiteral("ALICE"), QStringLiteral("Alice"), QStringLiteral("1"),
                           QStringLiteral("High"), QStringLiteral("2")}));
}
