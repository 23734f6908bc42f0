/*
 * Checks that each modADO create function defines its MemoryTable with the expected fields, by
 * name, type and width and in order, and leaves the table open and empty. Each create runs twice,
 * with a row added in between, so that a second create is shown to rebuild the table and not
 * extend it. The checks on the scripted dialogs and on modStack show that creating handles no
 * error and leaves nothing on the call stack. A second test shows that recreating the security
 * table also clears its filter and restarts LineNo numbering from 1.
 */
#include "platform/testing/scripted_dialogs.h"
#include "security/security_tables.h"
#include "spine/call_stack.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Type = MemoryTable::FieldType;

// One field as the create function must define it: its name, its type and its width.
struct Expected {
    const char* name;
    Type type;
    int width;
};

// Pairs a table's create function with the accessor that returns its table by reference, so the
// same table object is checked after each create.
struct Definition {
    const char* table;
    std::function<void()> create;
    std::function<MemoryTable&()> get;
    std::vector<Expected> fields;
};

TEST(SecurityTables, CreateDefinesTheFieldsInOrderAndOpensEmpty) {
    // Records every dialog that would be asked, so the end of the test can show that no error
    // handler asked anything.
    platform::testing::ScriptedDialogs dialogs;
    const std::vector<Definition> definitions = {
        {"security",
         modADO::CreateSecurity,
         modADO::securityTable,
         {{"LineNo", Type::Integer, 4},
          {"UserID", Type::Text, 10},
          {"UserName", Type::Text, 60},
          {"SecGrpID", Type::Text, 20},
          {"SecGrpName", Type::Text, 60},
          {"AppID", Type::Text, 10},
          {"AppName", Type::Text, 60},
          {"AppVersion", Type::Text, 10},
          {"ResID", Type::Text, 60},
          {"ResDesc", Type::Text, 100}}},
        {"modules",
         modADO::CreateModules,
         modADO::moduleTable,
         {{"AppID", Type::Text, 10}, {"AppName", Type::Text, 60}}},
        {"profiles",
         modADO::CreateProfiles,
         modADO::profileTable,
         {{"ProfileID", Type::Text, 10}, {"AppID", Type::Text, 10}, {"ProfDesc", Type::Text, 60}}},
        {"resources",
         modADO::CreateResources,
         modADO::resourceTable,
         {{"ResourceID", Type::Text, 10},
          {"AppID", Type::Text, 10},
          {"AppVer", Type::Text, 10},
          {"RscDesc", Type::Text, 60}}},
        {"logs",
         modADO::CreateLogs,
         modADO::logTable,
         {{"FileType", Type::Text, 10},
          {"FileDate", Type::Text, 20},
          {"FileName", Type::Text, 4096},
          {"FileSize", Type::Text, 12}}},
    };
    for (const Definition& d : definitions) {
        // Failures inside this loop name the table they came from.
        SCOPED_TRACE(d.table);
        // Twice: the second run must redefine, not append to, the fields and
        // start again from an empty table.
        for (int run = 0; run < 2; ++run) {
            d.create();
            MemoryTable& table = d.get();
            ASSERT_TRUE(table.isOpen());
            EXPECT_EQ(table.rowCount(), 0);
            // An assertion, not an expectation: stopping here keeps the loop below from reading
            // past the end of d.fields.
            ASSERT_EQ(table.fieldCount(), int(d.fields.size()));
            for (int i = 0; i < table.fieldCount(); ++i) {
                EXPECT_EQ(table.field(i).name, QString::fromLatin1(d.fields[i].name));
                EXPECT_EQ(table.field(i).type, d.fields[i].type);
                EXPECT_EQ(table.field(i).width, d.fields[i].width);
            }
            // The last field of every definition is Text, so setText on it fits each table; the
            // stored row is what the second run must no longer find.
            table.addNew();
            table.setText(table.fieldCount() - 1, u"left over");
            table.update();
        }
    }
    EXPECT_TRUE(dialogs.asked.isEmpty()) << "no error was handled";
    // Every create has returned, so the depth must be back to zero.
    EXPECT_EQ(modStack::Depth(), 0);
}

TEST(SecurityTables, RecreatingTheSecurityTableRestartsItsRows) {
    modADO::CreateSecurity();
    MemoryTable& table = modADO::securityTable();
    // Set before any row is added, so the recreate below must drop the filter as well as the rows.
    table.setFilter(QStringLiteral("UserID='BOB'"));
    for (const char* user : {"ADA", "BOB"}) {
        table.addNew();
        table.setValue(QStringLiteral("LineNo"), table.rowCount() + 1);
        table.setValue(QStringLiteral("UserID"), QString::fromLatin1(user));
        table.update();
    }
    modADO::CreateSecurity();
    EXPECT_EQ(table.filter(), QString());
    EXPECT_EQ(table.rowCount(), 0);
    table.addNew();
    // The recreate left rowCount() at 0, so this LineNo is 0 + 1 = 1, and integer(0) reads it back
    // from the first field.
    table.setValue(QStringLiteral("LineNo"), table.rowCount() + 1);
    table.update();
    EXPECT_EQ(table.integer(0), 1);
}

} // namespace
