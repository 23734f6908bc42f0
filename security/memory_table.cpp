/*
 * Keeps an in-memory table in which each text field stores every distinct value once in a
 * per-field TextPool and gives each row a value id, while each integer field keeps one int per
 * row. Impl holds the columns, the row count, a cursor `pos` over the visible rows, an optional
 * filter (`matches`) and an optional sort (`order` and `rank`); rowAt maps a visible position
 * through matches, then order, then identity. A row is staged with addNew and setText/setInt and
 * committed by pushRow at the next addNew, update, move, appendRow, filter or sort. appendRow
 * instead writes a row at once from ids that internText returned. A filter draws candidates from a
 * per-field equality index built at first use and kept current by pushRow, while a sort ranks each
 * text value once and stable-sorts the rows.
 */
#include "security/memory_table.h"

#include "platform/large_block_allocator.h"
#include "security/table_filter.h"
#include "security/text_pool.h"

#include <QStringEncoder>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using RowId = std::uint32_t;
using ValueId = TextPool::ValueId;

// Row numbers leave the table as int, so pushRow raises Overflow once the count reaches INT_MAX.
constexpr RowId MaxRows = static_cast<RowId>(std::numeric_limits<int>::max());

// A value per row: these grow to megabytes, so they live in large blocks.
template <typename T> using PerRow = platform::LargeVector<T>;

// Counts capacity, not size, so the figure is what the vector has reserved, including unused
// slots.
template <typename Vector> std::size_t bytesOf(const Vector& v) {
    return v.capacity() * sizeof(typename Vector::value_type);
}

// Swapping with an empty vector hands the storage back, which clear() would keep.
template <typename Vector> void release(Vector& v) {
    Vector().swap(v);
}

// Makes room for one more element up front, so that the push_back that follows
// cannot throw.
template <typename Vector> void reserveOne(Vector& v) {
    // Grows to 16 and then doubles (16 full becomes 32), so a bad_alloc comes from this reserve,
    // before any column has been touched.
    if (v.size() == v.capacity())
        v.reserve(v.capacity() < 16 ? 16 : v.capacity() * 2);
}

// Each raise helper goes through raiseError and never returns, so a check can end with one as its
// only branch.
[[noreturn]] void raiseClosed() {
    raiseError(err::ObjectClosed,
               QStringLiteral("Operation is not allowed when the object is closed."));
}

[[noreturn]] void raiseOpen() {
    raiseError(err::ObjectOpen,
               QStringLiteral("Operation is not allowed when the object is open."));
}

[[noreturn]] void raiseNoCurrentRecord() {
    raiseError(err::NoCurrentRecord,
               QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                              "Requested operation requires a current record."));
}

[[noreturn]] void raiseItemNotFound() {
    raiseError(err::ItemNotFound,
               QStringLiteral("Item cannot be found in the collection "
                              "corresponding to the requested name or ordinal."));
}

[[noreturn]] void raiseBadSort(const QString& order, const QString& reason) {
    raiseError(err::InvalidProcedureCall,
               QStringLiteral("The sort order \"%1\" is not valid: %2.").arg(order, reason));
}

// Length of a value without its trailing blanks.
qsizetype trimmedLength(QStringView value) {
    // Only U+0020 counts as a blank, so "ab  " gives 2 but a trailing tab stays.
    qsizetype n = value.size();
    while (n > 0 && value[n - 1] == u' ')
        --n;
    return n;
}

// One field's storage: a text field uses pool and ids, an integer field uses ints, and the other
// pair stays empty.
struct Column {
    MemoryTable::Field field;
    TextPool pool;             // text: the distinct values
    PerRow<ValueId> ids;       // text: each row's value
    PerRow<std::int32_t> ints; // integer: each row's value

    // The equality index, built at the first filter on this field: the rows of
    // each value, ascending.
    bool indexed = false;
    // Indexed by ValueId, sized to pool.size() when built and grown by indexRow when a value
    // interned later first appears.
    std::vector<std::vector<RowId>> textRows; // by value id
    // Keyed by the integer itself, since integer fields have no pool of distinct values.
    std::unordered_map<std::int32_t, std::vector<RowId>> intRows;

    // The value of the row being added.
    std::string stagedText;
    // stagedText holds the UTF-8 of the stored form, already cut to the width and trimmed by
    // encodeStored.
    std::int32_t stagedInt = 0;
    // The value of the row committed last: rows repeat their neighbours' values.
    ValueId lastId = 0;

    // The field definition survives reset(), so a close and reopen keeps the schema and drops only
    // the values.
    explicit Column(MemoryTable::Field f) : field(std::move(f)) {}

    bool isText() const { return field.type == MemoryTable::FieldType::Text; }

    // Releases each buffer rather than clearing it, so a closed table holds no per-row memory.
    void reset() {
        pool.reset();
        release(ids);
        release(ints);
        dropIndex();
        std::string().swap(stagedText);
        stagedInt = 0;
        lastId = 0;
    }

    void dropIndex() {
        indexed = false;
        release(textRows);
        std::unordered_map<std::int32_t, std::vector<RowId>>().swap(intRows);
    }

    // Rows are indexed in ascending order (0..rows-1 at build, then each new row), so every list
    // stays ascending. Example: built with 3 values, a row with the new id 3 resizes textRows to
    // the pool's 4.
    void indexRow(RowId row) {
        if (isText()) {
            const ValueId id = ids[row];
            if (id >= textRows.size())
                textRows.resize(std::size_t(pool.size()));
            textRows[id].push_back(row);
        } else {
            intRows[ints[row]].push_back(row);
        }
    }

    // All or nothing: if the build throws, the partial lists are dropped, so the next filter
    // rebuilds from row 0 instead of trusting incomplete lists.
    void ensureIndex(RowId rows) {
        if (indexed)
            return;
        try {
            if (isText())
                textRows.resize(std::size_t(pool.size()));
            for (RowId row = 0; row < rows; ++row)
                indexRow(row);
            indexed = true;
        } catch (...) {
            dropIndex();
            throw;
        }
    }

    // An estimate: the hash map's nodes and buckets are counted by pointer and pair size, not by
    // what the allocator really uses.
    std::size_t memoryBytes() const {
        std::size_t bytes = pool.memoryBytes() + bytesOf(ids) + bytesOf(ints) + bytesOf(textRows) +
                            stagedText.capacity();
        for (const auto& rows : textRows)
            bytes += bytesOf(rows);
        // A node of the hash map: next pointer, key, vector, rounded; plus its bucket.
        bytes += intRows.bucket_count() * sizeof(void*) +
                 intRows.size() *
                     (sizeof(void*) + sizeof(std::pair<const std::int32_t, std::vector<RowId>>));
        for (const auto& entry : intRows)
            bytes += bytesOf(entry.second);
        return bytes;
    }
};

// One "Field='value'" of a filter.
struct Condition {
    // The parsed form of one term, matched by equality of id or number, unlike the view's
    // case-insensitive substring test.
    int field = 0;
    std::string text;          // text fields: the value as it would be stored
    std::int32_t number = 0;   // integer fields
    bool impossible = false;   // longer than the field: no row can match
    // While the pool lacks the text, holds leaves this empty and looks again on the next row, so a
    // value interned later can still match.
    std::optional<ValueId> id; // text: the value's id, once the column holds it
};

struct SortKey {
    int field = 0;
    bool descending = false;
};

} // namespace

// Holds a table's schema, values, cursor, filter and sort. The filter and sort are derived from
// the values and kept in step by pushRow, applyFilter and applySort.
struct MemoryTable::Impl {
    std::vector<Column> columns;
    bool open = false;
    bool adding = false;
    RowId rows = 0;

    // The expression as given, returned by filter(); cleared with the conditions.
    QString filterText;
    std::vector<Condition> conditions;
    bool filtered = false;
    // Ascending by row number without a sort and ascending by rank with one, because rowAt reads
    // it as the visible order.
    PerRow<RowId> matches; // the matching rows, in the visible order

    bool sorted = false;
    // rank is the inverse of order (rank[order[i]] == i), which lets matches be reordered without
    // a second sort of all rows.
    PerRow<RowId> order; // all rows in sort order
    PerRow<RowId> rank;  // each row's place in order

    // Ranges over 0..visibleCount(); it is unsigned and only set to 0 or forward, so there is no
    // position before the first row.
    RowId pos = 0; // among the visible rows; visibleCount() is end of file

    // Reused by commit and appendRow, so committing a row does not allocate once it has grown to
    // the field count.
    std::vector<ValueId> newIds; // the text values of the row being committed

    // Stateless, so every encode stands alone and leaves nothing pending from the previous value.
    QStringEncoder encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};

    void requireOpen() const {
        if (!open)
            raiseClosed();
    }

    void requireClosed() const {
        if (open)
            raiseOpen();
    }

    // Raises ItemNotFound for an index outside the fields instead of reading past the vector.
    Column& column(int index) {
        if (index < 0 || index >= int(columns.size()))
            raiseItemNotFound();
        return columns[std::size_t(index)];
    }

    const Column& column(int index) const {
        if (index < 0 || index >= int(columns.size()))
            raiseItemNotFound();
        return columns[std::size_t(index)];
    }

    // Case-insensitive linear search, -1 when absent; appendField uses it, so "Name" and "NAME"
    // cannot both exist.
    int indexOf(QStringView name) const {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (QStringView(columns[i].field.name).compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }

    RowId visibleCount() const { return filtered ? RowId(matches.size()) : rows; }

    // A filter takes precedence because matches is already in sort order. visible must be below
    // visibleCount().
    RowId rowAt(RowId visible) const {
        if (filtered)
            return matches[visible];
        return sorted ? order[visible] : visible;
    }

    // Raises NoCurrentRecord at end of file, including when no row is visible.
    RowId currentRow() const {
        requireOpen();
        if (pos >= visibleCount())
            raiseNoCurrentRecord();
        return rowAt(pos);
    }

    // Sizes to requiredSpace, an upper bound, then trims to the bytes the encoder wrote.
    void encode(QStringView value, std::string& out) {
        out.resize(std::size_t(encoder.requiredSpace(value.size())));
        const char* end = encoder.appendToBuffer(out.data(), value);
        out.resize(std::size_t(end - out.data()));
    }

    // A value as a text field stores it: cut to the width, trailing blanks dropped.
    void encodeStored(QStringView value, int width, std::string& out) {
        encode(MemoryTable::storedForm(value, width), out);
    }

    static QString decode(std::string_view bytes) {
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }

    // Pads to the field width for display; text already at or over the width is returned as it is.
    static QString padded(QString text, int width) {
        if (text.size() < width)
            text.resize(width, QChar(u' '));
        return text;
    }

    std::string_view textOf(const Column& c, RowId row) const { return c.pool.at(c.ids[row]); }

    // The value of a row, or of the row being added when row is empty.
    QVariant read(const Column& c, std::optional<RowId> row, bool pad) const {
        // An empty row reads the staged values, which is how a row being added is read back.
        if (!c.isText())
            return row ? c.ints[*row] : c.stagedInt;
        QString text = decode(row ? textOf(c, *row) : std::string_view(c.stagedText));
        return pad ? padded(std::move(text), c.field.width) : text;
    }

    // While adding, reads the staged row rather than the cursor's, so value() right after setText
    // returns what was set.
    QVariant readCurrent(int field, bool pad) const {
        requireOpen();
        const Column& c = column(field);
        if (adding)
            return read(c, std::nullopt, pad);
        return read(c, currentRow(), pad);
    }

    void commitPending() {
        if (adding)
            commit();
    }

    // Interns each text value, except that a value equal to the last committed row's reuses its id
    // without a pool lookup; two rows of "Admin" in a row intern it once.
    void commit() {
        newIds.resize(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            Column& c = columns[i];
            if (c.isText())
                newIds[i] =
                    c.pool.at(c.lastId) == c.stagedText ? c.lastId : c.pool.intern(c.stagedText);
        }
        pushRow(newIds.data(), nullptr);
        adding = false;
    }

    // Commits a row: text fields from ids (by field), integer fields from
    // ints (by field) or, without ints, from the values staged.
    void pushRow(const ValueId* ids, const std::int32_t* ints) {
        // Checked before anything changes, so an overflow leaves the row still being added.
        if (rows >= MaxRows)
            raiseError(err::Overflow, QStringLiteral("The table cannot hold more rows."));
        const RowId row = rows;
        // First everything that can fail, so that a failure leaves the columns
        // of equal length and the row still being added.
        for (Column& c : columns) {
            if (c.isText())
                reserveOne(c.ids);
            else
                reserveOne(c.ints);
        }
        // A sorted table also appends to order and rank, so room for them is made up front too.
        if (sorted) {
            reserveOne(order);
            reserveOne(rank);
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            Column& c = columns[i];
            if (c.isText()) {
                c.ids.push_back(ids[i]);
                c.lastId = ids[i];
            } else
                c.ints.push_back(ints ? ints[i] : c.stagedInt);
        }
        ++rows;
        // A failed index update drops only that column's index, because the row is already counted
        // and a partial index would miss it.
        for (Column& c : columns) {
            if (!c.indexed)
                continue;
            try {
                c.indexRow(row);
            } catch (const std::bad_alloc&) {
                c.dropIndex(); // rebuilt at the next filter on the field
            }
        }
        // The new row goes after every sorted row whatever its key, because its rank is the old
        // size of order; sort() must be called again to place it.
        if (sorted) {
            rank.push_back(RowId(order.size()));
            order.push_back(row);
        }
        // A committed row becomes current when it is visible. Appending to matches keeps their
        // order, since the new row has the highest row number and, when sorted, the highest rank.
        // A row the filter rejects leaves pos where it was.
        if (!filtered) {
            pos = rows - 1;
        } else if (matchesAll(conditions, row)) {
            matches.push_back(row);
            pos = RowId(matches.size() - 1);
        }
    }

    // A found text id is cached in the condition, so later rows compare ids only.
    bool holds(Condition& cond, RowId row) {
        if (cond.impossible)
            return false;
        const Column& c = columns[std::size_t(cond.field)];
        if (!c.isText())
            return c.ints[row] == cond.number;
        if (!cond.id) {
            cond.id = c.pool.find(cond.text);
            if (!cond.id)
                return false;
        }
        return c.ids[row] == *cond.id;
    }

    // Conditions are joined by AND; an empty list holds for every row.
    bool matchesAll(std::vector<Condition>& conds, RowId row) {
        return std::all_of(conds.begin(), conds.end(),
                           [&](Condition& cond) { return holds(cond, row); });
    }

    // The rows holding a condition's value (ascending), or null when none does.
    const std::vector<RowId>* rowsOf(Condition& cond) {
        if (cond.impossible)
            return nullptr;
        Column& c = columns[std::size_t(cond.field)];
        c.ensureIndex(rows);
        if (!c.isText()) {
            const auto found = c.intRows.find(cond.number);
            return found == c.intRows.end() ? nullptr : &found->second;
        }
        cond.id = c.pool.find(cond.text);
        return cond.id ? &c.textRows[*cond.id] : nullptr;
    }

    // Raises when a term names a field the table lacks. An empty result makes setFilter clear the
    // filter.
    std::vector<Condition> parseFilter(const QString& expression) {
        std::vector<Condition> conds;
        for (const table_filter::Condition& term : table_filter::parse(expression)) {
            const int field = indexOf(term.field);
            if (field < 0)
                raiseError(err::InvalidProcedureCall,
                           QStringLiteral("The filter \"%1\" names the field \"%2\", which the "
                                          "table does not have.")
                               .arg(expression, term.field));
            conds.push_back(makeCondition(field, term.value, [&] { return expression; }));
        }
        return conds;
    }

    // A condition on field; describe() gives the filter text for an error.
    template <typename Describe>
    Condition makeCondition(int field, QStringView value, Describe describe) {
        Condition cond;
        cond.field = field;
        const Column& c = columns[std::size_t(field)];
        if (c.isText()) {
            const qsizetype n = trimmedLength(value);
            cond.impossible = n > c.field.width;
            if (!cond.impossible)
                encode(value.first(n), cond.text);
        } else {
            bool ok = false;
            cond.number = value.trimmed().toInt(&ok);
            if (!ok)
                table_filter::raiseBadFilter(
                    describe(),
                    QStringLiteral("%1 holds whole numbers, not '%2'").arg(c.field.name, value));
        }
        return cond;
    }

    // The first row, in insertion order, that holds every condition.
    std::optional<RowId> firstMatch(std::vector<Condition>& conds) {
        const std::vector<RowId>* smallest = smallestCandidates(conds);
        if (smallest != nullptr)
            for (const RowId row : *smallest)
                if (matchesAll(conds, row))
                    return row;
        return std::nullopt;
    }

    // The rows of the condition that fewest rows hold; null when no row can match.
    const std::vector<RowId>* smallestCandidates(std::vector<Condition>& conds) {
        const std::vector<RowId>* smallest = nullptr;
        for (Condition& cond : conds) {
            const std::vector<RowId>* rowsWithValue = rowsOf(cond);
            if (rowsWithValue == nullptr)
                return nullptr;
            if (smallest == nullptr || rowsWithValue->size() < smallest->size())
                smallest = rowsWithValue;
        }
        return smallest;
    }

    // Only called with conditions, because setFilter clears the filter when the expression has
    // none.
    void applyFilter() {
        matches.clear();
        if (const std::vector<RowId>* smallest = smallestCandidates(conditions)) {
            for (const RowId row : *smallest) {
                if (matchesAll(conditions, row))
                    matches.push_back(row);
            }
        }
        // Frees a large unused tail: a capacity of 8192 with 1000 matches is shrunk, while one of
        // 1024 is kept.
        if (matches.capacity() > 1024 && matches.capacity() > 4 * matches.size())
            matches.shrink_to_fit();
        // Without a sort the candidate list's ascending order already is the visible order.
        if (sorted)
            std::sort(matches.begin(), matches.end(),
                      [&](RowId a, RowId b) { return rank[a] < rank[b]; });
        filtered = true;
    }

    // Parses "Name DESC, Id": blank text gives no keys, and each comma part must be a field and an
    // optional ASC or DESC, so "a,,b" or a trailing comma is rejected.
    std::vector<SortKey> parseSort(const QString& text) const {
        std::vector<SortKey> parsed;
        if (QStringView(text).trimmed().isEmpty())
            return parsed;
        for (const QStringView part : QStringView(text).split(u',')) {
            const QList<QStringView> words = part.split(u' ', Qt::SkipEmptyParts);
            if (words.isEmpty() || words.size() > 2)
                raiseBadSort(text, QStringLiteral("each key is a field name and ASC or DESC"));
            SortKey key;
            key.field = indexOf(words[0]);
            if (key.field < 0)
                raiseBadSort(
                    text, QStringLiteral("the table has no field \"%1\"").arg(words[0].toString()));
            if (words.size() == 2) {
                if (words[1].compare(u"DESC", Qt::CaseInsensitive) == 0)
                    key.descending = true;
                else if (words[1].compare(u"ASC", Qt::CaseInsensitive) != 0)
                    raiseBadSort(
                        text,
                        QStringLiteral("\"%1\" is neither ASC nor DESC").arg(words[1].toString()));
            }
            parsed.push_back(key);
        }
        return parsed;
    }

    // Text keys use TextPool::compareStored through ranks computed once per distinct value;
    // integer keys compare as values. Both widen to int64, so one comparator serves both.
    void applySort(const std::vector<SortKey>& keys) {
        // A text key compares the ranks of its distinct values, sorted once.
        std::vector<std::vector<std::uint32_t>> valueRanks(keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const Column& c = columns[std::size_t(keys[k].field)];
            if (!c.isText())
                continue;
            std::vector<ValueId> values(c.pool.size());
            std::iota(values.begin(), values.end(), ValueId(0));
            std::sort(values.begin(), values.end(), [&](ValueId a, ValueId b) {
                return TextPool::compareStored(c.pool.at(a), c.pool.at(b)) < 0;
            });
            valueRanks[k].resize(values.size());
            for (std::size_t r = 0; r < values.size(); ++r)
                valueRanks[k][values[r]] = std::uint32_t(r);
        }
        const auto keyOf = [&](std::size_t k, RowId row) -> std::int64_t {
            const Column& c = columns[std::size_t(keys[k].field)];
            return c.isText() ? std::int64_t(valueRanks[k][c.ids[row]]) : c.ints[row];
        };
        PerRow<RowId> sortedRows(rows);
        std::iota(sortedRows.begin(), sortedRows.end(), RowId(0));
        // Stable, so rows equal on every key keep insertion order, and DESC flips only the value
        // comparison, not that tie order.
        std::stable_sort(sortedRows.begin(), sortedRows.end(), [&](RowId a, RowId b) {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const std::int64_t ka = keyOf(k, a);
                const std::int64_t kb = keyOf(k, b);
                if (ka != kb)
                    return keys[k].descending ? ka > kb : ka < kb;
            }
            return false;
        });
        PerRow<RowId> ranks(rows);
        for (RowId place = 0; place < rows; ++place)
            ranks[sortedRows[place]] = place;
        // order and rank are replaced only after every step that can throw, so a failure leaves
        // the previous sort in force.
        order.swap(sortedRows);
        rank.swap(ranks);
        sorted = true;
    }

    void clearSort() {
        sorted = false;
        release(order);
        release(rank);
    }

    void clearFilter() {
        filtered = false;
        conditions.clear();
        filterText.clear();
        release(matches);
    }

    // Keeps the field definitions and drops every value, the staged row, the filter and the sort.
    void dropRows() {
        for (Column& c : columns)
            c.reset();
        rows = 0;
        adding = false;
        pos = 0;
        clearFilter();
        clearSort();
    }
};

MemoryTable::MemoryTable() : d(std::make_unique<Impl>()) {}

MemoryTable::~MemoryTable() = default;

// Only while closed, with a name unique regardless of case and a text width of at least 1; integer
// fields always get width 4.
void MemoryTable::appendField(const QString& name, FieldType type, int width) {
    d->requireClosed();
    if (name.isEmpty() || d->indexOf(name) >= 0)
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("The field name \"%1\" is empty or already taken.").arg(name));
    if (type == FieldType::Text && width < 1)
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("The text field \"%1\" needs a width of at least 1, not %2.")
                       .arg(name)
                       .arg(width));
    d->columns.emplace_back(Field{name, type, type == FieldType::Integer ? 4 : width});
}

// Unlike close, also drops the fields.
void MemoryTable::clear() {
    close();
    d->columns.clear();
}

int MemoryTable::fieldCount() const {
    return int(d->columns.size());
}

const MemoryTable::Field& MemoryTable::field(int index) const {
    return d->column(index).field;
}

int MemoryTable::fieldIndex(const QString& name) const {
    return d->indexOf(name);
}

// A table opens empty; opening an open table raises ObjectOpen.
void MemoryTable::open() {
    d->requireClosed();
    d->dropRows();
    d->open = true;
}

// Allowed when already closed; a staged row is dropped, not committed.
void MemoryTable::close() {
    d->dropRows();
    d->open = false;
}

bool MemoryTable::isOpen() const {
    return d->open;
}

// Commits any previous staged row first, then stages empty text and 0 for every field, so fields
// left unset are committed with these.
void MemoryTable::addNew() {
    d->requireOpen();
    d->commitPending();
    for (Column& c : d->columns) {
        c.stagedText.clear();
        c.stagedInt = 0;
    }
    d->adding = true;
}

// Text fields keep the stored form: cut to the width and trailing blanks dropped. Integer fields
// accept trimmed digits and raise TypeMismatch otherwise.
void MemoryTable::setText(int field, QStringView value) {
    d->requireOpen();
    Column& c = d->column(field);
    if (!d->adding)
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("Fields are set on a row being added; call addNew() first."));
    if (c.isText()) {
        d->encodeStored(value, c.field.width, c.stagedText);
        return;
    }
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (!ok)
        raiseError(err::TypeMismatch);
    c.stagedInt = number;
}

// On a text field the number is stored as its decimal digits through setText.
void MemoryTable::setInt(int field, int value) {
    d->requireOpen();
    Column& c = d->column(field);
    if (c.isText()) {
        setText(field, QString::number(value));
        return;
    }
    if (!d->adding)
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("Fields are set on a row being added; call addNew() first."));
    c.stagedInt = value;
}

// Only an Int variant goes to setInt; anything else goes through toString, so a double 3.5 gives
// "3.5" and raises TypeMismatch on an integer field.
void MemoryTable::setValue(int field, const QVariant& value) {
    if (value.typeId() == QMetaType::Int)
        setInt(field, value.toInt());
    else
        setText(field, value.toString());
}

void MemoryTable::setValue(const QString& fieldName, const QVariant& value) {
    const int field = d->indexOf(fieldName);
    if (field < 0)
        raiseItemNotFound();
    setValue(field, value);
}

// Commits the staged row, if any; without one it does nothing.
void MemoryTable::update() {
    d->requireOpen();
    d->commitPending();
}

// Returns the id that appendRow expects for this text field, or -1 for an integer field. The value
// enters the pool even if no row ever uses it, so distinctTexts lists it.
int MemoryTable::internText(int field, QStringView value) {
    d->requireOpen();
    Column& c = d->column(field);
    if (!c.isText())
        return -1;
    std::string bytes;
    d->encodeStored(value, c.field.width, bytes);
    return int(c.pool.intern(bytes));
}

// Each value is an id from internText for a text field and the number itself for an integer field.
// All of them are checked before any change, so a bad id leaves the table untouched.
void MemoryTable::appendRow(std::span<const int> values) {
    d->requireOpen();
    d->commitPending();
    const std::size_t fields = d->columns.size();
    if (values.size() != fields)
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("A row needs a value for each of the %1 fields.").arg(fields));
    d->newIds.resize(fields);
    for (std::size_t i = 0; i < fields; ++i) {
        const Column& c = d->columns[i];
        if (c.isText() && (values[i] < 0 || std::size_t(values[i]) >= c.pool.size()))
            raiseError(err::InvalidProcedureCall,
                       QStringLiteral("There is no value %1 in field %2.")
                           .arg(values[i])
                           .arg(c.field.name));
        d->newIds[i] = c.isText() ? ValueId(values[i]) : 0;
    }
    static_assert(sizeof(int) == sizeof(std::int32_t));
    d->pushRow(d->newIds.data(), reinterpret_cast<const std::int32_t*>(values.data()));
}

// Text comes back padded to the field width; integers come back as int.
QVariant MemoryTable::value(int field) const {
    return d->readCurrent(field, true);
}

QVariant MemoryTable::value(const QString& fieldName) const {
    d->requireOpen();
    const int field = d->indexOf(fieldName);
    if (field < 0)
        raiseItemNotFound();
    return value(field);
}

QString MemoryTable::text(int field) const {
    const QVariant v = d->readCurrent(field, true);
    return v.typeId() == QMetaType::Int ? QString::number(v.toInt()) : v.toString();
}

QString MemoryTable::unpaddedText(int field) const {
    const QVariant v = d->readCurrent(field, false);
    return v.typeId() == QMetaType::Int ? QString::number(v.toInt()) : v.toString();
}

// Text fields are parsed after trimming and raise TypeMismatch when they are not a whole number.
int MemoryTable::integer(int field) const {
    const QVariant v = d->readCurrent(field, false);
    if (v.typeId() == QMetaType::Int)
        return v.toInt();
    bool ok = false;
    const int number = v.toString().trimmed().toInt(&ok);
    if (!ok)
        raiseError(err::TypeMismatch);
    return number;
}

// Counts visible rows: the matches under a filter, otherwise every committed row.
int MemoryTable::rowCount() const {
    d->requireOpen();
    return int(d->visibleCount());
}

// With no visible row this is already end of file.
void MemoryTable::moveFirst() {
    d->requireOpen();
    d->commitPending();
    d->pos = 0;
}

// May step onto end of file but raises when already there.
void MemoryTable::moveNext() {
    d->requireOpen();
    d->commitPending();
    if (d->pos >= d->visibleCount())
        raiseNoCurrentRecord();
    ++d->pos;
}

bool MemoryTable::eof() const {
    d->requireOpen();
    return d->pos >= d->visibleCount();
}

// True only when no row is visible, since pos never moves before the first row.
bool MemoryTable::bof() const {
    d->requireOpen();
    return d->visibleCount() == 0;
}

// 1-based, and 0 at end of file.
int MemoryTable::absolutePosition() const {
    d->requireOpen();
    return d->pos < d->visibleCount() ? int(d->pos) + 1 : 0;
}

void MemoryTable::setAbsolutePosition(int position) {
    d->requireOpen();
    d->commitPending();
    if (position < 1 || RowId(position) > d->visibleCount())
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("There is no row %1 among the %2 rows of the table.")
                       .arg(position)
                       .arg(d->visibleCount()));
    d->pos = RowId(position - 1);
}

// The expression is parsed before any state changes, so a bad one leaves the old filter. A failure
// while applying clears the filter entirely. An expression without terms removes the filter, and
// the cursor always goes back to the first row.
void MemoryTable::setFilter(const QString& expression) {
    d->requireOpen();
    d->commitPending();
    std::vector<Condition> conds = d->parseFilter(expression);
    if (conds.empty()) {
        d->clearFilter();
    } else {
        d->conditions = std::move(conds);
        d->filterText = expression;
        try {
            d->applyFilter();
        } catch (...) {
            d->clearFilter();
            d->pos = 0;
            throw;
        }
    }
    d->pos = 0;
}

QString MemoryTable::filter() const {
    return d->filterText;
}

// Reorders the existing matches rather than filtering again. No keys restores insertion order by
// sorting matches by row number. A failed applySort leaves the old order and matches.
void MemoryTable::sort(const QString& order) {
    d->requireOpen();
    d->commitPending();
    std::vector<SortKey> keys = d->parseSort(order);
    if (keys.empty()) {
        d->clearSort();
        if (d->filtered)
            std::sort(d->matches.begin(), d->matches.end());
    } else {
        d->applySort(keys);
        if (d->filtered)
            std::sort(d->matches.begin(), d->matches.end(),
                      [&](RowId a, RowId b) { return d->rank[a] < d->rank[b]; });
    }
    d->pos = 0;
}

namespace {

// A row number that is not one of the count rows there are is run error 9,
// naming both.
template <typename Count> void requireRow(int row, Count count) {
    // The count may be unsigned, so both sides widen to qint64, which keeps a negative row below
    // any count.
    if (row < 0 || qint64(row) >= qint64(count))
        raiseError(err::SubscriptOutOfRange,
                   QStringLiteral("There is no row %1 among the %2 rows of the table.")
                       .arg(row)
                       .arg(count));
}

} // namespace

// row is a visible position, after filter and sort; text comes back unpadded.
QVariant MemoryTable::valueAt(int row, int field) const {
    d->requireOpen();
    const Column& c = d->column(field);
    requireRow(row, d->visibleCount());
    return d->read(c, d->rowAt(RowId(row)), false);
}

// Cuts to width UTF-16 units without splitting a surrogate pair, then drops trailing blanks.
// Example: width 3 on a, b and a two-unit character gives n=3, unit 2 is a high surrogate, so n=2
// and the result is "ab".
QStringView MemoryTable::storedForm(QStringView value, int width) {
    qsizetype n = std::min<qsizetype>(value.size(), width);
    if (n < value.size() && n > 0 && value[n - 1].isHighSurrogate())
        --n;
    return value.first(trimmedLength(value.first(n)));
}

// The UTF-8 stored form of the visible row's value; an empty view for an integer field.
std::string_view MemoryTable::rawTextAt(int row, int field) const {
    d->requireOpen();
    const Column& c = d->column(field);
    requireRow(row, d->visibleCount());
    return c.isText() ? d->textOf(c, d->rowAt(RowId(row))) : std::string_view();
}

// Returns 0 for a text field rather than raising.
int MemoryTable::intAt(int row, int field) const {
    d->requireOpen();
    const Column& c = d->column(field);
    requireRow(row, d->visibleCount());
    return c.isText() ? 0 : c.ints[d->rowAt(RowId(row))];
}

// Ignores the current filter and sort and returns a table row number, or -1. With no keys it
// returns row 0 when any row exists. Each key's error text reads as "Field='value'".
int MemoryTable::findRow(std::initializer_list<Key> keys) const {
    d->requireOpen();
    std::vector<Condition> conds;
    conds.reserve(keys.size());
    for (const Key& key : keys) {
        const Column& c = d->column(key.field);
        conds.push_back(d->makeCondition(key.field, key.value, [&] {
            return c.field.name + QStringLiteral("='") + key.value.toString() + QLatin1Char('\'');
        }));
    }
    if (conds.empty())
        return d->rows > 0 ? 0 : -1;
    const std::optional<RowId> row = d->firstMatch(conds);
    return row ? int(*row) : -1;
}

// row is a table row number, not a visible position; the value comes back unpadded, with integers
// as digits.
QString MemoryTable::rowText(int row, int field) const {
    d->requireOpen();
    const Column& c = d->column(field);
    requireRow(row, d->rows);
    return d->read(c, RowId(row), false).toString();
}

// Entry i is the text of value id i, so the list pairs with textIdAt, and it includes values that
// internText added even if no row uses them.
QStringList MemoryTable::distinctTexts(int field) const {
    d->requireOpen();
    const Column& c = d->column(field);
    QStringList values;
    if (!c.isText())
        return values;
    values.reserve(c.pool.size());
    for (ValueId id = 0; id < c.pool.size(); ++id) {
        const std::string_view bytes = c.pool.at(id);
        values.push_back(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    }
    return values;
}

// A heap estimate built from capacities, with each column's own estimate added on top.
std::size_t MemoryTable::memoryBytes() const {
    std::size_t bytes = sizeof(Impl) + d->columns.capacity() * sizeof(Column) +
                        bytesOf(d->matches) + bytesOf(d->order) + bytesOf(d->rank);
    for (const Column& c : d->columns)
        bytes += c.memoryBytes();
    return bytes;
}

// ---------------------------------------------------------------------------
// For views that index the table by value rather than by cell.

bool MemoryTable::isAdding() const {
    // A staged row is not in the columns yet, so views that read committed rows can tell that one
    // is pending.
    return d->adding;
}

// Reads a table row number among committed rows, without checking that the table is open. It
// returns -1 for an integer field before checking the row.
int MemoryTable::textIdAt(int row, int field) const {
    const Column& c = d->column(field);
    if (!c.isText())
        return -1;
    requireRow(row, d->rows);
    return int(c.ids[RowId(row)]);
}
