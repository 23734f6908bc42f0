/*
 * Gathers what an access review offers from the company's views: the users in the range, each
 * user's authorisations, the application's name from the module catalogue, the group's name and
 * the resources that group grants. The user IDs are selected in a first pass over the users view.
 * Each user's authorisations are then read into a list before any group is looked up. The groups
 * view serves both groupOf, which finds the group's header record, and the browse of that
 * version's resources. The result holds two parallel lists, a ReviewRow and its resources for each
 * authorisation.
 */
#include "history/review_rows.h"

#include "platform/accpac/filter.h"
#include "platform/accpac/view.h"
#include "security/accpac_connection.h"
#include "security/retrieval.h"
#include "security/retrieval_lookups.h"
#include "security/security_tables.h"

namespace history {

namespace {

// A value inside double quotes of a view filter.
QString quoted(const QString& value) {
    // Quotes inside the value are doubled, so a"b becomes "a""b".
    QString text = value;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The version of an application's program the company runs: that of an
// active application with this program ID, a module ("00") first; empty when
// the company has none.
QString activeVersion(const QString& pgmId) {
    // A module entry (selector "00") is returned as soon as it is seen; otherwise the first active
    // application with this program ID supplies the version.
    const accpac::DBLink& company = modACCPAC::connection().companyLink;
    QString found;
    for (int i = 0; i < company.activeApplicationCount(); ++i) {
        const accpac::ActiveApplication& app = company.activeApplication(i);
        if (app.pgmId != pgmId)
            continue;
        if (app.selector == QLatin1String("00"))
            return app.appVersion;
        if (found.isEmpty())
            found = app.appVersion;
    }
    return found;
}

struct Group {
    // Filled by groupOf: the version whose header record was chosen, and that record's
    // description.
    QString version; // empty: no such group in any version
    QString name;
};

} // namespace

OfferedRights readOfferedRights(const QString& fromUser, const QString& toUser,
                                const QString& module) {
    const accpac::DBLink& views = modACCPAC::connection().viewLink;
    accpac::View users = views.openView(QStringLiteral("AS0003"));
    accpac::View auths = views.openView(QStringLiteral("AS0002"));
    accpac::View groups = views.openView(QStringLiteral("AS0001"));

    // Stays empty when module is "All" in any case, and then no application filter is applied.
    QString onlyPgmId;
    if (module.compare(QLatin1String("All"), Qt::CaseInsensitive) != 0)
        onlyPgmId = modACCPAC::connection().companyLink.activeApplication(module).pgmId;

    QStringList selected;
    const int userIdField = users.fieldIndex(QStringLiteral("USERID"));
    while (users.fetch()) {
        const QString& userId = users.value(userIdField);
        // The user ID must be at or above fromUser and at or below toUser; both ends are included.
        // The ADMIN check is an exact, case-sensitive match.
        if (userId != QLatin1String("ADMIN") && accpac::compareByCode(fromUser, userId) <= 0 &&
            accpac::compareByCode(userId, toUser) <= 0)
            selected << userId;
    }

    modADO::CatalogueLookups lookups(modADO::moduleTable(), modADO::profileTable(),
                                     modADO::resourceTable());
    // The group's header record: of the version the company runs, else of
    // the first version that has the group.
    const auto groupOf = [&](const QString& pgmId, const QString& profileId) {
        // running is empty when the company runs no application with this program ID, and the
        // first version found is kept then.
        const QString running = activeVersion(pgmId);
        groups.browse(QStringLiteral("PGMID=") + quoted(pgmId) + QStringLiteral(" And PROFILEID=") +
                          quoted(profileId) + QStringLiteral(" And RESOURCEID=\"\""),
                      true);
        Group group;
        while (groups.fetch()) {
            const QString version = groups.field(QStringLiteral("PGMVER"));
            // The first header record found is kept as a fallback; a later one replaces it only if
            // it is of the running version, and the loop stops there.
            if (group.version.isEmpty() || version == running) {
                group.version = version;
                group.name = groups.field(QStringLiteral("PROFDESC"));
            }
            if (version == running)
                break;
        }
        return group;
    };

    OfferedRights out;
    for (const QString& userId : selected) {
        users.setField(QStringLiteral("USERID"), userId);
        // When the user's record cannot be read, the rows carry an empty user name.
        const QString userName = users.read() ? users.field(QStringLiteral("USERNAME")) : QString();
        QString filter = QStringLiteral("USERID=") + quoted(userId);
        if (!onlyPgmId.isEmpty())
            filter = modADO::AuthorisationFilter(userId, onlyPgmId);
        auths.browse(filter, true);
        // The authorisations are collected in full, and the view's read-ahead is released, before
        // the groups view and the catalogue are used for them.
        QList<std::pair<QString, QString>> held;
        while (auths.fetch())
            held.emplaceBack(auths.field(QStringLiteral("PGMID")),
                             auths.field(QStringLiteral("PROFILEID")));
        auths.releaseReadAhead(userId);

        for (const auto& [pgmId, profileId] : held) {
            ReviewRow row{userId, userName, pgmId, QString(), profileId, QString(), 0};
            lookups.beginRecord(QString(), pgmId, profileId, pgmId);
            // moduleName throws RunError when the catalogue lacks the application, and appName
            // then stays empty.
            try {
                row.appName = lookups.moduleName();
            } catch (const RunError&) {
                // An application the catalogue lacks is offered without a name.
            }
            const Group group = groupOf(pgmId, profileId);
            row.groupName = group.name;
            QList<OfferedResource> resources;
            // A group found in no version keeps its row with no resources and a count of 0.
            if (!group.version.isEmpty()) {
                groups.browse(modADO::GroupFilter(pgmId, group.version, profileId), true);
                while (groups.fetch()) {
                    const QString resourceId = groups.field(QStringLiteral("RESOURCEID"));
                    lookups.beginRecord(resourceId, pgmId, profileId, pgmId);
                    resources.append({resourceId, lookups.resourceDescription()});
                }
            }
            row.resources = int(resources.size());
            out.rows << row;
            // Appended alongside the row, so out.resources[i] belongs to out.rows[i].
            out.resources << resources;
        }
    }
    return out;
}

} // namespace history
