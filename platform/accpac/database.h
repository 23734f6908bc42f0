#pragma once

#include "platform/run_error.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace accpac {

class StatementWatchdog;

// Where a company database lives: a SQLite file path, or a PostgreSQL URL
//   postgresql://[user@]host[:port]/dbname[?schema=NAME][&timeout=SECONDS]
// (postgres:// is accepted too). No password is ever part of it: libpq reads
// ~/.pgpass. The optional schema selects the search path (tests use one schema
// per case); opening a company never creates it. The time-out bounds how long
// one statement may wait for the server, frozen or unreachable ones included
// (default DefaultTimeoutSeconds).
struct DatabaseAddress {
    enum class Kind { Sqlite, Postgres };

    Kind kind = Kind::Sqlite;
    QString path; // SQLite: the file
    QString host; // PostgreSQL: empty or a path for a local socket
    int port = 5432;
    QString user;
    QString databaseName;
    QString schema;
    int timeoutSeconds = DefaultTimeoutSeconds;
    QString text; // as given

    static constexpr int DefaultTimeoutSeconds = 60;

    // Throws RunError(err::BadDatabaseAddress) for an unusable text.
    static DatabaseAddress parse(const QString& text);

    bool isPostgres() const { return kind == Kind::Postgres; }
    // True for a PostgreSQL server on another host than this machine.
    bool isRemote() const;
    // The server host when remote, else empty.
    QString serverName() const { return isRemote() ? host : QString(); }
    // The address as shown in messages.
    QString display() const;
};

// name quoted for SQL text, so that any name can be used, a reserved word
// ("freeze") included.
QString quotedIdentifier(const QString& name);

// Why a statement failed when the watchdog cut it: the server did not answer
// within address.timeoutSeconds.
QString noAnswerReason(const DatabaseAddress& address);

// Adds the Qt connection connectionName to the PostgreSQL server of address and
// opens it the way every PostgreSQL connection of the program is opened: a
// bounded connection attempt, TCP keepalives, a statement time-out of
// address.timeoutSeconds on the server, and the returned watchdog for a server
// (or a proxy on the way) that stops answering; call its statementStarts()
// before every statement. what names the database in messages ("database
// \"demco\""). Throws RunError when the server cannot be reached.
std::unique_ptr<StatementWatchdog> openPostgres(const DatabaseAddress& address,
                                                const QString& connectionName, const QString& what);

// One open connection to a company database, with a cache of prepared
// statements keyed by their SQL text. Not copyable; shared by the session, its
// links and its views.
class CompanyDatabase {
public:
    enum class Mode {
        OpenCompany,  // an existing company: the database must exist and hold the COMPANY row
        OpenExisting, // an existing database, company or not (checks for the file/server only)
        Create,       // a new SQLite file or PostgreSQL schema may be created (a PostgreSQL
                      // database must exist)
    };

    // Opens the database; throws RunError with a description of what is wrong
    // (missing or corrupt file, locked, server unreachable, no company).
    static std::shared_ptr<CompanyDatabase> open(const QString& address,
                                                 Mode mode = Mode::OpenCompany);
    ~CompanyDatabase();
    CompanyDatabase(const CompanyDatabase&) = delete;
    CompanyDatabase& operator=(const CompanyDatabase&) = delete;

    const DatabaseAddress& address() const { return address_; }
    bool isPostgres() const { return address_.isPostgres(); }
    QSqlDatabase database() const;

    // " COLLATE \"C\"" on PostgreSQL, empty on SQLite (whose default is already
    // comparison by character code).
    QString collate() const;

    // A prepared statement for sql, prepared once per connection and reused.
    // Bind values positionally, exec(), read, then finish().
    QSqlQuery& prepared(const QString& sql);

    // Runs sql with the values bound in order and throws RunError on failure;
    // the query is ready to be read. context names the caller in messages.
    QSqlQuery& run(const QString& sql, const std::vector<QString>& values, const QString& context);

    // Runs a statement that needs no preparing (DDL, transactions).
    void exec(const QString& sql, const QString& context);

    // Throws the RunError for a failed statement, with a clear reason for the
    // cases a user meets (locked, corrupt, connection lost).
    [[noreturn]] void raise(const QSqlError& error, const QString& context) const;

    // Number of statements executed through prepared()/run() so far.
    long long statementCount() const { return statements_; }

private:
    CompanyDatabase(DatabaseAddress address, QString connectionName);
    void connect(Mode mode);
    void connectPostgres(Mode mode);
    void selectSchema(Mode mode);
    void checkCompany();
    void statementStarts();

    DatabaseAddress address_;
    QString connectionName_;
    QHash<QString, std::shared_ptr<QSqlQuery>> queries_;
    long long statements_ = 0;
    std::unique_ptr<StatementWatchdog> watchdog_; // PostgreSQL only
};

} // namespace accpac
