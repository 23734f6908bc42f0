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

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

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

// The filter of one user's authorisations.
QString UserFilter(const QString& userId) {
    QString filter;
    filter.reserve(16 + userId.size());
    filter += QLatin1String("USERID=");
    appendQuoted(filter, userId);
    return filter;
}

float percent(double part, double whole) {
    if (whole <= 0)
        return 100.0f;
    return static_cast<float>(std::min(100.0, part / whole * 100.0));
}

using enum security::MatrixColumn;

// The fields a group's records give each row: from the group's ID on.
constexpr int GroupFieldCount = MatrixColumnCount - SecGrpID;

// A security group as one module's authorisations name it.
struct GroupKey {
    QString pgmId;
    QString version;
    QString profileId;
    bool operator==(const GroupKey&) const = default;
};

size_t qHash(const GroupKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.pgmId, key.version, key.profileId);
}

// The resolved rows of one security group, the same for every user who
// holds it, and what resolving them last left behind.
struct GroupRows {
    security::MatrixBlock block;
    QString moduleName;
    QString lastResourceId;
    QString lastPgmId;
    QString lastProfileId;
};

// One of the user's authorisations.
struct Authorisation {
    QString pgmId;
    QString profileId;
};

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
        applications_.assign(size_t(moduleCount_), std::nullopt);
    }

    void readRange() {
        fromUser_ = host_.fromUser();
        toUser_ = host_.toUser();
    }

    // The users in range, in the view's order, with their names; never ADMIN.
    // One walk over the users: their records are not read again one by one.
    void selectUsers() {
        const int id = users_.fieldIndex(QStringLiteral("USERID"));
        const int name = users_.fieldIndex(QStringLiteral("USERNAME"));
        while (users_.fetch()) {
            const QString& userId = users_.value(id);
            // By code point, as the views order users: QString's own
            // comparison goes by UTF-16 unit and misplaces characters
            // beyond the BMP against those above U+D7FF.
            if (userId != QLatin1String("ADMIN") && accpac::compareByCode(fromUser_, userId) <= 0 &&
                accpac::compareByCode(userId, toUser_) <= 0)
                selected_.push_back({userId, users_.value(name)});
        }
    }

    qsizetype userCount() const { return selected_.size(); }
    int moduleCount() const { return moduleCount_; }

    void readUser(qsizetype u) {
        userId_ = selected_.at(u).id;
        userName_ = selected_.at(u).name;
    }

    // The user's authorisations are not read again: their read-ahead goes,
    // so that memory does not grow with the number of users.
    void releaseUser() { auths_.releaseReadAhead(userId_); }

    void showUser() {
        host_.setProgress(RetrievalHost::Bar::Modules, 0.0f);
        userStatus_ = QStringLiteral("Retrieving Security for ") + userName_;
        host_.setPanel(1, userStatus_);
        statusModule_.clear();
    }

    // Reads the user's authorisations, in key order: one browse for all the
    // modules, which then take theirs from the list.
    void readAuthorisations() {
        authorisations_.clear();
        auths_.browse(UserFilter(userId_), true);
        if (authPgmIdField_ < 0) {
            authPgmIdField_ = auths_.fieldIndex(QStringLiteral("PGMID"));
            authProfileIdField_ = auths_.fieldIndex(QStringLiteral("PROFILEID"));
        }
        while (auths_.fetch())
            authorisations_.push_back(
                {auths_.value(authPgmIdField_), auths_.value(authProfileIdField_)});
    }

    // Turns to module k: its application, and the user's authorisations in it.
    void selectModule(int k) {
        nextAuth_ = endAuth_ = 0;
        auto& known = applications_[size_t(k)];
        if (!known)
            known = modACCPAC::connection().companyLink.activeApplication(moduleList().at(k));
        application_ = &*known;
        const auto inModule = [&](const Authorisation& a) {
            return a.pgmId == application_->pgmId;
        };
        const auto first = std::find_if(authorisations_.cbegin(), authorisations_.cend(), inModule);
        const auto last = std::find_if_not(first, authorisations_.cend(), inModule);
        nextAuth_ = first - authorisations_.cbegin();
        endAuth_ = last - authorisations_.cbegin();
    }

    // Turns to the module's next authorisation; false when none is left.
    bool nextAuthorisation() {
        if (nextAuth_ >= endAuth_)
            return false;
        const Authorisation& a = authorisations_.at(nextAuth_++);
        authPgmId_ = a.pgmId;
        authProfileId_ = a.profileId;
        return true;
    }

    // The rows of the authorisation's group, when the group has been resolved
    // in full before.
    const GroupRows* knownGroup() const {
        const auto it =
            groupRows_.constFind({authPgmId_, application_->appVersion, authProfileId_});
        return it == groupRows_.cend() ? nullptr : it->get();
    }

    // Browses the resource records of the authorisation's group and counts them.
    void browseGroup() {
        resolved_.clear();
        const QString filter = GroupFilter(authPgmId_, application_->appVersion, authProfileId_);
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

    // Resolves the row of the resource record fetched last.
    void resolveGroupRow() {
        const QString& resourceId = groups_.value(groupResourceIdField_);
        const QString& groupPgmId = groups_.value(groupPgmIdField_);
        const QString& groupProfileId = groups_.value(groupProfileIdField_);
        lookups_.beginRecord(resourceId, groupPgmId, groupProfileId, authPgmId_);
        const QString& moduleName = lookups_.moduleName();
        showModule(moduleName);
        const QString& groupName = lookups_.groupName();
        const QString& description = lookups_.resourceDescription();

        QString values[GroupFieldCount];
        values[SecGrpID - SecGrpID] = authProfileId_;
        values[SecGrpName - SecGrpID] = groupName;
        values[AppID - SecGrpID] = authPgmId_;
        values[AppName - SecGrpID] = moduleName;
        values[AppVersion - SecGrpID] = groups_.value(groupVersionField_);
        values[ResID - SecGrpID] = resourceId;
        values[ResDesc - SecGrpID] = description;
        for (QString& value : values)
            resolved_.push_back(std::move(value));
        resolvedModule_ = moduleName;
        resolvedResource_ = resourceId;
        resolvedPgmId_ = groupPgmId;
        resolvedProfileId_ = groupProfileId;
    }

    // The rows resolved since browseGroup(). A group resolved in full
    // (complete) is kept: later authorisations of it take its rows as they are.
    std::shared_ptr<const GroupRows> takeResolvedGroup(bool complete) {
        auto rows = std::make_shared<const GroupRows>(GroupRows{
            security::MatrixBlock(SecGrpID, GroupFieldCount, std::move(resolved_), complete),
            resolvedModule_, resolvedResource_, resolvedPgmId_, resolvedProfileId_});
        resolved_ = {};
        if (complete)
            groupRows_.insert({authPgmId_, application_->appVersion, authProfileId_}, rows);
        return rows;
    }

    // Adds the group's rows for the user from record next on; see
    // MatrixSink::addRows.
    void addGroupRows(const GroupRows& rows, qsizetype& next) {
        const QStringView leading[SecGrpID] = {{}, userId_, userName_};
        sink_.addRows(leading, rows.block, next);
    }

    // What resolving a known group's rows would have shown and left behind.
    void reuseGroup(const GroupRows& rows) {
        if (rows.block.count() == 0)
            return;
        showModule(rows.moduleName);
        lookups_.beginRecord(rows.lastResourceId, rows.lastPgmId, rows.lastProfileId, authPgmId_);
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
    struct SelectedUser {
        QString id;
        QString name;
    };
    QList<SelectedUser> selected_;

    QString userId_;
    QString userName_;
    QString userStatus_;
    QString statusModule_; // null: panel 1 names no module yet
    std::vector<std::optional<accpac::ActiveApplication>> applications_; // by module
    const accpac::ActiveApplication* application_ = nullptr;
    QList<Authorisation> authorisations_; // the user's
    qsizetype nextAuth_ = 0;
    qsizetype endAuth_ = 0;
    int authPgmIdField_ = -1;
    int authProfileIdField_ = -1;
    QString authPgmId_;
    QString authProfileId_;
    int groupCount_ = 0;
    int groupPgmIdField_ = -1;
    int groupProfileIdField_ = -1;
    int groupResourceIdField_ = -1;
    int groupVersionField_ = -1;
    QList<QString> resolved_; // GroupFieldCount values a record
    QString resolvedModule_;
    QString resolvedResource_;
    QString resolvedPgmId_;
    QString resolvedProfileId_;
    QHash<GroupKey, std::shared_ptr<const GroupRows>> groupRows_;
};

// Adds the rows of a group for the user. A row that fails and is ignored is
// left out; Retry adds it again, and none before it twice.
void addGroupRows(Traced& proc, Retrieval& run, const GroupRows& rows) {
    qsizetype next = 0;
    while (next < rows.block.count() && proc.active()) {
        bool added = false;
        run.skips().addRow(proc, run.application(), [&] {
            run.addGroupRows(rows, next);
            added = true;
        });
        if (!added && proc.active())
            ++next;
    }
}

// One authorisation: a row per resource record of its group. A group is
// resolved record by record once; when nothing went wrong, the users who hold
// it after take its rows as they are.
void retrieveAuthorisation(Traced& proc, RetrievalHost& host, Retrieval& run) {
    if (const GroupRows* known = run.knownGroup()) {
        run.reuseGroup(*known);
        addGroupRows(proc, run, *known);
        if (known->block.count() > 0)
            host.setProgress(RetrievalHost::Bar::Resources, 100.0f);
        return;
    }
    // Every step that ran to its end on the first try: the group's rows are
    // then the same for whoever holds it.
    int tries = 0;
    int clean = 0;
    const auto counted = [&tries, &clean](auto work) {
        return [&tries, &clean, work] {
            ++tries;
            work();
            ++clean;
        };
    };
    bool browsed = false;
    proc.step(counted([&] {
        run.browseGroup();
        browsed = true;
    }));
    int resourceCounter = 0;
    bool more = browsed;
    while (more && proc.active()) {
        bool fetched = false;
        proc.step(counted([&] {
            more = run.fetchGroupRecord();
            fetched = more;
        }));
        if (!fetched)
            continue;
        // Apart from the fetch, so that Retry tries the same record again.
        run.skips().addRow(proc, run.application(), counted([&] { run.resolveGroupRow(); }));
        if (!proc.active())
            break;
        host.setProgress(RetrievalHost::Bar::Resources,
                         percent(resourceCounter + 1, run.groupCount()));
        ++resourceCounter;
    }
    if (!proc.active())
        return;
    addGroupRows(proc, run, *run.takeResolvedGroup(browsed && tries == clean));
}

// One module of the user: a row per resource of every group the user holds in it.
void retrieveModule(Traced& proc, RetrievalHost& host, Retrieval& run, int k) {
    bool selected = false;
    proc.step([&] {
        run.selectModule(k);
        selected = true;
    });
    while (selected && proc.active() && run.nextAuthorisation())
        retrieveAuthorisation(proc, host, run);
    proc.step([&] {
        host.setProgress(RetrievalHost::Bar::Modules, percent(k + 1, run.moduleCount()));
        host.setProgress(RetrievalHost::Bar::Resources, 0.0f);
    });
}

void retrieveUser(Traced& proc, RetrievalHost& host, Retrieval& run, qsizetype u) {
    proc.step([&] { run.readUser(u); });
    proc.step([&] { run.showUser(); });
    proc.step([&] { run.readAuthorisations(); });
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
