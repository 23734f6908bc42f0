/*
 * Builds an in-memory table with the security matrix layout and fills it with a small fixed set of
 * rows for tests. defineMatrix declares an integer row number followed by nine text fields with
 * their widths, then opens the table. addMatrixRow writes one row through the add, set and update
 * cycle, and fillSampleMatrix runs the two in order. addMatrixRow therefore needs a table already
 * defined and opened.
 */
#pragma once

#include "security/memory_table.h"

#include <QString>
#include <array>
#include <initializer_list>

namespace security::testing {

// The fields of the security matrix, with LineNo numbering the rows.
inline void defineMatrix(MemoryTable& table) {
    using Type = MemoryTable::FieldType;
    table.clear();
    table.appendField(QStringLiteral("LineNo"), Type::Integer, 4);
    // Widths are in characters; longer text is cut to the width when stored.
    const std::array<std::pair<const char*, int>, 9> texts = {{{"UserID", 10},
                                                               {"UserName", 60},
                                                               {"SecGrpID", 20},
                                                               {"SecGrpName", 60},
                                                               {"AppID", 10},
                                                               {"AppName", 60},
                                                               {"AppVersion", 10},
                                                               {"ResID", 60},
                                                               {"ResDesc", 100}}};
    for (const auto& [name, width] : texts)
        table.appendField(QString::fromLatin1(name), Type::Text, width);
    table.open();
}

// One matrix row: UserID, UserName, SecGrpID, SecGrpName, AppID, AppName,
// AppVersion, ResID, ResDesc.
using MatrixRow = std::array<const char*, 9>;

inline void addMatrixRow(MemoryTable& table, const MatrixRow& row) {
    table.addNew();
    // rowCount() does not yet include the pending row, so on an unfiltered table the first row
    // gets 1 and the fourth gets 4.
    table.setInt(0, table.rowCount() + 1);
    // Entry i of the row goes to field i + 1, because field 0 is the row number.
    for (std::size_t i = 0; i < row.size(); ++i)
        table.setText(int(i) + 1, QString::fromUtf8(row[i]));
    table.update();
}

// A small matrix: three users, two applications, shared groups and resources.
inline void fillSampleMatrix(MemoryTable& table) {
    defineMatrix(table);
    // The rows cover cases the view tests need: a lower-case user ID, a resource ID that extends
    // another (GLBATCH2), the same resource under a second application, and non-ASCII text.
    const MatrixRow rows[] = {
        {"MWILSON", "Mary Wilson", "GLADMIN", "GL administrators", "GL", "General Ledger", "71A",
         "GLBATCH", "Post batches"},
        {"MWILSON", "Mary Wilson", "GLADMIN", "GL administrators", "GL", "General Ledger", "71A",
         "GLACCT", "Accounts"},
        {"MWILSON", "Mary Wilson", "ARCLERK", "AR clerks", "AR", "Accounts Receivable", "71A",
         "ARINV", "Invoices"},
        {"bclark", "Bob Clark", "GLVIEW", "GL viewers", "GL", "General Ledger", "71A", "GLACCT",
         "Accounts"},
        {"ADAVIS", "Ann Davis", "GLADMIN", "GL administrators", "GL", "General Ledger", "71A",
         "GLBATCH", "Post batches"},
        {"ADAVIS", "Ann Davis", "GLADMIN", "GL administrators", "GL", "General Ledger", "71A",
         "GLBATCH2", "Unknown Resource"},
        {"ADAVIS", "Ann Davis", "ARCLERK", "AR clerks", "AR", "Accounts Receivable", "71A",
         "GLBATCH", "Ünïcode batches"},
    };
    for (const MatrixRow& row : rows)
        addMatrixRow(table, row);
}

} // namespace security::testing
