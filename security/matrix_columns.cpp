/*
 * Describes each matrix column once in a constexpr table indexed by MatrixColumn, which fieldName
 * and caption read directly. A static_assert keeps entry i at column i, so indexing by the enum
 * finds the right entry. captionOfField maps a field name to its trimmed caption, and sheetColumns
 * picks and orders the columns the workbook writes.
 */
#include "security/matrix_columns.h"

#include <algorithm>

namespace security {

namespace {

using Type = MemoryTable::FieldType;

// The workbook shows a module's version before its name.
constexpr std::array<MatrixColumnInfo, MatrixColumnCount> Columns = {{
    {LineNo, "LineNo", Type::Integer, 4, "#", 500, -1, "", "", 0},
    {UserID, "UserID", Type::Text, 10, "User ID", 1000, 0, "", "User ID", 10},
    {UserName, "UserName", Type::Text, 60, "User Name", 1500, 1, "", "User Name", 30},
    {SecGrpID, "SecGrpID", Type::Text, 20, "Group ", 1000, 2, "Group", "ID", 10},
    {SecGrpName, "SecGrpName", Type::Text, 60, "Group Name", 1500, 3, "Group", "Name", 30},
    {AppID, "AppID", Type::Text, 10, "Module ID", 1000, 4, "Module", "ID", 10},
    {AppName, "AppName", Type::Text, 60, "Module Name", 2050, 6, "Module", "Description", 30},
    {AppVersion, "AppVersion", Type::Text, 10, "Version", 1000, 5, "Module", "Version", 10},
    {ResID, "ResID", Type::Text, 60, "Resource ID", 1500, 7, "Resource", "ID", 15},
    {ResDesc, "ResDesc", Type::Text, 100, "Resource Name", 3500, 8, "Resource", "Description", 45},
}};

// Evaluated at compile time; a row placed out of enum order stops the build instead of
// mislabelling a column.
constexpr bool inOrder() {
    for (int i = 0; i < MatrixColumnCount; ++i)
        if (Columns[i].column != i)
            return false;
    return true;
}
static_assert(inOrder(), "the columns are listed in the table's order");

} // namespace

const std::array<MatrixColumnInfo, MatrixColumnCount>& matrixColumns() {
    return Columns;
}

// Compares case-sensitively. "SecGrpID" gives "Group", its caption "Group " with the trailing
// space trimmed; an unknown field comes back unchanged.
QString captionOfField(const QString& field) {
    for (const MatrixColumnInfo& c : Columns)
        if (field == QLatin1String(c.field))
            return QString::fromLatin1(c.caption).trimmed();
    return field;
}

// LineNo, at position -1, is left out, and sorting by sheetPosition puts AppVersion (5) before
// AppName (6). The positions are all distinct, so the unstable std::sort still gives one order.
std::vector<MatrixColumn> sheetColumns() {
    std::vector<const MatrixColumnInfo*> written;
    for (const MatrixColumnInfo& c : Columns)
        if (c.sheetPosition >= 0)
            written.push_back(&c);
    std::sort(written.begin(), written.end(),
              [](const auto* a, const auto* b) { return a->sheetPosition < b->sheetPosition; });
    std::vector<MatrixColumn> order;
    for (const MatrixColumnInfo* c : written)
        order.push_back(c->column);
    return order;
}

} // namespace security
