#include "live_company.h"

#include "platform/accpac/database.h"
#include "platform/run_error.h"
#include "security/accpac_connection.h"
#include "security/retrieval.h"
#include "security/retrieval_service.h"

namespace report {

QString signOnOrFail() {
    const security::retrieval::SignOnResult signOn = security::retrieval::signOn();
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
                         const QString& module, Read read)
    : dialogs_(dialogs), host_(from, to, modules_) {
    signOnOrFail();
    if (read == Read::OneConsistentRead) {
        accpac::CompanyDatabase& db = *modACCPAC::connection().viewLink.database();
        try {
            db.exec(db.isPostgres()
                        ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                        : QStringLiteral("BEGIN"),
                    QStringLiteral("Starting one read of the company"));
        } catch (const RunError& error) {
            fail(error.description());
        }
        reading_ = true;
    }
    security::retrieval::prepare(modules_);
    if (dialogs_.errors > 0)
        fail(QStringLiteral("the module catalogue could not be read"));
    if (!modules_.choose(module))
        fail(QStringLiteral("--module must be one of: %1")
                 .arg(modules_.items.join(QStringLiteral(", "))),
             WrongArgument);
}

LiveCompany::~LiveCompany() {
    try {
        endRead();
    } catch (const RunError&) {
        // The read ends with the connection anyway.
    }
}

void LiveCompany::endRead() {
    if (!reading_)
        return;
    reading_ = false;
    modACCPAC::connection().viewLink.database()->exec(QStringLiteral("COMMIT"),
                                                      QStringLiteral("Ending the read"));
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
