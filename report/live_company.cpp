/*
 * Signs on to the company and builds the LiveCompany that resolves its security matrix. The
 * retrieval does not throw on errors; it counts them in ConsoleDialogs. So each step that can
 * report an error is followed by a look at dialogs_.errors, and fail ends the command.
 */
#include "live_company.h"

#include "security/accpac_connection.h"
#include "security/retrieval.h"
#include "security/retrieval_service.h"

namespace report {

QString signOnOrFail() {
    const security::retrieval::SignOnResult signOn = security::retrieval::signOn();
    // Every case but Opened ends in fail, which does not come back, so only an opened session
    // reaches the return.
    switch (signOn.outcome) {
    case security::retrieval::SignOnOutcome::Opened:
        break;
    case security::retrieval::SignOnOutcome::Locked:
        fail(signOn.message(), DatabaseLocked);
    case security::retrieval::SignOnOutcome::NoSignOn:
        fail(signOn.message(), NoSignOn);
    case security::retrieval::SignOnOutcome::MissingRights:
        fail(signOn.message(), MissingRights);
    }
    return modACCPAC::connection().session.companyId();
}

LiveCompany::LiveCompany(ConsoleDialogs& dialogs, const QString& from, const QString& to,
                         const QString& module)
    : dialogs_(dialogs), host_(from, to, modules_) {
    signOnOrFail();
    security::retrieval::prepare(modules_);
    if (dialogs_.errors > 0)
        fail(QStringLiteral("the module catalogue could not be read"));
    if (!modules_.choose(module))
        fail(QStringLiteral("--module must be one of: %1")
                 .arg(modules_.items.join(QStringLiteral(", "))),
             WrongArgument);
}

void LiveCompany::fill(security::MatrixSink& sink) {
    modADO::FillSecurity(host_, sink);
    failOnErrors();
}

void LiveCompany::fill() {
    modADO::FillSecurity(host_);
    failOnErrors();
}

void LiveCompany::failOnErrors() const {
    if (dialogs_.errors > 0)
        fail(QStringLiteral("the matrix could not be resolved; nothing was written"));
}

} // namespace report
