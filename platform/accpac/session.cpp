/*
 * Joins a program to a company database for one signed-on user. Session::open opens the database,
 * reads the COMPANY row, optionally checks the sign-on record's token against the database, and
 * requires the user in AS0003; only when all pass is the database kept, and any RunError becomes
 * lastError() instead of escaping. Session state sits in a shared Data, so copies see the same
 * session, and every accessor returns an empty value while not opened. A DBLink copies the
 * session's database pointer and user and loads the APPLICATIONS table once when it is opened.
 * SessionManager reads the desktop sign-on record file and hands it to Session::open with the
 * token check on.
 */
#include "platform/accpac/session.h"

#include "platform/accpac/database.h"
#include "platform/accpac/signon_record.h"
#include "platform/accpac/signon_table.h"
#include "platform/run_error.h"

#include <QSqlQuery>

namespace accpac {

struct DBLink::Data {
    std::shared_ptr<CompanyDatabase> db;
    QString userId;
    // A snapshot taken by openDBLink; applications changed later are not seen through this link.
    QList<ActiveApplication> applications;
};

struct Session::Data {
    QString error;
    bool busy = false;                   // the error is a lock that will pass
    std::shared_ptr<CompanyDatabase> db; // null when not opened
    QString database;
    // Zero when not opened, which is also what signonId() returns then.
    int signonId = 0;
    QString companyId, companyName, version, programsPath, sharedDataPath;
    int productSeries = 0;
    int databaseSeries = 0;
    QString userId;
    QDate sessionDate;
};

// ---- DBLink -----------------------------------------------------------------

int DBLink::activeApplicationCount() const {
    // A default-constructed link has no data, so every query on it reports err::NotSignedOn.
    if (!data_)
        throw RunError(err::NotSignedOn, QStringLiteral("The database link is not open"));
    return static_cast<int>(data_->applications.size());
}

const ActiveApplication& DBLink::activeApplication(int index) const {
    // activeApplicationCount throws first on a closed link. With 3 applications, index 3 gives
    // "There is no active application number 3 (the company has 3)".
    if (index < 0 || index >= activeApplicationCount())
        throw RunError(err::SubscriptOutOfRange,
                       QStringLiteral("There is no active application number %1 (the company has "
                                      "%2)")
                           .arg(index)
                           .arg(activeApplicationCount()));
    return data_->applications[index];
}

const ActiveApplication& DBLink::activeApplication(const QString& appId) const {
    // Exact, case-sensitive match; the first in SEQ order wins.
    for (int i = 0; i < activeApplicationCount(); ++i) {
        if (data_->applications[i].appId == appId)
            return data_->applications[i];
    }
    throw RunError(err::SubscriptOutOfRange,
                   QStringLiteral("Application \"%1\" is not active in the company").arg(appId));
}

bool DBLink::checkRight(const QString& resourceId) const {
    if (!data_)
        throw RunError(err::NotSignedOn, QStringLiteral("The database link is not open"));
    return userHoldsRight(*data_->db, data_->userId, resourceId);
}

// ADMIN is answered without a query. Every %1 receives the same collate() text, so each column
// comparison uses the database's collation. A count above zero grants the right; no result row
// means refused.
bool userHoldsRight(CompanyDatabase& db, const QString& userId, const QString& resourceId) {
    if (userId == QLatin1String("ADMIN"))
        return true;
    const QString c = db.collate();
    const QString sql =
        QStringLiteral("SELECT COUNT(*) FROM AS0002 a JOIN AS0001 g ON g.PGMID%1 = a.PGMID%1 "
                       "AND g.PROFILEID%1 = a.PROFILEID%1 WHERE a.USERID%1 = ? AND a.PGMID%1 = "
                       "'AS' AND g.RESOURCEID%1 = ?")
            .arg(c);
    QSqlQuery& q =
        db.run(sql, {userId, resourceId}, QStringLiteral("Checking the right %1").arg(resourceId));
    const bool granted = q.next() && q.value(0).toLongLong() > 0;
    // finish() ends the query's result set before the query is reused.
    q.finish();
    return granted;
}

View DBLink::openView(const QString& viewId) const {
    if (!data_)
        throw RunError(err::NotSignedOn, QStringLiteral("The database link is not open"));
    return View::open(data_->db, viewId);
}

const std::shared_ptr<CompanyDatabase>& DBLink::database() const {
    // A function-local empty pointer gives a reference to return when the link has no data.
    static const std::shared_ptr<CompanyDatabase> none;
    return data_ ? data_->db : none;
}

// ---- Session ----------------------------------------------------------------

bool Session::isOpened() const {
    // db is set only at the end of a successful open, so this is the single test for a usable
    // session.
    return data_ && data_->db;
}

QString Session::lastError() const {
    if (!data_)
        return QStringLiteral("No ACCPAC sign-on has been joined");
    return data_->error;
}

bool Session::busy() const {
    // True only when the session is not opened and the failure was err::DatabaseLocked.
    return data_ && !data_->db && data_->busy;
}

int Session::signonId() const {
    return isOpened() ? data_->signonId : 0;
}

// Each generated accessor returns a default value while not opened: for example, productSeries()
// gives 0 and companyId() an empty string.
#define QV_SESSION_VALUE(type, name, member)                                                       \
    type Session::name() const {                                                                   \
        return isOpened() ? data_->member : type();                                                \
    }
QV_SESSION_VALUE(QString, companyId, companyId)
QV_SESSION_VALUE(QString, companyName, companyName)
QV_SESSION_VALUE(QString, userId, userId)
QV_SESSION_VALUE(QDate, sessionDate, sessionDate)
QV_SESSION_VALUE(QString, appVersion, version)
QV_SESSION_VALUE(int, productSeries, productSeries)
QV_SESSION_VALUE(int, databaseSeries, databaseSeries)
QV_SESSION_VALUE(QString, programsPath, programsPath)
QV_SESSION_VALUE(QString, sharedDataPath, sharedDataPath)
QV_SESSION_VALUE(QString, database, database)
#undef QV_SESSION_VALUE

bool Session::remoteConnection() const {
    return isOpened() && data_->db->address().isRemote();
}

QString Session::serverName() const {
    return isOpened() ? data_->db->address().serverName() : QString();
}

// flags is ignored, and type is only recorded: both kinds load the same applications.
DBLink Session::openDBLink(DBLinkType type, int /*flags*/) const {
    if (!isOpened())
        throw RunError(err::NotSignedOn,
                       QStringLiteral("The ACCPAC session is not opened: %1").arg(lastError()));
    // The link shares the session's database pointer, so the database stays open as long as any
    // link to it lives.
    auto data = std::make_shared<DBLink::Data>();
    data->db = data_->db;
    data->userId = data_->userId;
    QSqlQuery& q = data->db->run(
        QStringLiteral("SELECT APPID, VERSION, PGMID, SELECTOR FROM APPLICATIONS ORDER BY SEQ"), {},
        QStringLiteral("Reading the active applications"));
    while (q.next())
        data->applications.append({q.value(0).toString(), q.value(1).toString(),
                                   q.value(2).toString(), q.value(3).toString()});
    q.finish();
    DBLink link;
    link.data_ = std::move(data);
    link.type_ = type;
    return link;
}

// The public form skips the token check.
Session Session::open(const QString& database, const QString& userId, const QDate& sessionDate,
                      int signonId) {
    SignonRecord record;
    record.database = database;
    record.userId = userId;
    record.sessionDate = sessionDate;
    record.signonId = signonId;
    return open(record, false);
}

Session Session::open(const SignonRecord& record, bool checkToken) {
    // The sign-on fields are stored even if opening fails, but the accessors hide them until db is
    // set.
    auto data = std::make_shared<Data>();
    data->database = record.database;
    data->userId = record.userId;
    data->sessionDate = record.sessionDate;
    data->signonId = record.signonId;
    const QString& userId = record.userId;
    Session session;
    try {
        auto db = CompanyDatabase::open(record.database, CompanyDatabase::Mode::OpenCompany);
        QSqlQuery& company =
            db->run(QStringLiteral("SELECT COMPANYID, COMPANYNAME, VERSION, PRODSERIES, DBSERIES, "
                                   "PROGRAMSPATH, SHAREDDATAPATH FROM COMPANY"),
                    {}, QStringLiteral("Reading the company record"));
        // With no COMPANY row the company fields keep their defaults. The series columns are
        // trimmed before toInt, so " 65" gives 65 and non-numeric text gives 0.
        if (company.next()) {
            data->companyId = company.value(0).toString();
            data->companyName = company.value(1).toString();
            data->version = company.value(2).toString();
            data->productSeries = company.value(3).toString().trimmed().toInt();
            data->databaseSeries = company.value(4).toString().trimmed().toInt();
            data->programsPath = company.value(5).toString();
            data->sharedDataPath = company.value(6).toString();
        }
        company.finish();
        // Checked after the company row is read, so the message can name the company ID.
        if (checkToken && !signon::isLive(*db, record)) {
            data->error = QStringLiteral("sign-on %1 of %2 is not open in company %3 (it was "
                                         "signed off, or its record was not written by "
                                         "accpac-signon); sign on again with accpac-signon")
                              .arg(record.signonId)
                              .arg(userId, data->companyId);
            session.data_ = std::move(data);
            return session;
        }
        QSqlQuery& user = db->run(
            QStringLiteral("SELECT COUNT(*) FROM AS0003 WHERE USERID%1 = ?").arg(db->collate()),
            {userId}, QStringLiteral("Looking up the signed-on user"));
        const bool known = user.next() && user.value(0).toLongLong() > 0;
        user.finish();
        if (!known) {
            data->error = QStringLiteral("the signed-on user %1 is not a user of company %2")
                              .arg(userId, data->companyId);
        } else {
            // The only path that makes the session opened.
            data->db = std::move(db);
        }
    } catch (const RunError& e) {
        data->error = e.description();
        data->busy = e.number() == err::DatabaseLocked;
    }
    session.data_ = std::move(data);
    return session;
}

// ---- SessionManager ---------------------------------------------------------

void SessionManager::createSession(const QString& /*objectHandle*/, int& signonId,
                                   Session& session) const {
    // Each failure gets fresh Data that holds only the reason, and the caller's signonId is reset
    // to 0.
    auto fail = [&](const QString& reason) {
        auto data = std::make_shared<Session::Data>();
        data->error = reason;
        session.data_ = std::move(data);
        signonId = 0;
    };
    if (forceNewSignon_) {
        fail(QStringLiteral("a new sign-on was asked for; sign on with accpac-signon first"));
        return;
    }
    const QString path = recordPath_.isEmpty() ? signon::recordPath() : recordPath_;
    const signon::ReadResult found = signon::readRecord(path);
    if (found.status == signon::ReadResult::Status::Missing) {
        fail(QStringLiteral("no ACCPAC sign-on is open on this desktop (sign on with "
                            "accpac-signon)"));
        return;
    }
    if (found.status == signon::ReadResult::Status::Rejected) {
        fail(found.reason);
        return;
    }
    // A caller asking for a particular sign-on is refused when the desktop record holds another
    // one; 0 accepts any.
    if (signonId != 0 && signonId != found.record.signonId) {
        fail(QStringLiteral("sign-on %1 is no longer open").arg(signonId));
        return;
    }
    session = Session::open(found.record, true);
    // signonId is set only when the session actually opened.
    signonId = session.isOpened() ? found.record.signonId : 0;
}

} // namespace accpac
