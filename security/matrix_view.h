#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

class MemoryTable;

namespace security {

// One test on a field of a row. Text is compared case-insensitively with the
// value as shown (without padding; integers as digits): `exact` asks for the
// whole value, otherwise the value need only contain the text.
struct Condition {
    int field = 0;
    QString text;
    bool exact = false;
};

// Which rows a view keeps: every row when there is no condition; otherwise the
// rows where any condition holds (anyOf) or where all of them hold.
struct RowFilter {
    std::vector<Condition> conditions;
    bool anyOf = false;

    bool isActive() const { return !conditions.empty(); }
};

// A view over a table that never changes the table: the rows a filter keeps,
// in the order of a sort, as a list of the table's row numbers.
//
// The table is read by committed row in insertion order, so it must have
// neither a filter nor a sort of its own (the security matrix never has).
// The work is done per distinct value, not per cell: a sort ranks each distinct
// value of its field once and places the rows by rank (a stable counting
// sort); a filter tests each distinct value once and then only compares ids.
// The view holds one 32-bit row number per shown row, and nothing at all while
// it shows the table as it is.
class MatrixView {
public:
    MatrixView() = default;

    // Binds the view to table (not owned; nullptr: no rows) and rebuilds it
    // with the sort and filter it has.
    void setTable(const MemoryTable* table);
    const MemoryTable* table() const { return table_; }
    // Rebuilds after the table has changed.
    void refresh();

    // Sorts by field, stably; field -1 is the table's own order. Descending
    // reverses the order of the values; rows of equal value keep the table's
    // order either way.
    void setSort(int field, bool descending);
    int sortField() const { return sortField_; }
    bool sortDescending() const { return descending_; }

    void setFilter(RowFilter filter);
    const RowFilter& filter() const { return filter_; }

    // Shown rows, and the table's row number of shown row `shownRow` (0-based).
    int rowCount() const;
    int tableRow(int shownRow) const;
    // The table's rows, filter or not.
    int totalRows() const { return total_; }
    // The table's row numbers of every shown row, in the shown order.
    std::vector<int> shownRows() const;

    // Heap bytes the view holds on top of the table.
    std::size_t memoryBytes() const;

private:
    void rebuild();
    // The distinct values of a text field, read once per rebuild of the table.
    const QStringList& distinct(int field);

    const MemoryTable* table_ = nullptr;
    int total_ = 0;
    int sortField_ = -1;
    bool descending_ = false;
    RowFilter filter_;
    // Empty with `identity_`: shown row i is table row i (or n-1-i descending).
    bool identity_ = true;
    bool reversed_ = false;
    std::vector<std::uint32_t> shown_;
    std::vector<QStringList> distinct_;
    std::vector<bool> distinctRead_;
};

} // namespace security
