/*
 * Keeps matrix snapshots in a history database, either a SQLite file or a PostgreSQL schema, and
 * reads them back with checks. HistoryStore owns one named Qt connection through Impl. Its
 * constructor connects, creates the tables of a new history inside a transaction, and upgrades an
 * older one when it is writable, so later calls see a known schema version. A snapshot is stored
 * as one snapshots row, a block of texts, and blocks of packed rows, plus a digest row in
 * history_meta; read checks counts, block order and a hash. Every statement runs through
 * Impl::exec, which turns database errors into RunError. Every write runs between begin and
 * COMMIT, with a rollback on any exception.
 */
#include "history/history_store.h"

#include "history/snapshot_codec.h"
#include "platform/accpac/database.h"
#include "platform/accpac/statement_watchdog.h"
#include "platform/private_file.h"
#include "platform/program_folders.h"
#include "platform/run_error.h"
#include "platform/sha256.h"
#include "settings/settings_keys.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace history {

// Stores times as UTC text with milliseconds in one fixed layout, so comparing or sorting taken_at
// as text follows time order. latestOnOrBefore and latestOfSelection depend on this.
QString storedTime(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Reads the stored layout back as UTC. Text that does not parse gives an invalid time.
QDateTime fromStoredTime(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

namespace {

// Shared by every store in the process, so each store gets its own connection name: the first is
// history-1, the next history-2.
QAtomicInteger<quint64> connectionCounter;

// Where history_meta keeps the digest of snapshot id's stored blocks. A row
// there rather than a table of its own leaves the tables as every version of
// the history has them: an older program reads the database and passes the
// row by.
QString blocksDigestName(qint64 id) {
    // For example, snapshot 12 gives the name blocks_sha256/12, one history_meta row per kept
    // snapshot.
    return QStringLiteral("blocks_sha256/%1").arg(id);
}

// A snapshot as stored, in one hash: the SHA-256 of its rows, its counts and
// every block as written. When it matches on reading, the blocks are the ones
// written with that SHA-256, so the rows they unpack to need not be hashed
// again (tens of milliseconds for a large matrix). When it does not, or is
// missing, the rows are hashed as before.
class BlocksDigest {
public:
    // Starts with a fixed heading, then the rows hash, the row count and the value count, each
    // ending in a newline. Stored counts that no longer agree with those used when writing
    // therefore give a different digest, even when the blocks are unchanged.
    BlocksDigest(const QString& rowsSha256, qint64 rowCount, qint64 valueCount) {
        hash_.addData(QByteArrayLiteral("quorvane snapshot blocks 1\n"));
        hash_.addData(rowsSha256.toLatin1() + '\n' + QByteArray::number(rowCount) + '\n' +
                      QByteArray::number(valueCount) + '\n');
    }
    // Each block is preceded by its number and byte size. Blocks that are swapped, merged or cut
    // at another point therefore give a different hash, even when their bytes joined together are
    // the same.
    void add(qint64 blockNo, const QByteArray& block) {
        hash_.addData(QByteArray::number(blockNo) + ':' + QByteArray::number(block.size()) + '\n');
        hash_.addData(block);
    }
    QString hex() { return hash_.hexResult(); }

private:
    platform::Sha256 hash_;
};

// Held while a PostgreSQL history's schema and tables are made, so that
// programs starting together on a new history wait for each other instead of
// failing on the catalogue's unique keys. One key for every history: making
// one is rare and quick.
constexpr qint64 CreationLockKey = 0x51564849535421; // "QVHIST!"

// Permission bits that let nobody write: an archived history kept read-only
// on purpose, honoured even for a user the file system would let through.
bool writeProtected(const QString& path) {
    // A file that does not exist is not write-protected, since it is created later. Only when all
    // three write bits are clear is the history opened read-only.
    const QFileInfo file(path);
    return file.exists() &&
           !(file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

} // namespace

struct HistoryStore::Impl {
    accpac::DatabaseAddress address;
    QString connection;
    // Set only for SQLite, in connect. A PostgreSQL history is never marked read-only here, so its
    // refusals come from the server instead.
    bool readOnly = false;
    std::unique_ptr<accpac::StatementWatchdog> watchdog; // PostgreSQL only

    // Looks up the connection by name, passing false so Qt does not try to open it again.
    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
    bool postgres() const { return address.isPostgres(); }

    // Prefers the database's own error text and falls back to Qt's. The reason is the first that
    // matches, in this order: the watchdog fired, lock words, read-only or permission words,
    // damaged-file words, and otherwise the detail with the address. For example, SQLite's
    // "database is locked" gives "... is in use by another program". It always throws.
    [[noreturn]] void fail(const QSqlError& error, const QString& doing) const {
        const QString detail = error.databaseText().trimmed().isEmpty()
                                   ? error.text().trimmed()
                                   : error.databaseText().trimmed();
        const QString lower = detail.toLower();
        QString reason;
        if (watchdog && watchdog->fired())
            reason = accpac::noAnswerReason(address);
        else if (lower.contains(QLatin1String("locked")) ||
                 lower.contains(QLatin1String("lock timeout")))
            reason = QStringLiteral("the history database %1 is in use by another program; try "
                                    "again when it has finished")
                         .arg(address.display());
        else if (lower.contains(QLatin1String("readonly")) ||
                 lower.contains(QLatin1String("read-only")) ||
                 lower.contains(QLatin1String("permission denied")))
            reason = QStringLiteral("the history database %1 is read-only").arg(address.display());
        else if (lower.contains(QLatin1String("not a database")) ||
                 lower.contains(QLatin1String("malformed")))
            reason = QStringLiteral("the file %1 is not a history database or is damaged (%2)")
                         .arg(address.display(), detail);
        else
            reason = QStringLiteral("%1 (history database %2)").arg(detail, address.display());
        throw RunError(err::DatabaseFailure, QStringLiteral("%1 failed: %2").arg(doing, reason));
    }

    // Forward-only, because every caller reads its results once and in order. Statements with no
    // values run directly; all others are prepared and bound by position, with a failure at either
    // step passed to fail. The watchdog is told before preparing and again before executing.
    QSqlQuery exec(const QString& sql, const QVariantList& values, const QString& doing) const {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        statementStarts();
        if (values.isEmpty()) { // DDL and transactions cannot be prepared on PostgreSQL
            if (!q.exec(sql))
                fail(q.lastError(), doing);
            return q;
        }
        if (!q.prepare(sql))
            fail(q.lastError(), doing);
        statementStarts();
        for (int i = 0; i < values.size(); ++i) {
            // A null text would bind as NULL; the columns hold empty text instead.
            const QVariant& v = values[i];
            q.bindValue(i, v.typeId() == QMetaType::QString && v.toString().isNull()
                               ? QVariant(QString(QLatin1String("")))
                               : v);
        }
        if (!q.exec())
            fail(q.lastError(), doing);
        return q;
    }

    void begin(const QString& doing) {
        // SQLite: take the write lock at once, so a waiting writer never
        // fails half-way through its snapshot.
        exec(postgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), {}, doing);
    }
    // Errors are ignored on purpose. This runs while another exception is already on its way and
    // is then rethrown by the caller, so a failed rollback must not replace that exception.
    void rollback() {
        QSqlQuery q(db());
        statementStarts();
        q.exec(QStringLiteral("ROLLBACK"));
    }
    void statementStarts() const {
        if (watchdog)
            watchdog->statementStarts();
    }

    // On PostgreSQL, this looks only in the current schema, which is the one connect set in
    // search_path. On SQLite, it looks in the file's own tables. It gives false when no row comes
    // back.
    bool hasTable(const QString& name) {
        const QString sql =
            postgres() ? QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                        "table_schema = current_schema() AND table_name = ?")
                       : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                        "AND name = ?");
        QSqlQuery q = exec(sql, {name}, QStringLiteral("Opening the history"));
        return q.next() && q.value(0).toInt() > 0;
    }

    bool hasColumn(const QString& table, const QString& column) {
        const QString sql =
            postgres() ? QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE "
                                        "table_schema = current_schema() AND table_name = ? AND "
                                        "column_name = ?")
                       : QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?");
        QSqlQuery q = exec(sql, {table, column}, QStringLiteral("Opening the history"));
        return q.next() && q.value(0).toInt() > 0;
    }

    void connect(int busyTimeoutMs);
    void prepareSchema();
    int readVersion();
    void upgrade(int from);
    void createForgottenTable(const QString& doing);
    void createReviewTables(const QString& doing);
    void addVersion4(const QString& doing);
    void requireWritable(const QString& doing) const;
    QString infoColumns() const;
    // Stays 0 until prepareSchema reads it. It then holds the version found and is raised to
    // SchemaVersion only after a committed upgrade. A read-only older history keeps its lower
    // number, and infoColumns, write, forget, forgotten and latestOfSelection check that number.
    int version = 0;
    SnapshotInfo infoFrom(const QSqlQuery& q) const;
};

// Uses the settings file that settings names, or otherwise the one in the program folder. A
// history path written there wins; without one, the default history file is used.
QString HistoryStore::defaultAddress() {
    QString file = settings::settingsFile();
    if (file.isEmpty())
        file = program_folders::settingsFile();
    const QString named = settings::readFilePath(settings::key::HistoryDatabase, file);
    if (!named.isEmpty())
        return named;
    return program_folders::historyFile();
}

HistoryStore::HistoryStore(const QString& address, Options options) : d(new Impl) {
    // The program's own history folder is made on first use.
    if (address == program_folders::historyFile()) {
        try {
            program_folders::prepare(QFileInfo(address).path());
        } catch (const RunError& error) {
            throw RunError(err::DatabaseFailure, error.description());
        }
    }
    d->address = accpac::DatabaseAddress::parse(address);
    // The connection name is taken before connect, because connect and every later statement find
    // the database by that name.
    d->connection = QStringLiteral("history-%1").arg(connectionCounter.fetchAndAddRelaxed(1) + 1);
    d->connect(options.busyTimeoutMs);
    d->prepareSchema();
}

// The QSqlDatabase handle is scoped so it is released before removeDatabase. Qt reports a
// connection that is still in use when a handle outlives its removal.
HistoryStore::~HistoryStore() {
    d->watchdog.reset(); // before the connection it watches goes
    {
        QSqlDatabase db = d->db();
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(d->connection);
}

QString HistoryStore::display() const {
    return d->address.display();
}

// Throws for a history opened read-only. Here it guards write; keep and forget make the same check
// inline.
void HistoryStore::Impl::requireWritable(const QString& doing) const {
    if (readOnly)
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("%1 failed: the history database %2 is read-only")
                           .arg(doing, address.display()));
}

QSqlQuery HistoryStore::exec(const QString& sql, const QVariantList& values, const QString& doing) {
    return d->exec(sql, values, doing);
}

// Runs the caller's statements in one transaction. It refuses a read-only history, and also one
// below SchemaVersion, which can only be one opened read-only and so never upgraded. An exception
// from work or from COMMIT rolls back and is rethrown unchanged.
void HistoryStore::write(const QString& doing, const std::function<void()>& work) {
    d->requireWritable(doing);
    if (d->version < SchemaVersion)
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("%1 failed: the history database %2 is of an earlier "
                                      "version")
                           .arg(doing, d->address.display()));
    d->begin(doing);
    try {
        work();
        d->exec(QStringLiteral("COMMIT"), {}, doing);
    } catch (...) {
        d->rollback();
        throw;
    }
}

int HistoryStore::version() const {
    return d->version;
}

// For SQLite, an existing path must be a regular file. A new file is created private, and the file
// is opened through a URI so that mode=ro can be added. The busy timeout makes a locked file wait
// up to busyTimeoutMs before failing. For PostgreSQL, openPostgres gives the watchdog, search_path
// is set when a schema is named, and lock_timeout bounds lock waits by the same number of
// milliseconds.
void HistoryStore::Impl::connect(int busyTimeoutMs) {
    const QString doing = QStringLiteral("Opening the history");
    if (!postgres()) {
        const QFileInfo file(address.path);
        if (file.exists() && !file.isFile())
            throw RunError(
                err::DatabaseFailure,
                QStringLiteral("The history database %1 is not a file").arg(address.path));
        // Checked before the file is created, so only an existing protected file opens read-only;
        // a new file is always writable.
        readOnly = writeProtected(address.path);
        // The history tells who holds which rights: a new file is the owner's
        // alone. Where it cannot be made, opening says why.
        if (!file.exists())
            platform::createPrivateFile(address.path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        // The path is URL-encoded so that characters such as spaces, '#' or '?' in a file name do
        // not break the URI.
        QString uri = QUrl::fromLocalFile(address.path).toString(QUrl::FullyEncoded);
        if (readOnly)
            uri += QStringLiteral("?mode=ro");
        db.setDatabaseName(uri);
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!db.open())
            fail(db.lastError(), doing);
        return;
    }
    watchdog = accpac::openPostgres(
        address, connection, QStringLiteral("the history database %1").arg(address.display()));
    // A schema that does not exist yet is made with the tables (prepareSchema).
    if (!address.schema.isEmpty())
        exec(QStringLiteral("SET search_path TO %1").arg(accpac::quotedIdentifier(address.schema)),
             {}, doing);
    exec(QStringLiteral("SET lock_timeout = %1").arg(busyTimeoutMs), {}, doing);
}

void HistoryStore::Impl::prepareSchema() {
    const QString doing = QStringLiteral("Opening the history");
    // This check runs before any transaction, so another program may create the tables in the
    // meantime. Every CREATE uses IF NOT EXISTS and the version insert does nothing on conflict,
    // so a second creator changes nothing.
    if (!hasTable(QStringLiteral("history_meta"))) {
        // A SQLite file holding other tables is someone else's database (a
        // company's, say): it is never written into.
        if (!postgres()) {
            QSqlQuery q = exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"), {}, doing);
            if (q.next() && q.value(0).toInt() > 0)
                throw RunError(err::DatabaseFailure,
                               QStringLiteral("%1 is not a history database; name another file "
                                              "for the history")
                                   .arg(address.display()));
        }
        // Refused here because a read-only store with no tables cannot get them, and readVersion
        // would otherwise fail with a less clear message.
        if (readOnly)
            throw RunError(err::DatabaseFailure,
                           QStringLiteral("The history database %1 is read-only and holds no "
                                          "history yet")
                               .arg(address.display()));
        const QString id = postgres() ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                      : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        const QString blob = postgres() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
        begin(doing);
        try {
            if (postgres()) {
                // This lock is scoped to the transaction, so COMMIT or ROLLBACK releases it.
                // finish frees the result before the next statement runs on the same connection.
                exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {CreationLockKey}, doing)
                    .finish();
                if (!address.schema.isEmpty())
                    exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1")
                             .arg(accpac::quotedIdentifier(address.schema)),
                         {}, doing);
            }
            // history_meta holds the schema_version row and one blocks-digest row for each kept
            // snapshot.
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS history_meta (name VARCHAR(40) "
                                "PRIMARY KEY, value VARCHAR(200) NOT NULL)"),
                 {}, doing);
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS snapshots (id %1, taken_at "
                                "VARCHAR(30) NOT NULL, company_id VARCHAR(10) NOT NULL, "
                                "company_name VARCHAR(200) NOT NULL, from_user VARCHAR(10) NOT "
                                "NULL, to_user VARCHAR(10) NOT NULL, module VARCHAR(10) NOT "
                                "NULL, taken_by VARCHAR(10) NOT NULL, row_count BIGINT NOT NULL, "
                                "value_count BIGINT NOT NULL, rows_sha256 VARCHAR(64))")
                     .arg(id),
                 {}, doing);
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS snapshot_blocks (snapshot_id BIGINT "
                                "NOT NULL, block_no INTEGER NOT NULL, data %1 NOT NULL, PRIMARY "
                                "KEY (snapshot_id, block_no))")
                     .arg(blob),
                 {}, doing);
            // A new history gets the later versions' tables at once, so it starts at SchemaVersion
            // and upgrade has nothing to do for it.
            createForgottenTable(doing);
            createReviewTables(doing);
            addVersion4(doing);
            exec(QStringLiteral("INSERT INTO history_meta (name, value) VALUES "
                                "('schema_version', ?) ON CONFLICT (name) DO NOTHING"),
                 {QString::number(SchemaVersion)}, doing);
            exec(QStringLiteral("COMMIT"), {}, doing);
        } catch (...) {
            rollback();
            throw;
        }
    }
    // Read for every history, new or old, so version always reflects what the database itself
    // records.
    version = readVersion();
    if (version > SchemaVersion)
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("The history database %1 was written by a newer version "
                                      "of Quorvane (history version %2; this one reads up to "
                                      "%3). Nothing was read or changed; use the newer version.")
                           .arg(address.display())
                           .arg(version)
                           .arg(SchemaVersion));
    // A read-only older history is opened without upgrading. It can still be listed and read
    // through the substitutes in infoColumns, but write and forget refuse it.
    if (version < SchemaVersion && !readOnly)
        upgrade(version);
}

// A missing row gives 0, and text that is not a number leaves ok false; both are reported as not a
// history database. For example, the value "abc" fails, as does "0".
int HistoryStore::Impl::readVersion() {
    QSqlQuery q = exec(QStringLiteral("SELECT value FROM history_meta WHERE name = "
                                      "'schema_version'"),
                       {}, QStringLiteral("Opening the history"));
    bool ok = false;
    const int found = q.next() ? q.value(0).toString().toInt(&ok) : 0;
    if (!ok || found < 1)
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("%1 is not a history database: it has no valid version")
                           .arg(address.display()));
    return found;
}

// Keeps a copy of each forgotten snapshot's row, with when, by whom and where it was forgotten.
// The copy remains after the snapshot and its blocks are deleted.
void HistoryStore::Impl::createForgottenTable(const QString& doing) {
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS forgotten_snapshots (snapshot_id BIGINT NOT "
                        "NULL, taken_at VARCHAR(30) NOT NULL, company_id VARCHAR(10) NOT NULL, "
                        "company_name VARCHAR(200) NOT NULL, from_user VARCHAR(10) NOT NULL, "
                        "to_user VARCHAR(10) NOT NULL, module VARCHAR(10) NOT NULL, row_count "
                        "BIGINT NOT NULL, taken_by VARCHAR(10) NOT NULL, rows_sha256 "
                        "VARCHAR(64), forgotten_at VARCHAR(30) NOT NULL, forgotten_by "
                        "VARCHAR(64) NOT NULL, forgotten_on VARCHAR(255) NOT NULL)"),
         {}, doing);
}

// The access reviews (review_store.h): what was offered, each import of
// decisions, and what applying them did.
void HistoryStore::Impl::createReviewTables(const QString& doing) {
    const QString id = postgres() ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                  : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS reviews (id %1, started_at VARCHAR(30) NOT "
                        "NULL, company_id TEXT NOT NULL, company_name TEXT NOT NULL, from_user "
                        "TEXT NOT NULL, to_user TEXT NOT NULL, module TEXT NOT NULL, started_by "
                        "TEXT NOT NULL, reviewer TEXT NOT NULL, row_count BIGINT NOT NULL, "
                        "rows_sha256 VARCHAR(64) NOT NULL)")
             .arg(id),
         {}, doing);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS review_rows (review_id BIGINT NOT NULL, "
                        "row_no INTEGER NOT NULL, user_id TEXT NOT NULL, user_name TEXT NOT NULL, "
                        "app_id TEXT NOT NULL, app_name TEXT NOT NULL, group_id TEXT NOT NULL, "
                        "group_name TEXT NOT NULL, resources INTEGER NOT NULL, PRIMARY KEY "
                        "(review_id, row_no))"),
         {}, doing);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS review_imports (id %1, review_id BIGINT NOT "
                        "NULL, imported_at VARCHAR(30) NOT NULL, reviewer TEXT NOT NULL, "
                        "imported_by TEXT NOT NULL, file_name TEXT NOT NULL, file_sha256 "
                        "VARCHAR(64) NOT NULL)")
             .arg(id),
         {}, doing);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS review_decisions (import_id BIGINT NOT NULL, "
                        "row_no INTEGER NOT NULL, decision VARCHAR(10) NOT NULL, comment TEXT NOT "
                        "NULL, PRIMARY KEY (import_id, row_no))"),
         {}, doing);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS review_applications (review_id BIGINT "
                        "PRIMARY KEY, import_id BIGINT NOT NULL, applied_at VARCHAR(30) NOT "
                        "NULL, applied_by TEXT NOT NULL, before_snapshot BIGINT NOT NULL, "
                        "after_snapshot BIGINT NOT NULL)"),
         {}, doing);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS review_revocations (review_id BIGINT NOT "
                        "NULL, row_no INTEGER NOT NULL, outcome VARCHAR(20) NOT NULL, PRIMARY KEY "
                        "(review_id, row_no))"),
         {}, doing);
}

// Version 4: the company database each snapshot and review was read from
// (empty for those an earlier version kept), and an application of a review
// recorded as pending before the company is changed, with whether each row
// to revoke was there then, so that a run cut short can be finished.
void HistoryStore::Impl::addVersion4(const QString& doing) {
    // The column is added only when it is missing, so running this again after another program has
    // upgraded changes nothing. Existing rows get empty text.
    for (const QString& table : {QStringLiteral("snapshots"), QStringLiteral("reviews")})
        if (!hasColumn(table, QStringLiteral("company_database")))
            exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN company_database TEXT NOT NULL "
                                "DEFAULT ''")
                     .arg(table),
                 {}, doing);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS review_pending (review_id BIGINT PRIMARY "
                        "KEY, import_id BIGINT NOT NULL, started_at VARCHAR(30) NOT NULL, "
                        "started_by TEXT NOT NULL, before_snapshot BIGINT NOT NULL)"),
         {}, doing);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS review_pending_rows (review_id BIGINT NOT "
                        "NULL, row_no INTEGER NOT NULL, was_present INTEGER NOT NULL, PRIMARY "
                        "KEY (review_id, row_no))"),
         {}, doing);
}

// Brings an older history up to this version in one transaction; another
// program doing the same at once is waited for, and what it did is not done
// twice.
void HistoryStore::Impl::upgrade(int from) {
    // Runs under BEGIN IMMEDIATE on SQLite, or the advisory lock on PostgreSQL, so a second
    // program waits here. Each step checks the version again inside the transaction and runs only
    // for versions below its own. Together with IF NOT EXISTS and hasColumn, this lets a program
    // that waited do nothing twice. For example, from version 2, only the review tables and
    // version 4 are added.
    const QString doing = QStringLiteral("Upgrading the history from version %1").arg(from);
    begin(doing);
    try {
        if (postgres())
            exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {CreationLockKey}, doing)
                .finish();
        if (readVersion() < 2) {
            if (!hasColumn(QStringLiteral("snapshots"), QStringLiteral("rows_sha256")))
                exec(QStringLiteral("ALTER TABLE snapshots ADD COLUMN rows_sha256 VARCHAR(64)"), {},
                     doing);
            createForgottenTable(doing);
        }
        if (readVersion() < 3)
            createReviewTables(doing);
        if (readVersion() < 4)
            addVersion4(doing);
        exec(QStringLiteral("UPDATE history_meta SET value = ? WHERE name = 'schema_version'"),
             {QString::number(SchemaVersion)}, doing);
        exec(QStringLiteral("COMMIT"), {}, doing);
        // Set only after COMMIT succeeds, so a failure leaves the old number in place.
        version = SchemaVersion;
    } catch (...) {
        rollback();
        throw;
    }
}

// A version 1 history, read where it cannot be upgraded, has no hashes.
QString HistoryStore::Impl::infoColumns() const {
    // For example, version 1 selects NULL for the hash and '' for the database. The NULL reads
    // back as empty text in infoFrom, which makes read skip the hash check.
    return QStringLiteral("id, taken_at, company_id, company_name, from_user, to_user, module, "
                          "row_count, taken_by, %1, %2")
        .arg(version >= 2 ? QStringLiteral("rows_sha256") : QStringLiteral("NULL"),
             version >= 4 ? QStringLiteral("company_database") : QStringLiteral("''"));
}

// Reads by position in the order of infoColumns. forgotten() supplies the same first eleven
// positions from its own select.
SnapshotInfo HistoryStore::Impl::infoFrom(const QSqlQuery& q) const {
    SnapshotInfo info;
    info.id = q.value(0).toLongLong();
    info.takenAt = fromStoredTime(q.value(1).toString());
    info.companyId = q.value(2).toString();
    info.companyName = q.value(3).toString();
    info.fromUser = q.value(4).toString();
    info.toUser = q.value(5).toString();
    info.module = q.value(6).toString();
    info.rowCount = q.value(7).toLongLong();
    info.takenBy = q.value(8).toString();
    info.rowsSha256 = q.value(9).toString();
    info.companyDatabase = q.value(10).toString();
    return info;
}

// Fills in info, taking its time as now in UTC when invalid; the id, row count and hash are set
// only after COMMIT. Packing and hashing come first, with progress 0 to 80; the inserts follow in
// one transaction, with progress 80 to 100. With N rows and RowsPerBlock R, block 0 holds the
// texts and blocks 1 to ceil(N/R) hold the rows, so zero rows store one block.
qint64 HistoryStore::keep(SnapshotInfo& info, const MatrixRows& matrix, const Progress& progress) {
    const QString doing = QStringLiteral("Keeping the snapshot");
    if (d->readOnly)
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("%1 failed: the history database %2 is read-only")
                           .arg(doing, d->address.display()));
    if (!info.takenAt.isValid())
        info.takenAt = QDateTime::currentDateTimeUtc();
    // Packing needs no database: do it before the write lock is taken.
    const QString sha256 = rowsSha256(matrix);
    std::vector<QByteArray> blocks;
    blocks.push_back(codec::packValues(matrix.values()));
    const size_t rows = matrix.rows().size();
    for (size_t first = 0; first < rows; first += codec::RowsPerBlock) {
        blocks.push_back(codec::packRows(matrix.rows(), first,
                                         std::min<size_t>(codec::RowsPerBlock, rows - first)));
        if (progress)
            progress(int(first * 80 / std::max<size_t>(rows, 1)));
    }
    BlocksDigest digest(sha256, qint64(rows), qint64(matrix.values().size()));
    for (size_t b = 0; b < blocks.size(); ++b)
        digest.add(qint64(b), blocks[b]);
    const QString blocksSha256 = digest.hex();
    d->begin(doing);
    try {
        QSqlQuery q = d->exec(
            QStringLiteral("INSERT INTO snapshots (taken_at, company_id, company_name, from_user, "
                           "to_user, module, taken_by, row_count, value_count, rows_sha256, "
                           "company_database) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                           "RETURNING id"),
            {storedTime(info.takenAt), info.companyId, info.companyName, info.fromUser, info.toUser,
             info.module, info.takenBy, qint64(rows), qint64(matrix.values().size()), sha256,
             info.companyDatabase},
            doing);
        // An insert that gives back no id is treated as a failure, using the query's own error.
        if (!q.next())
            d->fail(q.lastError(), doing);
        const qint64 id = q.value(0).toLongLong();
        // Frees the insert's result before the block inserts run on the same connection.
        q.finish();
        for (size_t b = 0; b < blocks.size(); ++b) {
            d->exec(QStringLiteral("INSERT INTO snapshot_blocks (snapshot_id, block_no, data) "
                                   "VALUES (?, ?, ?)"),
                    {id, int(b), blocks[b]}, doing);
            if (progress)
                progress(80 + int(b * 20 / blocks.size()));
        }
        // Replaces any row with this name, so the digest always matches the blocks just written in
        // this transaction.
        d->exec(QStringLiteral("INSERT INTO history_meta (name, value) VALUES (?, ?) ON CONFLICT "
                               "(name) DO UPDATE SET value = excluded.value"),
                {blocksDigestName(id), blocksSha256}, doing);
        d->exec(QStringLiteral("COMMIT"), {}, doing);
        info.id = id;
        info.rowCount = qint64(rows);
        info.rowsSha256 = sha256;
        if (progress)
            progress(100);
        return id;
    } catch (...) {
        d->rollback();
        throw;
    }
}

// Ordered by id, oldest first. The hash and database columns follow infoColumns, so a version 1
// history lists them empty.
QList<SnapshotInfo> HistoryStore::list() {
    QSqlQuery q =
        d->exec(QStringLiteral("SELECT %1 FROM snapshots ORDER BY id").arg(d->infoColumns()), {},
                QStringLiteral("Listing the snapshots"));
    QList<SnapshotInfo> out;
    while (q.next())
        out << d->infoFrom(q);
    return out;
}

std::optional<SnapshotInfo> HistoryStore::find(qint64 id) {
    QSqlQuery q =
        d->exec(QStringLiteral("SELECT %1 FROM snapshots WHERE id = ?").arg(d->infoColumns()), {id},
                QStringLiteral("Finding snapshot %1").arg(id));
    if (!q.next())
        return std::nullopt;
    return d->infoFrom(q);
}

std::optional<SnapshotInfo> HistoryStore::latestOnOrBefore(const QDate& date,
                                                           const QString& companyId) {
    // end is the start of the next local day, turned to UTC. taken_at < end therefore includes
    // anything taken up to local midnight at the end of that date, compared as stored text.
    const QDateTime end = QDateTime(date.addDays(1), QTime(0, 0)).toUTC();
    QString sql =
        QStringLiteral("SELECT %1 FROM snapshots WHERE taken_at < ?").arg(d->infoColumns());
    QVariantList values{storedTime(end)};
    // An empty companyId leaves out the company filter, so a snapshot of any company can match.
    if (!companyId.isEmpty()) {
        sql += QStringLiteral(" AND company_id = ?");
        values << companyId;
    }
    // Snapshots taken at the same time are ordered by the higher id, which is the one kept later.
    sql += QStringLiteral(" ORDER BY taken_at DESC, id DESC LIMIT 1");
    QSqlQuery q = d->exec(sql, values, QStringLiteral("Finding the snapshot of a date"));
    if (!q.next())
        return std::nullopt;
    return d->infoFrom(q);
}

std::optional<SnapshotInfo> HistoryStore::latestOfSelection(const SnapshotInfo& like,
                                                            const QDate& date) {
    // Before version 4 there is no company_database column to match on, so nothing is found,
    // without running a query.
    if (d->version < 4)
        return std::nullopt;
    const QDateTime end = QDateTime(date.addDays(1), QTime(0, 0)).toUTC();
    QSqlQuery q = d->exec(QStringLiteral("SELECT %1 FROM snapshots WHERE taken_at < ? AND "
                                         "company_id = ? AND company_database = ? AND "
                                         "from_user = ? AND to_user = ? AND module = ? ORDER BY "
                                         "taken_at DESC, id DESC LIMIT 1")
                              .arg(d->infoColumns()),
                          {storedTime(end), like.companyId, like.companyDatabase, like.fromUser,
                           like.toUser, like.module},
                          QStringLiteral("Finding the latest snapshot of the selection"));
    if (!q.next())
        return std::nullopt;
    return d->infoFrom(q);
}

Snapshot HistoryStore::read(qint64 id, const Progress& progress) {
    const QString doing = QStringLiteral("Reading snapshot %1").arg(id);
    Snapshot snapshot;
    std::optional<SnapshotInfo> info = find(id);
    if (!info)
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("There is no snapshot %1 in the history database %2")
                           .arg(id)
                           .arg(d->address.display()));
    snapshot.info = *info;
    const auto damaged = [&](const QString& why) {
        return RunError(err::DatabaseFailure,
                        QStringLiteral("Snapshot %1 in the history database %2 is %3")
                            .arg(id)
                            .arg(d->address.display(), why));
    };
    // The counts of the snapshot's row are checked against the blocks kept
    // before anything is sized by them.
    QSqlQuery counts = d->exec(QStringLiteral("SELECT value_count, (SELECT COUNT(*) FROM "
                                              "snapshot_blocks WHERE snapshot_id = ?) FROM "
                                              "snapshots WHERE id = ?"),
                               {id, id}, doing);
    if (!counts.next())
        throw damaged(QStringLiteral("gone"));
    // The row count comes from the snapshot info. value_count is not among the info columns, so it
    // is read here together with the number of stored blocks.
    const qint64 rowCount = info->rowCount;
    const qint64 valueCount = counts.value(0).toLongLong();
    const qint64 blocks = counts.value(1).toLongLong();
    counts.finish();
    if (rowCount < 0 || valueCount < 1)
        throw damaged(QStringLiteral("damaged (its row and text counts are impossible)"));
    // This is the ceiling of rowCount over RowsPerBlock. For example, with R rows per block and
    // R+1 rows, there are 2 row blocks, and blocks must be 3 with block 0 included.
    const qint64 rowBlocks = rowCount == 0 ? 0 : (rowCount - 1) / codec::RowsPerBlock + 1;
    if (blocks != rowBlocks + 1)
        throw damaged(QStringLiteral("damaged or incomplete (%1 rows need %2 blocks; it has %3)")
                          .arg(rowCount)
                          .arg(rowBlocks + 1)
                          .arg(blocks));
    // valueCount is at least 1 after the check above. This caps it at ColumnCount texts per row
    // plus one, so zero rows allow exactly one text.
    if (valueCount > rowCount * ColumnCount + 1)
        throw damaged(QStringLiteral("damaged (it claims more texts than its rows can use)"));

    QString keptDigest;
    // The digest is looked up only when the snapshot has a rows hash; without one there is nothing
    // to check the rows against.
    if (!info->rowsSha256.isEmpty()) {
        QSqlQuery meta = d->exec(QStringLiteral("SELECT value FROM history_meta WHERE name = ?"),
                                 {blocksDigestName(id)}, doing);
        if (meta.next())
            keptDigest = meta.value(0).toString();
    }
    BlocksDigest digest(info->rowsSha256, rowCount, valueCount);

    QSqlQuery q = d->exec(QStringLiteral("SELECT block_no, data FROM snapshot_blocks WHERE "
                                         "snapshot_id = ? ORDER BY block_no"),
                          {id}, doing);
    RowList& rows = snapshot.matrix.rows();
    // The reservation is capped at MostRowsReservedAhead, so a large stored count cannot force a
    // large allocation before the blocks have shown how many rows there are.
    rows.reserve(size_t(std::min(rowCount, MostRowsReservedAhead)));
    QByteArray texts; // block 0, unpacked once the rows have shown they are sound
    qint64 expected = 0;
    while (q.next()) {
        // Block numbers must run 0, 1, 2 and so on; a gap or a repeat throws at once.
        if (q.value(0).toLongLong() != expected)
            throw damaged(QStringLiteral("incomplete"));
        const QByteArray block = q.value(1).toByteArray();
        digest.add(expected, block);
        if (expected == 0) {
            texts = block;
        } else {
            // before is the number of rows already unpacked, so the last block gets only the
            // remainder. For example, with R = 1000 and 2500 rows, block 3 has before = 2000 and
            // unpacks 500.
            const qint64 before = (expected - 1) * codec::RowsPerBlock;
            codec::unpackRows(block, quint32(valueCount),
                              quint64(std::min<qint64>(codec::RowsPerBlock, rowCount - before)),
                              rows);
            if (progress)
                progress(int(expected * 100 / std::max<qint64>(rowBlocks + 1, 1)));
        }
        ++expected;
    }
    // Catches both a block count that changed after the earlier count and row blocks that unpacked
    // to fewer rows than stored.
    if (expected != rowBlocks + 1 || qint64(rows.size()) != rowCount)
        throw damaged(QStringLiteral("incomplete"));
    snapshot.matrix.setValues(codec::unpackValues(texts, quint64(valueCount)));
    // When the block digest matches, the rows need not be hashed again. When it is missing or
    // differs, the rows are hashed and must equal rowsSha256. A snapshot with no rows hash, such
    // as one kept by version 1, is read without either check.
    const bool asWritten = !keptDigest.isEmpty() && digest.hex() == keptDigest;
    if (!info->rowsSha256.isEmpty() && !asWritten &&
        rowsSha256(snapshot.matrix) != info->rowsSha256)
        throw damaged(QStringLiteral("altered or damaged: its rows no longer match the SHA-256 "
                                     "kept with them"));
    if (progress)
        progress(100);
    return snapshot;
}

// In one transaction, this copies the snapshot row into forgotten_snapshots, then deletes the row,
// its blocks and its digest row. It returns false when no snapshot had that id; in that case
// nothing was copied or deleted, but the empty transaction still commits. Version 2 or later is
// required because forgotten_snapshots arrived with it.
bool HistoryStore::forget(qint64 id, const QString& forgottenBy, const QString& forgottenOn) {
    const QString doing = QStringLiteral("Forgetting snapshot %1").arg(id);
    if (d->readOnly)
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("%1 failed: the history database %2 is read-only")
                           .arg(doing, d->address.display()));
    if (d->version < 2)
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("%1 failed: the history database %2 is of an earlier "
                                      "version and cannot keep a record of it")
                           .arg(doing, d->address.display()));
    d->begin(doing);
    try {
        d->exec(QStringLiteral("INSERT INTO forgotten_snapshots (snapshot_id, taken_at, "
                               "company_id, company_name, from_user, to_user, module, row_count, "
                               "taken_by, rows_sha256, forgotten_at, forgotten_by, forgotten_on) "
                               "SELECT id, taken_at, company_id, company_name, from_user, "
                               "to_user, module, row_count, taken_by, rows_sha256, ?, ?, ? FROM "
                               "snapshots WHERE id = ?"),
                {storedTime(QDateTime::currentDateTimeUtc()), forgottenBy, forgottenOn, id}, doing);
        QSqlQuery q = d->exec(QStringLiteral("DELETE FROM snapshots WHERE id = ?"), {id}, doing);
        // Read from the snapshots delete only, so the result reflects whether the snapshot
        // existed, not whether blocks were left over.
        const bool found = q.numRowsAffected() > 0;
        d->exec(QStringLiteral("DELETE FROM snapshot_blocks WHERE snapshot_id = ?"), {id}, doing);
        d->exec(QStringLiteral("DELETE FROM history_meta WHERE name = ?"), {blocksDigestName(id)},
                doing);
        d->exec(QStringLiteral("COMMIT"), {}, doing);
        return found;
    } catch (...) {
        d->rollback();
        throw;
    }
}

// Gives an empty list before version 2, which has no such table. The '' at position 10 stands in
// for the database, so infoFrom reads the same positions as for snapshots; positions 11 to 13 hold
// when, by whom and where the snapshot was forgotten.
QList<ForgottenSnapshot> HistoryStore::forgotten() {
    QList<ForgottenSnapshot> out;
    if (d->version < 2)
        return out;
    QSqlQuery q =
        d->exec(QStringLiteral("SELECT snapshot_id, taken_at, company_id, company_name, "
                               "from_user, to_user, module, row_count, taken_by, "
                               "rows_sha256, '', forgotten_at, forgotten_by, "
                               "forgotten_on FROM forgotten_snapshots ORDER BY forgotten_at, "
                               "snapshot_id"),
                {}, QStringLiteral("Listing the forgotten snapshots"));
    while (q.next())
        out << ForgottenSnapshot{d->infoFrom(q), fromStoredTime(q.value(11).toString()),
                                 q.value(12).toString(), q.value(13).toString()};
    return out;
}

} // namespace history
