#pragma once

#include "history/matrix_rows.h"

#include <QByteArray>

// How a snapshot's matrix is packed into the history database: the distinct
// texts in one compressed block, and the rows in compressed blocks of
// RowsPerBlock rows, each stored column by column as variable-length numbers
// (a column repeats the same few numbers, which compresses to almost nothing).
namespace history::codec {

inline constexpr int RowsPerBlock = 65536;

QByteArray packValues(const QStringList& values);
QByteArray packRows(const std::vector<Row>& rows, size_t first, size_t count);

// Throw RunError(DatabaseFailure) for a damaged block; valueCount bounds the
// numbers a row may hold.
QStringList unpackValues(const QByteArray& block);
void unpackRows(const QByteArray& block, quint32 valueCount, std::vector<Row>& rows);

} // namespace history::codec
