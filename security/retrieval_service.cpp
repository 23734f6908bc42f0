/*
 * Signs the retrieval on to ACCPAC, checks the two security rights it needs, and turns the outcome
 * into one line of text. signOn tries to log in once and keeps retrying while the session reports
 * busy, until waitMs runs out. It then classifies the result as locked, no sign-on, missing rights
 * or opened. prepare recreates the security, module, profile and resource tables empty and then
 * reads the module catalogue into the selector.
 */
#include "retrieval_service.h"

#include "accpac_connection.h"
#include "module_catalogue.h"
#include "security_tables.h"

#include <QElapsedTimer>
#include <QThread>

namespace security::retrieval {

namespace {
constexpr int RetryEveryMs = 250;
}

QString SignOnResult::message() const {
    switch (outcome) {
    case SignOnOutcome::Opened:
        // Opened means the retrieval can run, so there is nothing to say.
        return {};
    case SignOnOutcome::Locked:
        // A lock is reported in the session's own words, without a prefix.
        return reason;
    case SignOnOutcome::NoSignOn:
        return QStringLiteral("no usable ACCPAC sign-on: %1").arg(reason);
    case SignOnOutcome::MissingRights:
        // Names the signed-on user, then each missing right's sentence, joined by spaces.
        return QStringLiteral("%1: %2").arg(modACCPAC::connection().session.userId(),
                                            missingRightsMessages(missing).join(QLatin1Char(' ')));
    }
    return {};
}

SignOnResult signOn(int waitMs) {
    modACCPAC::Connection& connection = modACCPAC::connection();
    if (!modACCPAC::SessionOpened()) {
        modACCPAC::ACCPAC_Login();
        QElapsedTimer waiting;
        waiting.start();
        // Stops once the session opens, once it is no longer busy (a failure that waiting will not
        // cure), or once waitMs has passed. The 3000 ms default allows at most about twelve 250 ms
        // retries.
        while (!modACCPAC::SessionOpened() && connection.session.busy() &&
               waiting.elapsed() < waitMs) {
            QThread::msleep(RetryEveryMs);
            modACCPAC::Reset();
            modACCPAC::ACCPAC_Login();
        }
    }
    SignOnResult result;
    if (!modACCPAC::SessionOpened()) {
        // Still busy after the wait means another program holds the lock; any other failure is
        // NoSignOn.
        result.outcome =
            connection.session.busy() ? SignOnOutcome::Locked : SignOnOutcome::NoSignOn;
        result.reason = connection.session.lastError();
        return result;
    }
    result.missing = missingRights();
    // Lacking both rights gives missing = 3 (LacksUsers | LacksGroups).
    result.outcome = result.missing == 0 ? SignOnOutcome::Opened : SignOnOutcome::MissingRights;
    return result;
}

int missingRights() {
    const accpac::DBLink& company = modACCPAC::connection().companyLink;
    int missing = 0;
    if (!company.checkRight(QStringLiteral("ASUSERS")))
        missing |= LacksUsers;
    if (!company.checkRight(QStringLiteral("ASGROUPS")))
        missing |= LacksGroups;
    return missing;
}

QStringList missingRightsMessages(int missing) {
    QStringList messages;
    if (missing & LacksUsers)
        messages << QStringLiteral("Security Access for Users is required!");
    if (missing & LacksGroups)
        messages << QStringLiteral(
            "Security Access for Security Groups and User Authorizations is required!");
    return messages;
}

void prepare(ModuleSelector& modules) {
    modADO::CreateSecurity();
    modADO::CreateModules();
    modADO::CreateProfiles();
    modADO::CreateResources();
    modADO::ReadModules(modules);
}

} // namespace security::retrieval
