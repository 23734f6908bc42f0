#pragma once

#include "platform/accpac/view.h"

#include <QDate>
#include <QList>
#include <QString>
#include <memory>

namespace accpac {

class CompanyDatabase;
struct SignonRecord;

// One active application of the company (APPLICATIONS, in SEQ order).
struct ActiveApplication {
    QString appId;      // application code ("GL")
    QString appVersion; // "65A"
    QString pgmId;      // the program ID views store as PGMID
    QString selector;   // "00" for the modules the program works with
};

// The two kinds of database link a session opens.
enum class DBLinkType { Views = 0, Company = 1 };

// A link to the company database of a session. Both kinds answer every call:
// the company's active applications and the right check (company link), and
// views (view link).
class DBLink {
public:
    DBLink() = default;

    bool isOpen() const { return data_ != nullptr; }
    DBLinkType type() const { return type_; }

    // The active applications, loaded when the link was opened.
    int activeApplicationCount() const;
    // By zero-based index; err::SubscriptOutOfRange (9) outside 0..count-1.
    const ActiveApplication& activeApplication(int index) const;
    // By application code (exact); err::SubscriptOutOfRange when none has it.
    const ActiveApplication& activeApplication(const QString& appId) const;
    // Whether the signed-on user holds the security resource: always for
    // ADMIN; otherwise when the user is authorised (AS0002, PGMID "AS") to an
    // AS security group whose AS0001 records grant resourceId.
    bool checkRight(const QString& resourceId) const;
    // Opens a view by ID; err::UnknownView for an unknown ID.
    View openView(const QString& viewId) const;

    // The database behind the link (tools and tests).
    const std::shared_ptr<CompanyDatabase>& database() const;

private:
    friend class Session;
    struct Data;
    std::shared_ptr<const Data> data_;
    DBLinkType type_ = DBLinkType::Views;
};

// A session joined to the sign-on open on this desktop, bound to one company
// database. A default-constructed session is not opened. Copies share the
// same session.
class Session {
public:
    Session() = default;

    bool isOpened() const;
    // Why the session is not opened (empty when it is).
    QString lastError() const;
    // Not opened only because another program held a lock on the company
    // database: trying again later may well work.
    bool busy() const;
    int signonId() const;

    QString companyId() const;
    QString companyName() const;
    QString userId() const;
    QDate sessionDate() const;
    QString appVersion() const; // COMPANY.VERSION
    int productSeries() const;  // COMPANY.PRODSERIES
    int databaseSeries() const; // COMPANY.DBSERIES
    QString programsPath() const;
    QString sharedDataPath() const;
    // True when the company database is a PostgreSQL server on another host.
    bool remoteConnection() const;
    // That host when remote, else empty.
    QString serverName() const;
    // The database address of the sign-on.
    QString database() const;

    // Opens a link; err::NotSignedOn when the session is not opened.
    DBLink openDBLink(DBLinkType type, int flags = 0) const;

    // Opens a session directly on a database for userId (tools and tests; the
    // program joins the sign-on through SessionManager). Never throws: a
    // failure leaves the session not opened with lastError() set.
    static Session open(const QString& database, const QString& userId, const QDate& sessionDate,
                        int signonId);

private:
    friend class SessionManager;
    // checkToken: only when the record's token is that of an open sign-on.
    static Session open(const SignonRecord& record, bool checkToken);
    struct Data;
    std::shared_ptr<const Data> data_;
};

// Whether userId holds the security resource: always for ADMIN; otherwise
// when the user is authorised (AS0002, PGMID "AS") to an AS security group
// whose AS0001 records grant resourceId. Throws RunError on a database failure.
bool userHoldsRight(CompanyDatabase& db, const QString& userId, const QString& resourceId);

// Creates sessions that join the sign-on open on the desktop (the sign-on
// record of accpac-signon, see signon_record.h).
class SessionManager {
public:
    const QString& appId() const { return appId_; }
    void setAppId(const QString& v) { appId_ = v; }
    const QString& appVersion() const { return appVersion_; }
    void setAppVersion(const QString& v) { appVersion_ = v; }
    const QString& programName() const { return programName_; }
    void setProgramName(const QString& v) { programName_ = v; }
    const QString& serverName() const { return serverName_; }
    void setServerName(const QString& v) { serverName_ = v; }
    bool forceNewSignon() const { return forceNewSignon_; }
    void setForceNewSignon(bool v) { forceNewSignon_ = v; }
    // Where the sign-on record is read (default signon::recordPath()).
    void setRecordPath(const QString& path) { recordPath_ = path; }

    // Joins the sign-on. objectHandle is accepted for the caller's sake and
    // unused. signonId: 0 joins whatever sign-on is open; another value joins
    // only that sign-on; on return it holds the sign-on ID, or 0 when the
    // session is not opened. session receives the session; when it is not
    // opened its lastError() says why (no sign-on, a record that cannot be
    // trusted, a sign-on that is not open in the company database (signed off,
    // or a record written by hand), a missing, corrupt or locked database, an
    // unreachable server, an unknown user). A new sign-on cannot be made from here: with
    // forceNewSignon the session is not opened.
    void createSession(const QString& objectHandle, int& signonId, Session& session) const;

private:
    QString appId_ = QStringLiteral("CS");
    QString appVersion_ = QStringLiteral("62A");
    QString programName_ = QStringLiteral("CS0001");
    QString serverName_;
    bool forceNewSignon_ = false;
    QString recordPath_;
};

} // namespace accpac
