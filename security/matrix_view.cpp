/*
 * Keeps a filtered, sorted list of row indexes over a MemoryTable without copying rows. Filter
 * conditions and text sorts are worked out once per distinct value of a field and then looked up
 * by each row's value id. Distinct lists are read lazily and kept until refresh(). When nothing
 * filters and no reordering is needed, no list is kept at all (identity_, perhaps reversed).
 * setTable, setSort and setFilter each rebuild at once.
 */
#include "security/matrix_view.h"

#include "security/memory_table.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <string_view>

namespace security {

namespace {

using Table = MemoryTable;

bool isText(const Table& table, int field) {
    return table.field(field).type == MemoryTable::FieldType::Text;
}

int intAt(const Table& table, int row, int field) {
    return table.valueAt(row, field).toInt();
}

// A condition made ready for the rows: for a text field a flag per distinct
// value; for an integer field the digits to look for.
struct PreparedCondition {
    int field = 0;
    bool text = true;
    std::vector<std::uint8_t> flags; // by value id
    bool anyFlag = false;
    QByteArray digits; // integer field: what to find in the digits
    bool exact = false;
    bool possible = true; // false: no integer can match the text

    // A text condition looks up the row's value id in flags, and anyFlag rejects every row at once
    // when no value matched. An integer condition formats the number and compares the digits: "12"
    // finds 12, 112 and 1203, while an exact "12" finds only 12.
    bool holds(const Table& table, int row) const {
        if (text)
            return anyFlag && flags[std::size_t(table.textIdAt(row, field))] != 0;
        if (!possible)
            return false;
        char buffer[16];
        const auto [end, ec] =
            std::to_chars(buffer, buffer + sizeof buffer, intAt(table, row, field));
        const std::string_view shown(buffer, std::size_t(end - buffer));
        const std::string_view wanted(digits.constData(), std::size_t(digits.size()));
        return exact ? shown == wanted : shown.find(wanted) != std::string_view::npos;
    }
};

} // namespace

void MatrixView::setTable(const MemoryTable* table) {
    table_ = table;
    refresh();
}

// Drops the cached distinct lists and sizes them only for an open table. Rebuild calls distinct()
// only when the table is open and has rows, so the two vectors always cover every field when they
// are read.
void MatrixView::refresh() {
    distinct_.clear();
    distinctRead_.clear();
    if (table_ != nullptr && table_->isOpen()) {
        distinct_.resize(std::size_t(table_->fieldCount()));
        distinctRead_.assign(std::size_t(table_->fieldCount()), false);
    }
    rebuild();
}

void MatrixView::setSort(int field, bool descending) {
    sortField_ = field;
    descending_ = descending;
    rebuild();
}

void MatrixView::setFilter(RowFilter filter) {
    filter_ = std::move(filter);
    rebuild();
}

int MatrixView::rowCount() const {
    return identity_ ? total_ : int(shown_.size());
}

// With no list, shown rows map to table rows directly or backwards: with 5 rows, shown row 0 is
// table row 4 when reversed.
int MatrixView::tableRow(int shownRow) const {
    if (identity_)
        return reversed_ ? total_ - 1 - shownRow : shownRow;
    return int(shown_[std::size_t(shownRow)]);
}

std::vector<int> MatrixView::shownRows() const {
    std::vector<int> rows(static_cast<std::size_t>(rowCount()));
    for (int i = 0; i < int(rows.size()); ++i)
        rows[std::size_t(i)] = tableRow(i);
    return rows;
}

std::size_t MatrixView::memoryBytes() const {
    std::size_t bytes = shown_.capacity() * sizeof(std::uint32_t) +
                        distinct_.capacity() * sizeof(QStringList) + distinctRead_.capacity() / 8;
    for (const QStringList& values : distinct_) {
        bytes += std::size_t(values.capacity()) * sizeof(QString);
        for (const QString& value : values)
            bytes += std::size_t(value.capacity()) * sizeof(QChar);
    }
    return bytes;
}

const QStringList& MatrixView::distinct(int field) {
    const std::size_t i = std::size_t(field);
    if (!distinctRead_[i]) {
        distinct_[i] = table_->distinctTexts(field);
        distinctRead_[i] = true;
    }
    return distinct_[i];
}

void MatrixView::rebuild() {
    // Swapping with an empty vector releases the old capacity, which clear() would keep.
    std::vector<std::uint32_t>().swap(shown_);
    identity_ = true;
    reversed_ = false;
    total_ = table_ != nullptr && table_->isOpen() ? table_->rowCount() : 0;
    if (total_ == 0)
        return;
    const Table& table = *table_;
    const int fields = table.fieldCount();
    // A sort field past the table's fields is reset to no sort for good, not just for this
    // rebuild.
    if (sortField_ >= fields)
        sortField_ = -1;

    // The filter, tested once per distinct value.
    std::vector<PreparedCondition> conditions;
    for (const Condition& c : filter_.conditions) {
        // Conditions on fields the table lacks are left out.
        if (c.field < 0 || c.field >= fields)
            continue;
        PreparedCondition p;
        p.field = c.field;
        p.exact = c.exact;
        // Only an exact match trims the wanted text; a contains search uses it as typed, spaces
        // included.
        const QString wanted = c.exact ? c.text.trimmed() : c.text;
        if (isText(table, c.field)) {
            const QStringList& values = distinct(c.field);
            p.flags.resize(std::size_t(values.size()));
            for (qsizetype id = 0; id < values.size(); ++id) {
                // Ignoring case, an exact "gl" matches "GL" but not "GLX", while a contains "gl"
                // matches both.
                const bool match = c.exact ? values[id].compare(wanted, Qt::CaseInsensitive) == 0
                                           : values[id].contains(wanted, Qt::CaseInsensitive);
                p.flags[std::size_t(id)] = match ? 1 : 0;
                p.anyFlag = p.anyFlag || match;
            }
        } else {
            p.text = false;
            p.digits = wanted.toLatin1();
            // Only digits and '-' can appear in a formatted int, so text such as "1a" can match no
            // row. Empty text stays possible and, when not exact, matches every number.
            p.possible = wanted.size() == p.digits.size() &&
                         std::all_of(p.digits.cbegin(), p.digits.cend(),
                                     [](char ch) { return (ch >= '0' && ch <= '9') || ch == '-'; });
        }
        conditions.push_back(std::move(p));
    }
    // The view also counts as filtering when the filter is active but none of its conditions names
    // a field the table has. Then keep() accepts every row, or none under anyOf.
    const bool filtering = !conditions.empty() || filter_.isActive();
    const auto keep = [&](int row) {
        if (filter_.anyOf) {
            for (const PreparedCondition& c : conditions)
                if (c.holds(table, row))
                    return true;
            return false;
        }
        for (const PreparedCondition& c : conditions)
            if (!c.holds(table, row))
                return false;
        return true;
    };

    // The sort, ranked once per distinct value.
    std::vector<std::uint32_t> rankOf;
    // Ranks the distinct values ignoring case, with a case-sensitive tie-break: for ids 0 "b", 1
    // "A", 2 "a", the order is 1, 2, 0, so rankOf is [2, 0, 1]. Descending inverts the ranks, so
    // the counting sort needs no separate branch for it.
    bool byText = sortField_ >= 0 && isText(table, sortField_);
    if (byText) {
        const QStringList& values = distinct(sortField_);
        std::vector<std::uint32_t> ids(std::size_t(values.size()));
        std::iota(ids.begin(), ids.end(), 0U);
        std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = values[a].compare(values[b], Qt::CaseInsensitive);
            return c != 0 ? c < 0 : values[a] < values[b];
        });
        rankOf.resize(ids.size());
        for (std::size_t r = 0; r < ids.size(); ++r)
            rankOf[ids[r]] = std::uint32_t(descending_ ? ids.size() - 1 - r : r);
    }

    if (!filtering && !byText) {
        // The table as it is, perhaps reversed: no sort, or a number the rows
        // strictly ascend by (the line number).
        bool ascending = true;
        // The values must strictly ascend: only then does reversing rows equal sorting descending,
        // because equal values would need their runs reversed instead, as done below.
        for (int row = 1; sortField_ >= 0 && ascending && row < total_; ++row)
            ascending = intAt(table, row - 1, sortField_) < intAt(table, row, sortField_);
        if (ascending) {
            reversed_ = descending_;
            return;
        }
    }

    if (!byText) {
        // Table order, an integer field, or no sort: keep the rows in table
        // order, then order them.
        for (int row = 0; row < total_; ++row)
            if (!filtering || keep(row))
                shown_.push_back(std::uint32_t(row));
        if (sortField_ >= 0) {
            std::vector<int> values(shown_.size());
            for (std::size_t i = 0; i < shown_.size(); ++i)
                values[i] = intAt(table, int(shown_[i]), sortField_);
            // Sorting is skipped when the kept rows are already in order. Otherwise a stable sort
            // keeps table order among equal values, and values is refilled in the new order for
            // the run reversal.
            if (!std::is_sorted(values.begin(), values.end())) {
                std::vector<std::uint32_t> order(shown_.size());
                std::iota(order.begin(), order.end(), 0U);
                std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                    return values[a] < values[b];
                });
                std::vector<std::uint32_t> sorted(shown_.size());
                for (std::size_t i = 0; i < order.size(); ++i)
                    sorted[i] = shown_[order[i]];
                shown_.swap(sorted);
                for (std::size_t i = 0; i < order.size(); ++i)
                    values[i] = intAt(table, int(shown_[i]), sortField_);
            }
            if (descending_) {
                // Reverse the runs of equal values, not the rows within them.
                std::vector<std::uint32_t> reversed;
                reversed.reserve(shown_.size());
                std::size_t end = shown_.size();
                while (end > 0) {
                    std::size_t begin = end - 1;
                    while (begin > 0 && values[begin - 1] == values[end - 1])
                        --begin;
                    reversed.insert(reversed.end(), shown_.begin() + std::ptrdiff_t(begin),
                                    shown_.begin() + std::ptrdiff_t(end));
                    end = begin;
                }
                shown_.swap(reversed);
            }
        } else if (descending_) {
            std::reverse(shown_.begin(), shown_.end());
        }
        shown_.shrink_to_fit();
        identity_ = false;
        return;
    }

    // A stable counting sort by rank: count the kept rows of each rank
    // (marking them), then place each in its rank's next slot.
    std::vector<std::uint32_t> next(rankOf.size() + 1, 0);
    // kept records each row's filter result, so the second pass does not call keep() again.
    std::vector<bool> kept(filtering ? std::size_t(total_) : 0);
    std::size_t count = 0;
    for (int row = 0; row < total_; ++row) {
        if (filtering) {
            if (!keep(row))
                continue;
            kept[std::size_t(row)] = true;
        }
        ++next[rankOf[std::size_t(table.textIdAt(row, sortField_))] + 1];
        ++count;
    }
    // next[rank + 1] held the counts, so the partial sum gives each rank's first slot: counts 2
    // and 1 give [0, 2, 3], and rank 0 fills slots 0 and 1 while rank 1 fills slot 2.
    std::partial_sum(next.begin(), next.end(), next.begin());
    shown_.resize(count);
    // The second pass runs in table order, so rows of equal rank keep their table order.
    for (int row = 0; row < total_; ++row) {
        if (filtering && !kept[std::size_t(row)])
            continue;
        shown_[next[rankOf[std::size_t(table.textIdAt(row, sortField_))]]++] = std::uint32_t(row);
    }
    identity_ = false;
}

} // namespace security
