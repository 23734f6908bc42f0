#pragma once

#include "history/matrix_rows.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

// The history database: dated snapshots of the security matrix, kept until
// someone asks for one to be forgotten. A SQLite file (by default
// QuorvaneHistory.sqlite in the program's data folder) or, named by the setting
// [History] Database, a PostgreSQL database a team shares:
//   postgresql://[user@]host[:port]/dbname[?schema=NAME][&timeout=SECONDS]
// (the password comes from ~/.pgpass, as for company databases), reached with
// the same time-outs as a company database; a missing schema is created. A new
// SQLite file is readable by its owner only.
//
// Every failure is a RunError(DatabaseFailure) with a sentence for the user:
// locked by another program, read-only, written by a newer version, damaged.
// A failed write leaves the database as it was.
namespace history {

struct SnapshotInfo {
    qint64 id = 0;
    QDateTime takenAt; // UTC
    QString companyId;
    QString companyName;
    QString fromUser;
    QString toUser;
    QString module; // "All" or an application code
    qint64 rowCount = 0;
    QString takenBy; // the ACCPAC user who kept it
    // SHA-256 of the rows (rowsSha256), in hex; empty for a snapshot kept by
    // a version that did not record one.
    QString rowsSha256;
    // The company database it was read from (companyDatabaseIdentity());
    // empty for a snapshot kept by a version that did not record it.
    QString companyDatabase;
};

// A snapshot that was forgotten: what it was, and who forgot it, when and where.
struct ForgottenSnapshot {
    SnapshotInfo snapshot;
    QDateTime forgottenAt; // UTC
    QString forgottenBy;   // the login name
    QString forgottenOn;   // the computer's name
};

struct Snapshot {
    SnapshotInfo info;
    MatrixRows matrix;
};

// A time as the history stores it ("2026-12-11T04:07:20.000Z", UTC), and back.
QString storedTime(const QDateTime& time);
QDateTime fromStoredTime(const QString& text);

// Called with a value from 0 to 100 while a snapshot is written or read.
using Progress = std::function<void(int percent)>;

class HistoryStore {
public:
    // The version of the tables this program writes; a database of a higher
    // version is refused untouched.
    // Version 2 keeps each snapshot's SHA-256 and a record of what was
    // forgotten; version 3 adds the access reviews (review_store.h); version 4
    // the company database of each snapshot and review and the pending
    // application of a review. An older
    // database is brought up to date when opened for writing, and read as it
    // is when it cannot be written.
    static constexpr int SchemaVersion = 4;

    struct Options {
        int busyTimeoutMs = 5000; // how long to wait for another program's lock
    };

    // [History] Database of the settings file, else QuorvaneHistory.sqlite in
    // the program's data folder (program_folders::historyFile()). A setting too
    // long to be read whole, or a settings file that cannot be read, is a
    // RunError.
    static QString defaultAddress();

    // Opens (a missing SQLite file is created) and checks the schema version.
    explicit HistoryStore(const QString& address, Options options);
    explicit HistoryStore(const QString& address) : HistoryStore(address, Options{}) {}
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Writes a snapshot in one transaction and returns its ID. info.id,
    // info.rowCount and info.rowsSha256 are set from what was written;
    // takenAt defaults to now.
    qint64 keep(SnapshotInfo& info, const MatrixRows& matrix, const Progress& progress = {});
    // Oldest first.
    QList<SnapshotInfo> list();
    std::optional<SnapshotInfo> find(qint64 id);
    // The latest snapshot taken on or before the end of date (local time), of
    // companyId when that is not empty.
    std::optional<SnapshotInfo> latestOnOrBefore(const QDate& date, const QString& companyId);
    // The latest snapshot taken on or before the end of date (local time) of
    // the same company database, company, users and module as like: the one
    // a matrix read that way can be compared with. None from a version that
    // did not record the database.
    std::optional<SnapshotInfo> latestOfSelection(const SnapshotInfo& like, const QDate& date);
    // The snapshot's rows; a RunError when they no longer match the SHA-256
    // kept with them.
    Snapshot read(qint64 id, const Progress& progress = {});
    // Removes the snapshot and keeps a record of it, of who forgot it and
    // where, in one transaction. False when there is no such snapshot.
    bool forget(qint64 id, const QString& forgottenBy, const QString& forgottenOn);
    // The records of forgotten snapshots, oldest first.
    QList<ForgottenSnapshot> forgotten();

    // The address as shown in messages.
    QString display() const;

    // The connection, for what keeps its tables in the same database (the
    // access reviews). exec() runs one statement with values bound and fails
    // as the store's own statements do; write() runs work in one write
    // transaction, committed when it returns and rolled back when it throws.
    QSqlQuery exec(const QString& sql, const QVariantList& values, const QString& doing);
    void write(const QString& doing, const std::function<void()>& work);
    // The schema version of the database as opened (lower than SchemaVersion
    // only when it is read-only).
    int version() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace history
