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

// An open-addressing count of the old rows: slot -> first old row index + 1.
class RowCounts {
public:
    explicit RowCounts(const std::vector<Row>& rows) : rows_(rows) {
        size_t size = 16;
        while (size < rows.size() * 2)
            size <<= 1;
        mask_ = size - 1;
        slots_.assign(size, 0);
        counts_.assign(rows.size(), 0);
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t slot = locate(rows[i]);
            if (slots_[slot] == 0)
                slots_[slot] = quint32(i + 1);
            ++counts_[slots_[slot] - 1];
        }
    }
    // Takes one occurrence of row away; false when there is none left.
    bool take(const Row& row) {
        const size_t slot = locate(row);
        if (slots_[slot] == 0 || counts_[slots_[slot] - 1] == 0)
            return false;
        --counts_[slots_[slot] - 1];
        return true;
    }
    // The old rows with occurrences left, as often as they are left.
    template <typename Visit> void remaining(Visit visit) const {
        for (size_t i = 0; i < counts_.size(); ++i)
            for (quint32 n = 0; n < counts_[i]; ++n)
                visit(rows_[i]);
    }

private:
    size_t locate(const Row& row) const {
        size_t slot = size_t(hashRow(row)) & mask_;
        while (slots_[slot] != 0 && rows_[slots_[slot] - 1] != row)
            slot = (slot + 1) & mask_;
        return slot;
    }
    const std::vector<Row>& rows_;
    size_t mask_ = 0;
    std::vector<quint32> slots_;
    std::vector<quint32> counts_;
};

} // namespace

Comparison compareMatrices(const MatrixRows& older, const MatrixRows& newer) {
    Comparison result;
    // One dictionary for both: the old one, then the new texts it lacks.
    result.values.setValues(older.values());
    std::vector<quint32> fromNew(size_t(newer.values().size()));
    for (qsizetype i = 0; i < newer.values().size(); ++i)
        fromNew[size_t(i)] = result.values.intern(newer.values()[i]);

    RowCounts counts(older.rows());
    for (const Row& row : newer.rows()) {
        Row mapped;
        for (int c = 0; c < ColumnCount; ++c)
            mapped[c] = fromNew[row[c]];
        if (!counts.take(mapped)) {
            result.rows.push_back({mapped, true});
            ++result.added;
        }
    }
    counts.remaining([&](const Row& row) {
        result.rows.push_back({row, false});
        ++result.removed;
    });

    // Order by the texts: user, application, group, resource, then the rest,
    // the removed row before the added one of the same key.
    const QStringList& texts = result.values.values();
    std::vector<quint32> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](quint32 a, quint32 b) { return texts[a] < texts[b]; });
    std::vector<quint32> rank(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[order[i]] = quint32(i);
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
