#pragma once

#include "history/matrix_rows.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The history database: dated snapshots of the security matrix, kept until
// someone asks for one to be forgotten. A SQLite file (by default
// QuorvaneHistory.sqlite in the program's data folder) or, named by the setting
// [History] Database, a PostgreSQL database a team shares:
//   postgresql://[user@]host[:port]/dbname[?schema=NAME]
// (the password comes from ~/.pgpass, as for company databases).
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
};

struct Snapshot {
    SnapshotInfo info;
    MatrixRows matrix;
};

// Called with a value from 0 to 100 while a snapshot is written or read.
using Progress = std::function<void(int percent)>;

class HistoryStore {
public:
    // The version of the tables this program writes; a database of a higher
    // version is refused untouched.
    static constexpr int SchemaVersion = 1;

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

    // Writes a snapshot in one transaction and returns its ID. info.id and
    // info.rowCount are set from what was written; takenAt defaults to now.
    qint64 keep(SnapshotInfo& info, const MatrixRows& matrix, const Progress& progress = {});
    // Oldest first.
    QList<SnapshotInfo> list();
    std::optional<SnapshotInfo> find(qint64 id);
    // The latest snapshot taken on or before the end of date (local time), of
    // companyId when that is not empty.
    std::optional<SnapshotInfo> latestOnOrBefore(const QDate& date, const QString& companyId);
    Snapshot read(qint64 id, const Progress& progress = {});
    // False when there is no such snapshot.
    bool forget(qint64 id);

    // The address as shown in messages.
    QString display() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace history
