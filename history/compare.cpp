#include "history/compare.h"

#include "security/memory_table.h"

#include <algorithm>
#include <numeric>

namespace history {

namespace {

quint64 hashRow(const Row& row) {
    quint64 h = 0x9E3779B97F4A7C15ull;
    for (quint32 v : row) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
    }
    return h ^ (h >> 33);
}

// A multiset of rows: open addressing, rows stored in place with a count.
// A count that drops to 0 leaves its slot taken until the next growth.
class RowBag {
public:
    RowBag() { resize(64); }

    void add(const Row& row) {
        Slot& slot = find(row);
        if (!slot.used) {
            slot.used = true;
            slot.row = row;
            ++used_;
        }
        ++slot.count;
        ++size_;
        if (used_ * 2 > slots_.size())
            grow();
    }
    // Takes one occurrence of row away; false when there is none.
    bool take(const Row& row) {
        if (size_ == 0)
            return false;
        Slot& slot = find(row);
        if (!slot.used || slot.count == 0)
            return false;
        --slot.count;
        --size_;
        return true;
    }
    template <typename Visit> void each(Visit visit) const {
        for (const Slot& slot : slots_)
            for (quint32 n = 0; n < slot.count; ++n)
                visit(slot.row);
    }

private:
    struct Slot {
        Row row{};
        quint32 count = 0;
        bool used = false;
    };
    Slot& find(const Row& row) {
        size_t i = size_t(hashRow(row)) & mask_;
        while (slots_[i].used && slots_[i].row != row)
            i = (i + 1) & mask_;
        return slots_[i];
    }
    void resize(size_t size) {
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        used_ = 0;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        size_t live = 0;
        for (const Slot& slot : old)
            live += slot.count > 0;
        size_t size = 64;
        while (size < live * 4)
            size <<= 1;
        resize(size);
        for (const Slot& slot : old)
            if (slot.count > 0) {
                Slot& to = find(slot.row);
                to = slot;
                ++used_;
            }
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
    size_t size_ = 0;
};

// newerRows(visit) calls visit(const Row&) for each of the newer matrix's
// rows in order, numbered by newerValues.
template <class EachNewerRow>
Comparison compare(const MatrixRows& older, const QStringList& newerValues,
                   EachNewerRow&& newerRows) {
    Comparison result;
    // One dictionary for both: the old one, then the new texts it lacks.
    result.values.setValues(older.values());
    std::vector<quint32> fromNew(size_t(newerValues.size()));
    for (qsizetype i = 0; i < newerValues.size(); ++i)
        fromNew[size_t(i)] = result.values.intern(newerValues[i]);

    // Texts ranked by their order, for sorting by the numbers.
    const QStringList& texts = result.values.values();
    std::vector<quint32> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](quint32 a, quint32 b) { return texts[a] < texts[b]; });
    std::vector<quint32> rank(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[order[i]] = quint32(i);

    // Two matrices of one company are mostly the same rows in the same order,
    // user by user: walk both in step; where the users differ, only the side
    // with the earlier user moves on, so a user who left or arrived does not
    // put the rest out of step. Rows that do not pair up wait in a bag for a
    // twin further down the other side; any order gives the right result,
    // this one only makes it fast. The newer side comes a row at a time, so
    // that it need not be held as rows.
    const RowList& oldRows = older.rows();
    RowBag oldOnly, newOnly;
    const auto removed = [&](const Row& row) {
        if (!newOnly.take(row))
            oldOnly.add(row);
    };
    const auto added = [&](const Row& row) {
        if (!oldOnly.take(row))
            newOnly.add(row);
    };
    size_t i = 0;
    newerRows([&](const Row& newRow) {
        Row next;
        for (int c = 0; c < ColumnCount; ++c)
            next[c] = fromNew[newRow[c]];
        for (; i < oldRows.size(); ++i) {
            const Row& previous = oldRows[i];
            if (next == previous) {
                ++i;
                return;
            }
            if (next[UserID] == previous[UserID]) {
                removed(previous);
                added(next);
                ++i;
                return;
            }
            if (rank[previous[UserID]] > rank[next[UserID]])
                break;
            removed(previous);
        }
        added(next);
    });
    for (; i < oldRows.size(); ++i)
        removed(oldRows[i]);
    newOnly.each([&](const Row& row) {
        result.rows.push_back({row, true});
        ++result.added;
    });
    oldOnly.each([&](const Row& row) {
        result.rows.push_back({row, false});
        ++result.removed;
    });

    // Order by the texts: user, application, group, resource, then the rest,
    // the removed row before the added one of the same key.
    static constexpr Column keys[] = {UserID,     AppID,   SecGrpID,   ResID,  UserName,
                                      SecGrpName, AppName, AppVersion, ResDesc};
    std::sort(result.rows.begin(), result.rows.end(),
              [&](const Difference& a, const Difference& b) {
                  for (Column c : keys) {
                      if (c == UserName) { // the key ends here: removed before added
                          if (a.added != b.added)
                              return !a.added;
                      }
                      if (a.row[c] != b.row[c])
                          return rank[a.row[c]] < rank[b.row[c]];
                  }
                  return a.added < b.added;
              });
    return result;
}

} // namespace

Comparison compareMatrices(const MatrixRows& older, const MatrixRows& newer) {
    return compare(older, newer.values(), [&](auto&& visit) {
        for (const Row& row : newer.rows())
            visit(row);
    });
}

Comparison compareMatrices(const MatrixRows& older, const MatrixRuns& newer) {
    return compare(older, newer.dictionary().values(), [&](auto&& visit) { newer.each(visit); });
}

void fillComparisonTable(const Comparison& comparison, MemoryTable& table) {
    defineResultTable(table, {ChangeColumn});
    for (const Difference& difference : comparison.rows) {
        table.addNew();
        for (int c = 0; c < ColumnCount; ++c)
            table.setText(c, comparison.values.text(difference.row[c]));
        table.setText(ColumnCount, difference.added ? Added : Removed);
        table.update();
    }
}

} // namespace history
