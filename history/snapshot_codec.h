#pragma once

#include "history/matrix_rows.h"

#include <QByteArray>

// How a snapshot's matrix is packed into the history database: the distinct
// texts in one compressed block, and the rows in compressed blocks of
// RowsPerBlock rows, each stored column by column as variable-length numbers
// (a column repeats the same few numbers, which compresses to almost nothing).
namespace history::codec {

inline constexpr int RowsPerBlock = 65536;
// The longest text a snapshot holds, in UTF-8 bytes; the widest matrix column
// takes 100 characters.
inline constexpr int MaxTextBytes = 4096;

QByteArray packValues(const QStringList& values);
QByteArray packRows(const RowList& rows, size_t first, size_t count);

// Throw RunError(DatabaseFailure) for a damaged block. What the snapshot's
// row says bounds what a block may hold: valueCount is the number of texts
// (and bounds the numbers a row may hold), rowCount the rows of this block.
// A block never uncompresses to more than its header declares, nor declares
// more than its kind can hold or its compressed bytes can make.
QStringList unpackValues(const QByteArray& block, quint64 valueCount);
void unpackRows(const QByteArray& block, quint32 valueCount, quint64 rowCount, RowList& rows);

} // namespace history::codec
