#include "platform/accpac/view.h"

#include "platform/accpac/database.h"
#include "platform/accpac/schema.h"
#include "platform/run_error.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace accpac {

namespace {

// Records read from the database, in key order, flat: row i is at
// first + i * width of a store that the read-ahead groups of one batch share.
struct Rows {
    int width = 0;
    int count = 0;
    std::shared_ptr<const QList<QString>> store;
    qsizetype first = 0;
    const QString* row(int i) const { return store->constData() + first + qsizetype(i) * width; }
};

} // namespace

// Records one read-ahead query reads at most.
constexpr int ReadAheadBatchRows = 4096;

struct View::Impl {
    std::shared_ptr<CompanyDatabase> db;
    const TableDef* table = nullptr;
    QString collate;
    QString selectSql; // SELECT columns FROM table
    QString orderSql;  // ORDER BY the key

    QList<QString> buffer;
    // The record fetched last, read in place in the search's rows (which
    // `rows` keeps alive) until a field is set or the search ends: copying
    // every field of every record fetched was the retrieval's largest cost.
    const QString* current = nullptr;
    quint32 keysSet = 0; // key fields set since the current search started

    Filter browseFilter;
    QString browseText; // browseFilter as it was given
    bool ascending = true;

    // The current search: matching rows in fetch order.
    bool searching = false;
    bool wholeFilter = false; // the search holds every record of the browse filter
    std::shared_ptr<const Rows> rows;
    std::vector<int> order;
    size_t next = 0;

    bool readAhead = true;
    QHash<QString, std::shared_ptr<const Rows>> groups; // by first key value

    const QString& name() const { return table->name; }

    // expectedRows: room made beforehand, for a query whose size is known.
    std::shared_ptr<const Rows> query(const QString& sql, const std::vector<QString>& values,
                                      int expectedRows = 0) {
        QSqlQuery& q = db->run(sql, values, QStringLiteral("Reading view %1").arg(name()));
        auto result = std::make_shared<Rows>();
        const int width = static_cast<int>(table->columns.size());
        result->width = width;
        auto store = std::make_shared<QList<QString>>();
        store->reserve(qsizetype(expectedRows) * width);
        while (q.next()) {
            for (int i = 0; i < width; ++i)
                store->append(q.value(i).toString());
            ++result->count;
        }
        result->store = std::move(store);
        // Rows are read as they come: a connection lost on the way ends the
        // loop too, and must not pass for the end of the rows.
        const QSqlError error = q.lastError();
        q.finish();
        if (error.isValid())
            db->raise(error, QStringLiteral("Reading view %1").arg(name()));
        return result;
    }

    const std::shared_ptr<const Rows>& group(const QString& firstKey) {
        auto it = groups.find(firstKey);
        if (it == groups.end()) {
            readAheadFrom(firstKey);
            it = groups.find(firstKey);
        }
        if (it != groups.end())
            return *it;
        // A group larger than a batch: a query of its own.
        const QString sql = QStringLiteral("%1 WHERE %2%3 = ? %4")
                                .arg(selectSql, table->columns[0], collate, orderSql);
        return *groups.insert(firstKey, query(sql, {firstKey}));
    }

    // Reads one batch of records from firstKey on, in key order, and keeps
    // each first-key group it holds whole: the searches that follow in key
    // order (a user after the other) cost one query per batch, not one each.
    // The last group of a full batch may go on past it and is not kept.
    void readAheadFrom(const QString& firstKey) {
        const QString sql = QStringLiteral("%1 WHERE %2%3 >= ? %4 LIMIT %5")
                                .arg(selectSql, table->columns[0], collate, orderSql)
                                .arg(ReadAheadBatchRows);
        const std::shared_ptr<const Rows> batch = query(sql, {firstKey}, ReadAheadBatchRows);
        const bool toTheEnd = batch->count < ReadAheadBatchRows;
        if (batch->count == 0 || batch->row(0)[0] != firstKey)
            groups.insert(firstKey, std::make_shared<Rows>(Rows{batch->width, 0, {}, 0}));
        int start = 0;
        while (start < batch->count) {
            const QString& key = batch->row(start)[0];
            int end = start + 1;
            while (end < batch->count && batch->row(end)[0] == key)
                ++end;
            if (end < batch->count || toTheEnd) {
                groups.insert(key, std::make_shared<Rows>(
                                       Rows{batch->width, end - start, batch->store,
                                            batch->first + qsizetype(start) * batch->width}));
            }
            start = end;
        }
    }

    // The rows matching filter whose first keys.size() key fields equal keys,
    // as indexes into *out in ascending key order (or only their number).
    void select(const Filter& filter, const std::vector<QString>& keys,
                std::shared_ptr<const Rows>& out, std::vector<int>* order, int* count) {
        const QString* first = !keys.empty() ? &keys[0] : filter.requiredValue(0);
        if (readAhead && first != nullptr) {
            out = group(*first);
            // The leading key values fixed by the search narrow the range;
            // those the filter fixed hold for every row in it, and are not
            // compared again row by row.
            std::vector<const QString*> prefix{first};
            std::vector<const QString*> holding;
            if (keys.empty())
                holding.push_back(first);
            for (int k = 1; k < table->keyCount; ++k) {
                const bool positioned = k < static_cast<int>(keys.size());
                const QString* v = positioned ? &keys[size_t(k)] : filter.requiredValue(k);
                if (v == nullptr)
                    break;
                prefix.push_back(v);
                if (!positioned)
                    holding.push_back(v);
            }
            const Rows& rows = *out;
            auto comparePrefix = [&](int i) {
                const QString* r = rows.row(i);
                for (size_t k = 0; k < prefix.size(); ++k) {
                    const int c = compareByCode(r[k], *prefix[k]);
                    if (c != 0)
                        return c;
                }
                return 0;
            };
            // The first row not below the prefix, and the first above it.
            const auto firstWhere = [&](int from, auto&& past) {
                int lo = from;
                int hi = rows.count;
                while (lo < hi) {
                    const int mid = lo + (hi - lo) / 2;
                    if (past(comparePrefix(mid)))
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                return lo;
            };
            const int begin = firstWhere(0, [](int c) { return c < 0; });
            const int end = firstWhere(begin, [](int c) { return c <= 0; });
            int matched = 0;
            for (int i = begin; i < end; ++i) {
                if (!filter.matches(rows.row(i), holding))
                    continue;
                ++matched;
                if (order)
                    order->push_back(i);
            }
            if (count)
                *count = matched;
            return;
        }

        std::vector<QString> values;
        QStringList conditions;
        const QString condition = filter.toSql(table->columns, collate, values);
        if (!condition.isEmpty())
            conditions << condition;
        for (size_t k = 0; k < keys.size(); ++k) {
            conditions << QStringLiteral("%1%2 = ?").arg(table->columns[int(k)], collate);
            values.push_back(keys[k]);
        }
        const QString where = conditions.isEmpty() ? QString()
                                                   : QStringLiteral(" WHERE ") +
                                                         conditions.join(QLatin1String(" AND "));
        if (!order) {
            QSqlQuery& q =
                db->run(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(name(), where), values,
                        QStringLiteral("Counting records of view %1").arg(name()));
            *count = q.next() ? q.value(0).toInt() : 0;
            q.finish();
            return;
        }
        out = query(QStringLiteral("%1%2 %3").arg(selectSql, where, orderSql), values);
        order->resize(size_t(out->count));
        for (int i = 0; i < out->count; ++i)
            (*order)[size_t(i)] = i;
        if (count)
            *count = out->count;
    }

    // The leading key values that position the view: the key fields up to the
    // last one set since the search started, as the buffer holds them.
    std::vector<QString> positionKeys() const {
        std::vector<QString> keys;
        int last = -1;
        for (int k = 0; k < table->keyCount; ++k) {
            if (keysSet & (1u << k))
                last = k;
        }
        for (int k = 0; k <= last; ++k)
            keys.push_back(buffer[k]);
        return keys;
    }

    void startSearch() {
        materialize();
        order.clear();
        rows.reset();
        const std::vector<QString> keys = positionKeys();
        wholeFilter = keys.empty();
        select(browseFilter, keys, rows, &order, nullptr);
        if (!ascending)
            std::reverse(order.begin(), order.end());
        next = 0;
        keysSet = 0;
        searching = true;
    }

    void load(int index) { current = rows->row(index); }

    // Copies the record read in place into the buffer, before the buffer is
    // written or the rows holding the record go.
    void materialize() {
        if (current == nullptr)
            return;
        for (qsizetype i = 0; i < buffer.size(); ++i)
            buffer[i] = current[i];
        current = nullptr;
    }

    const QString& at(int index) const { return current ? current[index] : buffer[index]; }
};

View::View() = default;
View::~View() = default;
View::View(View&&) noexcept = default;
View& View::operator=(View&&) noexcept = default;
View::View(std::unique_ptr<Impl> d) : d_(std::move(d)) {}

View View::open(std::shared_ptr<CompanyDatabase> db, const QString& viewId) {
    const TableDef* table = schema::table(viewId);
    if (table == nullptr || !table->isView)
        throw RunError(
            err::UnknownView,
            QStringLiteral("There is no view \"%1\" in the company database").arg(viewId));
    auto d = std::make_unique<Impl>();
    d->collate = db->collate();
    d->db = std::move(db);
    d->table = table;
    d->selectSql = QStringLiteral("SELECT %1 FROM %2")
                       .arg(table->columns.join(QLatin1String(", ")), table->name);
    QStringList keys;
    for (int k = 0; k < table->keyCount; ++k)
        keys << table->columns[k] + d->collate;
    d->orderSql = QStringLiteral("ORDER BY ") + keys.join(QLatin1String(", "));
    d->buffer.resize(table->columns.size());
    return View(std::move(d));
}

const QString& View::id() const {
    return d_->table->name;
}

const QStringList& View::fields() const {
    return d_->table->columns;
}

int View::fieldIndex(const QString& name) const {
    const QStringList& columns = d_->table->columns;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i] == name)
            return i;
    }
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw RunError(err::UnknownField,
                   QStringLiteral("View %1 has no field \"%2\"").arg(d_->table->name, name));
}

QString View::field(const QString& name) const {
    return d_->at(fieldIndex(name));
}

void View::setField(const QString& name, const QString& value) {
    setValue(fieldIndex(name), value);
}

const QString& View::value(int index) const {
    if (index < 0 || index >= d_->buffer.size())
        raiseError(err::SubscriptOutOfRange);
    return d_->at(index);
}

void View::setValue(int index, const QString& value) {
    if (index < 0 || index >= d_->buffer.size())
        raiseError(err::SubscriptOutOfRange);
    d_->materialize();
    d_->buffer[index] = value;
    if (index < d_->table->keyCount)
        d_->keysSet |= 1u << index;
}

void View::browse(const QString& filter, bool ascending) {
    d_->browseFilter = Filter::parse(filter, d_->table->columns, d_->table->name);
    d_->browseText = filter;
    d_->ascending = ascending;
    d_->searching = false;
    d_->keysSet = 0;
}

bool View::fetch() {
    if (!d_->searching || d_->keysSet != 0)
        d_->startSearch();
    if (d_->next >= d_->order.size()) {
        // The search is over: its records need not stay (a walk over every
        // user would hold them all for as long as the view lives).
        d_->materialize();
        d_->rows.reset();
        d_->order = {};
        d_->next = 0;
        return false;
    }
    d_->load(d_->order[d_->next++]);
    return true;
}

bool View::goTop() {
    d_->startSearch();
    if (d_->order.empty())
        return false;
    d_->load(d_->order.front());
    return true;
}

int View::filterCount(const QString& filter, int /*flag*/) {
    // Counting the records of the search just started (browse, then goTop)
    // needs no second search: they are the records it found.
    if (d_->searching && d_->rows && d_->wholeFilter && d_->keysSet == 0 &&
        filter == d_->browseText)
        return static_cast<int>(d_->order.size());
    const Filter parsed = Filter::parse(filter, d_->table->columns, d_->table->name);
    std::shared_ptr<const Rows> rows;
    int count = 0;
    d_->select(parsed, {}, rows, nullptr, &count);
    return count;
}

bool View::read() {
    d_->materialize();
    std::vector<QString> keys(d_->buffer.begin(), d_->buffer.begin() + d_->table->keyCount);
    std::shared_ptr<const Rows> rows;
    std::vector<int> order;
    d_->select(Filter(), keys, rows, &order, nullptr);
    if (order.empty())
        return false;
    const QString* r = rows->row(order.front());
    for (int i = 0; i < rows->width; ++i)
        d_->buffer[i] = r[i];
    return true;
}

void View::setReadAhead(bool on) {
    d_->readAhead = on;
    if (!on)
        d_->groups.clear();
}

void View::releaseReadAhead(const QString& firstKey) {
    d_->groups.remove(firstKey);
}

bool View::readAhead() const {
    return d_->readAhead;
}

} // namespace accpac
