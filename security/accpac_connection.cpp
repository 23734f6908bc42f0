/*
 * Holds the one connection shared by the whole process and the calls that fill, test and clear it.
 * ACCPAC_Login sets the sign-on parameters, joins a session into a fresh Session, and opens the
 * company and view links only when that session opened. Reset drops the links and the session.
 * companyDatabaseIdentity turns the session's database text into a label with no password.
 */
#include "accpac_connection.h"

#include "platform/accpac/database.h"
#include "platform/run_error.h"
#include "spine/traced.h"

#include <QFileInfo>
#include <QUrl>

namespace modACCPAC {

// A function-local static, built on first call; C++ makes that first construction thread-safe.
Connection& connection() {
    static Connection instance;
    return instance;
}

void ACCPAC_Login() {
    Traced proc("modACCPAC.ACCPAC_Login");
    Connection& c = connection();
    proc.step([&] {
        c.signonId = 0;
        c.manager.setAppId(QStringLiteral("CS"));
        c.manager.setAppVersion(QStringLiteral("62A"));
        c.manager.setProgramName(QStringLiteral("CS0001"));
        c.manager.setServerName(QString());
        c.manager.setForceNewSignon(false);
    });
    proc.step([&] {
        // A fresh Session replaces any earlier one before createSession fills it.
        c.session = accpac::Session();
        c.manager.createSession(QString(), c.signonId, c.session);
    });
    proc.step([&] {
        // When the session did not open, the links keep what they held before.
        if (!c.session.isOpened())
            return;
        c.companyLink = c.session.openDBLink(accpac::DBLinkType::Company, 0);
        c.viewLink = c.session.openDBLink(accpac::DBLinkType::Views, 0);
    });
}

bool SessionOpened() {
    return connection().session.isOpened();
}

void Reset() {
    Connection& c = connection();
    c.companyLink = accpac::DBLink();
    c.viewLink = accpac::DBLink();
    c.session = accpac::Session();
    c.signonId = 0;
}

QString companyDatabaseIdentity() {
    const QString text = connection().session.database();
    try {
        const accpac::DatabaseAddress address = accpac::DatabaseAddress::parse(text);
        // A file database's path is made absolute so that a relative and a full path name it the
        // same way; a server address, or text that fails to parse, only loses its password.
        if (!address.isPostgres())
            return QFileInfo(address.path).absoluteFilePath();
        return QUrl(address.display()).toString(QUrl::RemovePassword);
    } catch (const RunError&) {
        return QUrl(text).toString(QUrl::RemovePassword);
    }
}

} // namespace modACCPAC
