/*
 * Defines the field layouts of the five program-wide tables and creates them. Each table is a
 * function-local static that lives for the whole run. The Create procedures clear and redefine a
 * table's fields and then open it, each as a Traced step so that errors reach the user's dialogs.
 * CreateLogs does the same without tracing. The security table's fields come from
 * security::matrixColumns(), in that order.
 */
#include "security/security_tables.h"

#include "security/matrix_columns.h"
#include "spine/traced.h"

#include <span>
#include <vector>

namespace {

using Type = MemoryTable::FieldType;

struct FieldDefinition {
    const char* name;
    Type type;
    int width;
};

constexpr FieldDefinition ModuleFields[] = {
    {"AppID", Type::Text, 10},
    {"AppName", Type::Text, 60},
};

constexpr FieldDefinition ProfileFields[] = {
    {"ProfileID", Type::Text, 10},
    {"AppID", Type::Text, 10},
    {"ProfDesc", Type::Text, 60},
};

constexpr FieldDefinition ResourceFields[] = {
    {"ResourceID", Type::Text, 10},
    {"AppID", Type::Text, 10},
    {"AppVer", Type::Text, 10},
    {"RscDesc", Type::Text, 60},
};

constexpr FieldDefinition LogFields[] = {
    {"FileType", Type::Text, 10},
    {"FileDate", Type::Text, 20},
    // A full path: as long as Linux allows one, so a deep logs folder is listed whole.
    {"FileName", Type::Text, 4096},
    {"FileSize", Type::Text, 12},
};

// Closes the table and gives it exactly these fields, in this order.
void define(MemoryTable& table, std::span<const FieldDefinition> fields) {
    // Clearing first lets a table that was created before be defined again without keeping its old
    // fields.
    table.clear();
    for (const FieldDefinition& f : fields)
        table.appendField(QString::fromLatin1(f.name), f.type, f.width);
}

void create(const char* traceName, MemoryTable& table, std::span<const FieldDefinition> fields) {
    Traced proc(traceName);
    proc.step([&] { define(table, fields); });
    proc.step([&] { table.open(); });
}

} // namespace

namespace modADO {

MemoryTable& securityTable() {
    // A function-local static is built on the first call, so every caller shares the same table.
    static MemoryTable table;
    return table;
}

MemoryTable& moduleTable() {
    static MemoryTable table;
    return table;
}

MemoryTable& profileTable() {
    static MemoryTable table;
    return table;
}

MemoryTable& resourceTable() {
    static MemoryTable table;
    return table;
}

MemoryTable& logTable() {
    static MemoryTable table;
    return table;
}

void CreateSecurity() {
    std::vector<FieldDefinition> fields;
    // The security table's field order, types and sizes follow matrixColumns() entry for entry.
    for (const security::MatrixColumnInfo& c : security::matrixColumns())
        fields.push_back({c.field, c.type, c.size});
    create("modADO.CreateSecurity", securityTable(), fields);
}

void CreateModules() {
    create("modADO.CreateModules", moduleTable(), ModuleFields);
}

void CreateProfiles() {
    create("modADO.CreateProfiles", profileTable(), ProfileFields);
}

void CreateResources() {
    create("modADO.CreateResources", resourceTable(), ResourceFields);
}

void CreateLogs() {
    // No Traced here, so an error from define or open goes straight to the caller.
    define(logTable(), LogFields);
    logTable().open();
}

} // namespace modADO
