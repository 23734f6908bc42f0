#include "retrieval.h"

#include "accpac_connection.h"
#include "matrix_columns.h"
#include "matrix_sink.h"
#include "module_catalogue.h"
#include "platform/accpac/filter.h"
#include "retrieval_lookups.h"
#include "retrieval_skips.h"
#include "security_tables.h"
#include "spine/program_values.h"
#include "spine/stopwatch.h"
#include "spine/traced.h"

#include <QStringList>
#include <algorithm>

namespace modADO {
namespace {

// Appends a value inside double quotes of an ACCPAC filter. The filters are
// built for every user and module: into one string, without temporaries.
void appendQuoted(QString& filter, const QString& value) {
    filter += u'"';
    if (!value.contains(u'"'))
        filter += value;
    else
        for (const QChar c : value) {
            filter += c;
            if (c == u'"')
                filter += c;
        }
    filter += u'"';
}

float percent(double part, double whole) {
    if (whole <= 0)
        return 100.0f;
    return static_cast<float>(std::min(100.0, part / whole * 100.0));
}

using enum security::MatrixColumn;

// The state of one retrieval, shared by its steps: the views, the user list,
// the authorisation and group record at hand, and the status text shown.
class Retrieval {
public:
    Retrieval(RetrievalHost& host, security::MatrixSink& sink)
        : host_(host), sink_(sink), lookups_(moduleTable(), profileTable(), resourceTable()) {}

    void openViews() {
        const accpac::DBLink& views = modACCPAC::connection().viewLink;
        users_ = views.openView(QStringLiteral("AS0003"));
        groups_ = views.openView(QStringLiteral("AS0001"));
        auths_ = views.openView(QStringLiteral("AS0002"));
    }

    void buildModules() {
        BuildModules(host_.moduleSelector());
        moduleCount_ = static_cast<int>(moduleList().size());
    }

    void readRange() {
        fromUser_ = host_.fromUser();
        toUser_ = host_.toUser();
    }

    // The users in range, in the view's order; never ADMIN.
    void selectUsers() {
        const int id = users_.fieldIndex(QStringLiteral("USERID"));
        while (users_.fetch()) {
            const QString& userId = users_.value(id);
            // By code point, as the views order users: QString's own
            // comparison goes by UTF-16 unit and misplaces characters
            // beyond the BMP against those above U+D7FF.
            if (userId != QLatin1String("ADMIN") && accpac::compareByCode(fromUser_, userId) <= 0 &&
                accpac::compareByCode(userId, toUser_) <= 0)
                selected_ << userId;
        }
    }

    qsizetype userCount() const { return selected_.size(); }
    int moduleCount() const { return moduleCount_; }

    void readUser(qsizetype u) {
        userId_ = selected_.at(u);
        userName_.clear(); // a user whose record cannot be read has no name
        users_.setField(QStringLiteral("USERID"), userId_);
        users_.read();
        userName_ = users_.field(QStringLiteral("USERNAME"));
    }

    // The user's records are not read again: their read-ahead goes, so that
    // memory does not grow with the number of users.
    void releaseUser() {
        users_.releaseReadAhead(userId_);
        auths_.releaseReadAhead(userId_);
    }

    void showUser() {
        host_.setProgress(RetrievalHost::Bar::Modules, 0.0f);
        userStatus_ = QStringLiteral("Retrieving Security for ") + userName_;
        host_.setPanel(1, userStatus_);
        statusModule_.clear();
    }

    // Browses the user's authorisations in module k.
    void browseAuthorisations(int k) {
        application_ = modACCPAC::connection().companyLink.activeApplication(moduleList().at(k));
        auths_.browse(AuthorisationFilter(userId_, application_.pgmId), true);
        if (authPgmIdField_ < 0) {
            authPgmIdField_ = auths_.fieldIndex(QStringLiteral("PGMID"));
            authProfileIdField_ = auths_.fieldIndex(QStringLiteral("PROFILEID"));
        }
    }

    // Fetches the next authorisation; false when none is left.
    bool fetchAuthorisation() { return auths_.fetch(); }

    // Browses the resource records of the authorisation's group and counts them.
    void browseGroup() {
        authPgmId_ = auths_.value(authPgmIdField_);
        authProfileId_ = auths_.value(authProfileIdField_);
        const QString filter = GroupFilter(authPgmId_, application_.appVersion, authProfileId_);
        groups_.browse(filter, true);
        groups_.goTop();
        groupCount_ = groups_.filterCount(filter, 1);
        if (groupPgmIdField_ < 0) {
            groupPgmIdField_ = groups_.fieldIndex(QStringLiteral("PGMID"));
            groupProfileIdField_ = groups_.fieldIndex(QStringLiteral("PROFILEID"));
            groupResourceIdField_ = groups_.fieldIndex(QStringLiteral("RESOURCEID"));
            groupVersionField_ = groups_.fieldIndex(QStringLiteral("PGMVER"));
        }
    }

    int groupCount() const { return groupCount_; }

    // Fetches the next resource record of the group; false when none is left.
    bool fetchGroupRecord() { return groups_.fetch(); }

    // Adds the row of the resource record fetched last.
    void addGroupRow() {
        const QString& resourceId = groups_.value(groupResourceIdField_);
        const QString& groupPgmId = groups_.value(groupPgmIdField_);
        lookups_.beginRecord(resourceId, groupPgmId, groups_.value(groupProfileIdField_),
                             authPgmId_);
        const QString& moduleName = lookups_.moduleName();
        showModule(moduleName);
        const QString& groupName = lookups_.groupName();

        QStringView row[MatrixColumnCount];
        row[UserID] = userId_;
        row[UserName] = userName_;
        row[SecGrpID] = authProfileId_;
        row[SecGrpName] = groupName;
        row[AppID] = authPgmId_;
        row[AppName] = moduleName;
        row[AppVersion] = groups_.value(groupVersionField_);
        row[ResID] = resourceId;
        row[ResDesc] = lookups_.resourceDescription();
        sink_.addRow(row);
    }

    void leaveLookupFilters() { lookups_.leaveFilters(); }

    // The application of the authorisation at hand.
    const QString& application() const { return authPgmId_; }
    RetrievalSkips& skips() { return skips_; }
    const RetrievalSkips& skips() const { return skips_; }

    const QString& fromUser() const { return fromUser_; }
    const QString& toUser() const { return toUser_; }

private:
    // Status panel 1 names the user and the module of the row at hand; the
    // text is built and shown only when the module changes.
    void showModule(const QString& moduleName) {
        if (!statusModule_.isNull() && statusModule_ == moduleName)
            return;
        host_.setPanel(1, userStatus_ + QStringLiteral(" - ") + moduleName);
        statusModule_ = moduleName.isNull() ? QStringLiteral("") : moduleName;
    }

    RetrievalHost& host_;
    security::MatrixSink& sink_;
    CatalogueLookups lookups_;
    RetrievalSkips skips_;
    accpac::View users_;
    accpac::View groups_;
    accpac::View auths_;
    int moduleCount_ = 0;
    QString fromUser_;
    QString toUser_;
    QStringList selected_;

    QString userId_;
    QString userName_;
    QString userStatus_;
    QString statusModule_; // null: panel 1 names no module yet
    accpac::ActiveApplication application_;
    int authPgmIdField_ = -1;
    int authProfileIdField_ = -1;
    QString authPgmId_;
    QString authProfileId_;
    int groupCount_ = 0;
    int groupPgmIdField_ = -1;
    int groupProfileIdField_ = -1;
    int groupResourceIdField_ = -1;
    int groupVersionField_ = -1;
};

// One authorisation: a row per resource record of its group.
void retrieveAuthorisation(Traced& proc, RetrievalHost& host, Retrieval& run) {
    bool browsed = false;
    proc.step([&] {
        run.browseGroup();
        browsed = true;
    });
    int resourceCounter = 0;
    bool more = browsed;
    while (more && proc.active()) {
        bool fetched = false;
        proc.step([&] {
            more = run.fetchGroupRecord();
            fetched = more;
        });
        if (!fetched)
            continue;
        // Apart from the fetch, so that Retry tries the same record again.
        run.skips().addRow(proc, run.application(), [&] { run.addGroupRow(); });
        if (!proc.active())
            break;
        host.setProgress(RetrievalHost::Bar::Resources,
                         percent(resourceCounter + 1, run.groupCount()));
        ++resourceCounter;
    }
}

// One module of the user: a row per resource of every group the user holds in it.
void retrieveModule(Traced& proc, RetrievalHost& host, Retrieval& run, int k) {
    bool browsing = false;
    proc.step([&] {
        run.browseAuthorisations(k);
        browsing = true;
    });
    bool more = browsing;
    while (more && proc.active()) {
        bool fetched = false;
        proc.step([&] {
            more = run.fetchAuthorisation();
            fetched = more;
        });
        if (fetched)
            retrieveAuthorisation(proc, host, run);
    }
    proc.step([&] {
        host.setProgress(RetrievalHost::Bar::Modules, percent(k + 1, run.moduleCount()));
        host.setProgress(RetrievalHost::Bar::Resources, 0.0f);
    });
}

void retrieveUser(Traced& proc, RetrievalHost& host, Retrieval& run, qsizetype u) {
    proc.step([&] { run.readUser(u); });
    proc.step([&] { run.showUser(); });
    for (int k = 0; k < run.moduleCount() && proc.active(); ++k)
        retrieveModule(proc, host, run, k);
    run.releaseUser();
    proc.step([&] {
        host.setProgress(RetrievalHost::Bar::Users,
                         percent(static_cast<double>(u + 1), static_cast<double>(run.userCount())));
    });
}

void resetStopwatch() {
    if (program().stopWatch)
        program().stopWatch->Reset();
}

void appendSummary(RetrievalHost& host, const Retrieval& run) {
    const QString crlf = QStringLiteral("\r\n");
    host.appendOutput(host.panel(2) + crlf + host.panel(3) + crlf + host.panel(4) + crlf + crlf +
                      QStringLiteral("From User\t\t\t: ") + run.fromUser() + crlf +
                      QStringLiteral("To User\t\t\t\t: ") + run.toUser() + crlf +
                      QStringLiteral("Module\t\t\t\t: ") + host.moduleSelector().text() + crlf +
                      run.skips().summaryLines());
}

// After Abort nothing may look like a finished matrix: the rows resolved so
// far are dropped, the commands that need rows are off, the bars are hidden
// and the status line is back to "Ready". The pane says what happened.
void abandon(RetrievalHost& host, const Retrieval& run, bool intoTable) {
    const auto quietly = [](auto&& work) {
        try {
            work();
        } catch (const std::exception&) {
            // Clearing up after Abort asks nothing more of the user.
        }
    };
    if (intoTable)
        quietly([] {
            securityTable().close();
            CreateSecurity();
        });
    quietly([&] { host.setRowCommandsEnabled(false); });
    quietly([&] { host.setProgressVisible(false); });
    quietly([&] { host.setPanel(4, QString()); });
    quietly([&] {
        const QString crlf = QStringLiteral("\r\n");
        host.appendOutput(QStringLiteral("The retrieval was aborted; no rows are shown.") + crlf +
                          QStringLiteral("From User\t\t\t: ") + run.fromUser() + crlf +
                          QStringLiteral("To User\t\t\t\t: ") + run.toUser() + crlf +
                          QStringLiteral("Module\t\t\t\t: ") + host.moduleSelector().text() + crlf +
                          run.skips().summaryLines());
    });
    quietly([&] { host.logSummary(); });
    quietly([&] { host.setPanel(1, QStringLiteral("Ready")); });
}

} // namespace

QString AuthorisationFilter(const QString& userId, const QString& programId) {
    QString filter;
    filter.reserve(32 + userId.size() + programId.size());
    filter += QLatin1String("USERID=");
    appendQuoted(filter, userId);
    filter += QLatin1String(" And PGMID = ");
    appendQuoted(filter, programId);
    return filter;
}

QString GroupFilter(const QString& programId, const QString& version, const QString& profileId) {
    QString filter;
    filter.reserve(80 + programId.size() + version.size() + profileId.size());
    filter += QLatin1String("PGMID=");
    appendQuoted(filter, programId);
    filter += QLatin1String(" And PGMVER = ");
    appendQuoted(filter, version);
    filter += QLatin1String(" And PROFILEID = ");
    appendQuoted(filter, profileId);
    filter += QLatin1String(" And RESOURCEID != \"\"");
    return filter;
}

bool FillSecurity(RetrievalHost& host, security::MatrixSink& sink) {
    Traced proc("modADO.FillSecurity");
    Retrieval run(host, sink);
    MemoryTable& security = securityTable();
    const bool intoTable = dynamic_cast<security::TableSink*>(&sink) != nullptr;

    proc.step([&] { run.openViews(); });
    proc.step([&] { resetStopwatch(); });
    proc.step([&] { run.buildModules(); });
    proc.step([&] { host.setProgressVisible(true); });
    proc.step([&] { run.readRange(); });
    proc.step([&] { run.selectUsers(); });
    for (qsizetype u = 0; u < run.userCount() && proc.active(); ++u)
        retrieveUser(proc, host, run, u);
    run.leaveLookupFilters();
    if (proc.left()) {
        abandon(host, run, intoTable);
        return false;
    }

    proc.step([&] {
        if (intoTable && security.rowCount() > 0)
            security.moveFirst();
    });
    proc.step([&] { host.setRowCommandsEnabled(intoTable && sink.rowCount() > 0); });
    proc.step([&] { host.setProgressVisible(false); });
    proc.step(
        [&] { host.setPanel(4, QStringLiteral("Total Resources\t\t: %1").arg(sink.rowCount())); });
    proc.step([&] { appendSummary(host, run); });
    proc.step([&] { host.logSummary(); });
    proc.step([&] { host.setPanel(1, QStringLiteral("Ready")); });
    return proc.active();
}

bool FillSecurity(RetrievalHost& host) {
    security::TableSink table(securityTable());
    return FillSecurity(host, table);
}

} // namespace modADO
