/*
 * Turns an address text into a DatabaseAddress, either an absolute SQLite file path or a
 * PostgreSQL URL, and opens a uniquely named Qt connection for it. PostgreSQL connections get a
 * bounded connection attempt, keepalives, a statement time-out on the server, an optional schema
 * and a StatementWatchdog; open() also checks for the single COMPANY row when asked to. After
 * opening, prepared(), run() and exec() call statementStarts() before each statement, so the
 * watchdog can cut a statement the server never answers. Every failure goes through raise(), which
 * turns the driver's text into a RunError with a reason a user can act on.
 */
#include "platform/accpac/database.h"

#include "platform/accpac/statement_watchdog.h"
#include "platform/private_file.h"
#include "platform/run_error.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace accpac {

namespace {

// Numbers the Qt connections so that each CompanyDatabase registers its own name in Qt's
// process-wide connection list; the first one is named accpac-1.
QAtomicInteger<quint64> connectionCounter;

// How long a statement waits for another program's lock before giving up.
constexpr int busyTimeoutMs = 400;
// How long a PostgreSQL connection attempt may take at most; a shorter
// ?timeout= bounds it too (libpq waits at least 2 s).
constexpr int connectTimeoutS = 5;
// TCP keepalives find a server whose machine went away; a frozen server is
// found by the statement time-out (StatementWatchdog).
constexpr int keepaliveIdleS = 10;
// With these values a peer that has gone away is noticed after 10 s idle plus 3 unanswered probes
// 5 s apart, about 25 s in all.
constexpr int keepaliveIntervalS = 5;
constexpr int keepaliveCount = 3;
constexpr int maxTimeoutS = 86400;

bool validIdentifier(const QString& name) {
    // The name must be a lowercase letter or underscore followed by up to 62 lowercase letters,
    // digits or underscores, so at most 63 characters; "Sales_2" fails because of its capital
    // letter.
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

} // namespace

DatabaseAddress DatabaseAddress::parse(const QString& text) {
    DatabaseAddress address;
    address.text = text;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw RunError(err::BadDatabaseAddress, QStringLiteral("No company database was given"));
    if (!trimmed.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) &&
        !trimmed.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        if (trimmed.contains(QLatin1String("://")))
            throw RunError(err::BadDatabaseAddress,
                           QStringLiteral("Unsupported company database address: %1").arg(text));
        address.kind = Kind::Sqlite;
        // A relative path is made absolute against the working directory at parse time, so a later
        // change of directory does not move the company.
        address.path = QFileInfo(trimmed).absoluteFilePath();
        return address;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        throw RunError(
            err::BadDatabaseAddress,
            QStringLiteral("Invalid PostgreSQL URL %1: %2").arg(text, url.errorString()));
    if (!url.password().isEmpty())
        throw RunError(err::BadDatabaseAddress,
                       QStringLiteral("The PostgreSQL URL %1 carries a password; keep passwords "
                                      "in ~/.pgpass instead")
                           .arg(url.toString(QUrl::RemovePassword)));
    address.kind = Kind::Postgres;
    address.host = url.host();
    address.port = url.port(5432);
    address.user = url.userName();
    address.databaseName = url.path().mid(1);
    if (address.databaseName.isEmpty() || address.databaseName.contains(QLatin1Char('/')))
        throw RunError(err::BadDatabaseAddress,
                       QStringLiteral("The PostgreSQL URL %1 names no database").arg(text));
    const QUrlQuery query(url);
    // Each query key must be host, schema or timeout, matched case-sensitively; when a key
    // repeats, the later value overwrites the earlier one.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host")) {
            address.host = value; // a socket folder, as libpq allows
        } else if (key == QLatin1String("schema")) {
            if (!validIdentifier(value))
                throw RunError(err::BadDatabaseAddress,
                               QStringLiteral("Invalid schema name in %1").arg(text));
            address.schema = value;
        } else if (key == QLatin1String("timeout")) {
            bool ok = false;
            address.timeoutSeconds = value.toInt(&ok);
            // A non-number (timeout=abc) and a value out of range (timeout=0 or 86401) both throw.
            if (!ok || address.timeoutSeconds < 1 || address.timeoutSeconds > maxTimeoutS)
                throw RunError(err::BadDatabaseAddress,
                               QStringLiteral("The time-out in %1 must be 1 to %2 seconds")
                                   .arg(text)
                                   .arg(maxTimeoutS));
        } else {
            throw RunError(err::BadDatabaseAddress,
                           QStringLiteral("Unknown parameter \"%1\" in %2").arg(key, text));
        }
    }
    return address;
}

bool DatabaseAddress::isRemote() const {
    if (kind != Kind::Postgres)
        return false;
    const QString h = host.toLower();
    // An empty host leaves libpq on its default local socket, and a leading slash names a socket
    // folder; neither counts as remote.
    if (h.isEmpty() || h.startsWith(QLatin1Char('/')))
        return false; // a local socket
    return h != QLatin1String("localhost") && h != QLatin1String("127.0.0.1") &&
           h != QLatin1String("::1") && h != QLatin1String("[::1]");
}

QString DatabaseAddress::display() const {
    if (kind == Kind::Sqlite)
        return path;
    // Returns the trimmed original URL; it never holds a password, because parse() refuses one.
    return text.trimmed();
}

std::shared_ptr<CompanyDatabase> CompanyDatabase::open(const QString& addressText, Mode mode) {
    DatabaseAddress address = DatabaseAddress::parse(addressText);
    const QString name =
        QStringLiteral("accpac-%1").arg(connectionCounter.fetchAndAddRelaxed(1) + 1);
    // The constructor is private, so the object is made with new rather than make_shared. If
    // connect() or checkCompany() throws, db's destructor still removes the half-made Qt
    // connection.
    std::shared_ptr<CompanyDatabase> db(new CompanyDatabase(std::move(address), name));
    db->connect(mode);
    // Only OpenCompany requires the COMPANY row; OpenExisting and Create return once connected.
    if (mode == Mode::OpenCompany)
        db->checkCompany();
    return db;
}

CompanyDatabase::CompanyDatabase(DatabaseAddress address, QString connectionName)
    : address_(std::move(address)), connectionName_(std::move(connectionName)) {}

CompanyDatabase::~CompanyDatabase() {
    watchdog_.reset(); // before the connection it watches goes
    // The cached queries are dropped before the connection is closed, so none of them still refers
    // to it.
    queries_.clear();
    {
        // The inner block ends this QSqlDatabase copy before removeDatabase(); otherwise Qt
        // reports the connection as still in use.
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

QSqlDatabase CompanyDatabase::database() const {
    return QSqlDatabase::database(connectionName_, false);
}

QString CompanyDatabase::collate() const {
    return isPostgres() ? QStringLiteral(" COLLATE \"C\"") : QString();
}

void CompanyDatabase::connect(Mode mode) {
    if (address_.kind == DatabaseAddress::Kind::Sqlite) {
        const QFileInfo file(address_.path);
        // Only Create may start from a missing file; the other modes throw FileNotFound.
        if (mode != Mode::Create && !file.exists())
            throw RunError(
                err::FileNotFound,
                QStringLiteral("The company database %1 does not exist").arg(address_.path));
        if (file.exists() && !file.isFile())
            throw RunError(
                err::DatabaseFailure,
                QStringLiteral("The company database %1 is not a file").arg(address_.path));
        // A company holds password hashes: a new file is its owner's alone
        // (SQLite gives its journal the same mode). Where it cannot be made,
        // opening says why.
        if (mode == Mode::Create && !file.exists())
            platform::createPrivateFile(address_.path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        // Through a URI with mode=rw SQLite itself refuses to create a missing file.
        QString uri = QUrl::fromLocalFile(address_.path).toString(QUrl::FullyEncoded);
        if (mode != Mode::Create)
            uri += QStringLiteral("?mode=rw");
        db.setDatabaseName(uri);
        // QSQLITE_OPEN_URI makes the driver read the name as the file: URI built above. The busy
        // time-out makes a statement wait up to 400 ms for another program's lock before failing
        // with "database is locked".
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!db.open())
            raise(db.lastError(), QStringLiteral("Opening the company database"));
        // The first read tells a corrupt or foreign file from a database.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
            raise(probe.lastError(), QStringLiteral("Opening the company database"));
        return;
    }

    connectPostgres(mode);
}

QString quotedIdentifier(const QString& name) {
    QString quoted = name;
    // Embedded double quotes are doubled, so my"co becomes "my""co".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString noAnswerReason(const DatabaseAddress& address) {
    return QStringLiteral("the PostgreSQL server of %1 did not answer within %2 s")
        .arg(address.display())
        .arg(address.timeoutSeconds);
}

std::unique_ptr<StatementWatchdog>
openPostgres(const DatabaseAddress& address, const QString& connectionName, const QString& what) {
    // addDatabase registers connectionName before any check, so the name is taken even if opening
    // fails below.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid())
        throw RunError(err::CannotCreateComponent,
                       QStringLiteral("The PostgreSQL driver of Qt Sql is not installed"));
    if (!address.host.isEmpty())
        db.setHostName(address.host);
    db.setPort(address.port);
    if (!address.user.isEmpty())
        db.setUserName(address.user);
    db.setDatabaseName(address.databaseName);
    // connect_timeout is the smaller of 5 s and the address time-out: timeout=2 gives 2, and the
    // default 60 gives 5. tcp_user_timeout is in milliseconds, so 60 s becomes 60000.
    db.setConnectOptions(
        QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;"
                       "keepalives_interval=%3;keepalives_count=%4;tcp_user_timeout=%5")
            .arg(std::min(connectTimeoutS, address.timeoutSeconds))
            .arg(keepaliveIdleS)
            .arg(keepaliveIntervalS)
            .arg(keepaliveCount)
            .arg(qint64(address.timeoutSeconds) * 1000));
    if (!db.open()) {
        const QString where =
            address.host.isEmpty()
                ? QStringLiteral("the local PostgreSQL server")
                : QStringLiteral("the PostgreSQL server %1:%2").arg(address.host).arg(address.port);
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("Cannot connect to %1 for %2: %3")
                           .arg(where, what,
                                db.lastError().databaseText().trimmed().isEmpty()
                                    ? db.lastError().text()
                                    : db.lastError().databaseText().trimmed()));
    }
    std::unique_ptr<StatementWatchdog> watchdog;
    // The watchdog needs libpq's raw connection pointer. When the handle's type name is neither
    // spelling, no watchdog is made and only the server-side and TCP time-outs apply.
    const QVariant handle = db.driver()->handle();
    // The driver's handle is libpq's connection (PGconn, struct pg_conn).
    if (handle.isValid() &&
        (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
        watchdog =
            std::make_unique<StatementWatchdog>(*static_cast<void* const*>(handle.constData()),
                                                std::chrono::seconds(address.timeoutSeconds));
    // A living server that is only slow stops the statement itself.
    QSqlQuery q(db);
    // The watchdog is armed before SET, so even this first statement is cut if the server freezes
    // right after connecting.
    if (watchdog)
        watchdog->statementStarts();
    // statement_timeout is given in milliseconds, so timeout=30 sets 30000.
    if (!q.exec(QStringLiteral("SET statement_timeout = %1")
                    .arg(qint64(address.timeoutSeconds) * 1000))) {
        // When the watchdog has fired, that explains the failure better than the driver's text
        // about a broken connection.
        const QString reason = watchdog && watchdog->fired() ? noAnswerReason(address)
                                                             : q.lastError().text().trimmed();
        throw RunError(
            err::DatabaseFailure,
            QStringLiteral("Setting the statement time-out for %1 failed: %2").arg(what, reason));
    }
    return watchdog;
}

void CompanyDatabase::connectPostgres(Mode mode) {
    // what names the database in messages, e.g. database "demco".
    watchdog_ = openPostgres(address_, connectionName_,
                             QStringLiteral("database \"%1\"").arg(address_.databaseName));
    selectSchema(mode);
}

// The schema of the company: only a new company creates it, so that opening
// one changes nothing and works for a role that may only read.
void CompanyDatabase::selectSchema(Mode mode) {
    if (address_.schema.isEmpty())
        return;
    const QString context = QStringLiteral("Selecting the schema");
    if (mode == Mode::Create) {
        // The name is quoted even though validIdentifier already restricted it, so a reserved word
        // still works as a schema name.
        exec(
            QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(quotedIdentifier(address_.schema)),
            context);
    } else {
        // This goes through run() and its cached prepared statement; the schema name is bound as a
        // value, not spliced into the SQL text.
        QSqlQuery& q = run(QStringLiteral("SELECT COUNT(*) FROM pg_namespace WHERE nspname = ?"),
                           {address_.schema}, context);
        const bool exists = q.next() && q.value(0).toLongLong() > 0;
        // finish() releases the cached statement so its next use starts clean.
        q.finish();
        if (!exists)
            throw RunError(err::NotACompany,
                           QStringLiteral("The schema \"%1\" does not exist in %2")
                               .arg(address_.schema, address_.display()));
    }
    exec(QStringLiteral("SET search_path TO %1").arg(quotedIdentifier(address_.schema)), context);
}

void CompanyDatabase::checkCompany() {
    QSqlQuery q(database());
    // The watchdog is armed here by hand, because this query does not go through run() or exec().
    statementStarts();
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM COMPANY"))) {
        const QString text = q.lastError().databaseText().toLower();
        // SQLite reports "no such table" and PostgreSQL "does not exist"; both mean the database
        // was reached but holds no company.
        if (text.contains(QLatin1String("no such table")) ||
            text.contains(QLatin1String("does not exist")))
            throw RunError(err::NotACompany,
                           QStringLiteral("%1 is not a company database (it has no COMPANY table)")
                               .arg(address_.display()));
        raise(q.lastError(), QStringLiteral("Reading the company record"));
    }
    // Exactly one row is required; a COMPANY table with 0 or 2 rows is refused alike.
    if (!q.next() || q.value(0).toLongLong() != 1)
        throw RunError(err::NotACompany,
                       QStringLiteral("The company database %1 has no company record")
                           .arg(address_.display()));
}

QSqlQuery& CompanyDatabase::prepared(const QString& sql) {
    // The cache is keyed by the exact SQL text, so the same statement with different spacing is
    // prepared again.
    auto it = queries_.find(sql);
    if (it != queries_.end())
        return **it;
    // Each query is held by shared_ptr, so the returned reference stays valid when the QHash grows
    // and moves its entries.
    auto query = std::make_shared<QSqlQuery>(database());
    query->setForwardOnly(true);
    // Preparing can involve the server, so the watchdog is armed for it too.
    statementStarts();
    if (!query->prepare(sql))
        raise(query->lastError(), QStringLiteral("Preparing a statement"));
    // Only a statement that prepared successfully is cached; a failed one throws before the
    // insert, so the next call tries again.
    return *queries_.insert(sql, std::move(query)).value();
}

void CompanyDatabase::statementStarts() {
    if (watchdog_)
        watchdog_->statementStarts();
}

QSqlQuery& CompanyDatabase::run(const QString& sql, const std::vector<QString>& values,
                                const QString& context) {
    QSqlQuery& q = prepared(sql);
    // Values bind by position, the first value to the first ? in the SQL.
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // A null text would bind as NULL; the columns hold empty text instead.
        const QString& v = values[static_cast<size_t>(i)];
        q.bindValue(i, v.isNull() ? QString(QLatin1String("")) : v);
    }
    // Counts executions through run() only; exec() and prepare-only calls are not counted.
    ++statements_;
    statementStarts();
    if (!q.exec()) {
        // The error is copied first, then finish() releases the cached statement before raise()
        // throws, so the next run() of the same SQL finds it free.
        const QSqlError error = q.lastError();
        q.finish();
        raise(error, context);
    }
    return q;
}

void CompanyDatabase::exec(const QString& sql, const QString& context) {
    QSqlQuery q(database());
    statementStarts();
    if (!q.exec(sql))
        raise(q.lastError(), context);
}

void CompanyDatabase::raise(const QSqlError& error, const QString& context) const {
    // The server's own text is preferred; Qt's generic text is used only when the server's is
    // empty.
    const QString detail = error.databaseText().trimmed().isEmpty()
                               ? error.text().trimmed()
                               : error.databaseText().trimmed();
    // All matching below is done on this lowered text, so letter case in the driver's message does
    // not matter.
    const QString lower = detail.toLower();
    QString reason;
    int number = err::DatabaseFailure;
    // A fired watchdog is checked first, because after a cut connection the driver's text says
    // little about the cause.
    if (watchdog_ && watchdog_->fired())
        reason = noAnswerReason(address_);
    else if (lower.contains(QLatin1String("file is not a database")) ||
             lower.contains(QLatin1String("malformed")))
        reason = QStringLiteral("the file %1 is not a company database or is damaged (%2)")
                     .arg(address_.display(), detail);
    else if (lower.contains(QLatin1String("database is locked")) ||
             lower.contains(QLatin1String("database table is locked"))) {
        // Both SQLite lock messages become DatabaseLocked, so callers can tell a retryable lock
        // from other failures.
        reason = QStringLiteral("the company database %1 is locked by another program; try "
                                "again when it has finished")
                     .arg(address_.display());
        number = err::DatabaseLocked;
    } else if (lower.contains(QLatin1String("lock timeout"))) {
        // This case is tested only after the SQLite lock texts, and it too yields DatabaseLocked.
        reason = QStringLiteral("another user of the company database %1 is changing the same "
                                "records; try again when they have finished")
                     .arg(address_.display());
        number = err::DatabaseLocked;
    } else if (lower.contains(QLatin1String("unable to open database")))
        reason = QStringLiteral("the company database %1 cannot be opened (%2)")
                     .arg(address_.display(), detail);
    else
        reason = QStringLiteral("%1 (database %2)").arg(detail, address_.display());
    // The final message has the form "<context> failed: <reason>", e.g. "Preparing a statement
    // failed: syntax error (database /data/co.db)".
    throw RunError(number, QStringLiteral("%1 failed: %2").arg(context, reason));
}

} // namespace accpac
