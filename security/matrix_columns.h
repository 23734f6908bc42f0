#pragma once

#include "security/memory_table.h"

#include <QString>
#include <array>
#include <vector>

// The columns of the security matrix, described once: the table's field, the
// grid's caption and width, and the workbook's place, heading and width. The
// retrieval, the grid, the workbook, the CSV, the printed pages and the
// history's reports all read this list; a new column is one entry here plus
// the value the retrieval puts in it.
namespace security {

// The security table's fields, in its order.
enum MatrixColumn {
    LineNo,
    UserID,
    UserName,
    SecGrpID,
    SecGrpName,
    AppID,
    AppName,
    AppVersion,
    ResID,
    ResDesc,
    MatrixColumnCount
};

struct MatrixColumnInfo {
    MatrixColumn column;
    const char* field; // the table's field and the CSV's heading
    MemoryTable::FieldType type;
    int size;                 // the field's size in characters
    const char* caption;      // the grid's and the printed pages' heading
    int gridTwips;            // the grid's design width
    int sheetPosition;        // among the workbook's detail columns, from 0; -1: not written
    const char* sheetGroup;   // the heading over several workbook columns ("Group"), or ""
    const char* sheetCaption; // the workbook's heading under the group
    double sheetWidth;        // the workbook column's width in characters
};

const std::array<MatrixColumnInfo, MatrixColumnCount>& matrixColumns();

inline QString fieldName(MatrixColumn column) {
    return QString::fromLatin1(matrixColumns()[column].field);
}
inline QString caption(MatrixColumn column) {
    return QString::fromLatin1(matrixColumns()[column].caption);
}

// The caption of a table field for people to read: the matrix's caption for a
// field of the matrix (so "SecGrpName" reads "Group Name" wherever it is
// shown), else the field's name.
QString captionOfField(const QString& field);

// The columns the workbook writes, in the workbook's order.
std::vector<MatrixColumn> sheetColumns();

} // namespace security
