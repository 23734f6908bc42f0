#include "retrieval.h"

#include "accpac_connection.h"
#include "diagnostics/program_values.h"
#include "diagnostics/stopwatch.h"
#include "diagnostics/traced.h"
#include "module_catalogue.h"
#include "platform/accpac/filter.h"
#include "security_tables.h"

#include <QStringList>
#include <algorithm>

namespace modADO {
namespace {

const QString Quote = QStringLiteral("\"");

// A value inside double quotes of an ACCPAC filter.
QString quoted(const QString& value) {
    QString text = value;
    text.replace(Quote, QStringLiteral("\"\""));
    return Quote + text + Quote;
}

// A value inside single quotes of a table filter.
QString tableValue(const QString& value) {
    QString text = value;
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

float percent(double part, double whole) {
    if (whole <= 0)
        return 100.0f;
    return static_cast<float>(std::min(100.0, part / whole * 100.0));
}

// Field positions of the security table, in its column order.
enum SecurityField {
    LineNo,
    UserID,
    UserName,
    SecGrpID,
    SecGrpName,
    AppID,
    AppName,
    AppVersion,
    ResID,
    ResDesc
};

// Reads a field of a filtered table's current row; no current row is the
// recordset's error 3021, naming what was looked for.
QString currentValue(const MemoryTable& table, int field, const QString& lookingFor) {
    if (table.eof())
        raiseError(err::NoCurrentRecord,
                   QStringLiteral("Either BOF or EOF is True, or the current record has been "
                                  "deleted. Requested operation requires a current record. (%1)")
                       .arg(lookingFor));
    return table.unpaddedText(field);
}

} // namespace

QString AuthorisationFilter(const QString& userId, const QString& programId) {
    return QStringLiteral("USERID=") + quoted(userId) + QStringLiteral(" And PGMID = ") +
           quoted(programId);
}

QString GroupFilter(const QString& programId, const QString& version, const QString& profileId) {
    return QStringLiteral("PGMID=") + quoted(programId) + QStringLiteral(" And PGMVER = ") +
           quoted(version) + QStringLiteral(" And PROFILEID = ") + quoted(profileId) +
           QStringLiteral(" And RESOURCEID != ") + Quote + Quote;
}

void FillSecurity(RetrievalHost& host) {
    Traced proc("modADO.FillSecurity");
    const modACCPAC::Connection& accpac = modACCPAC::connection();
    accpac::View users;
    accpac::View groups;
    accpac::View auths;

    if (!proc.step([&] {
            users = accpac.viewLink.openView(QStringLiteral("AS0003"));
            groups = accpac.viewLink.openView(QStringLiteral("AS0001"));
            auths = accpac.viewLink.openView(QStringLiteral("AS0002"));
        }))
        return;
    if (!proc.step([&] {
            if (program().stopWatch)
                program().stopWatch->Reset();
        }))
        return;
    int moduleCount = 0;
    if (!proc.step([&] {
            BuildModules(host.moduleSelector());
            moduleCount = static_cast<int>(moduleList().size());
        }))
        return;
    if (!proc.step([&] { host.setProgressVisible(true); }))
        return;
    QString fromUser;
    QString toUser;
    if (!proc.step([&] {
            fromUser = host.fromUser();
            toUser = host.toUser();
        }))
        return;

    // The users in range, in the view's order; never ADMIN.
    QStringList selected;
    if (!proc.step([&] {
            const int id = users.fieldIndex(QStringLiteral("USERID"));
            while (users.fetch()) {
                const QString& userId = users.value(id);
                // By code point, as the views order users: QString's own
                // comparison goes by UTF-16 unit and misplaces characters
                // beyond the BMP against those above U+D7FF.
                if (userId != QLatin1String("ADMIN") &&
                    accpac::compareByCode(fromUser, userId) <= 0 &&
                    accpac::compareByCode(userId, toUser) <= 0)
                    selected << userId;
            }
        }))
        return;

    MemoryTable& security = securityTable();
    MemoryTable& modules = moduleTable();
    MemoryTable& profiles = profileTable();
    MemoryTable& resources = resourceTable();
    const QString unknownResource = QStringLiteral("Unknown Resource");
    const QString retrieving = QStringLiteral("Retrieving Security for ");

    for (qsizetype u = 0; u < selected.size() && proc.active(); ++u) {
        const QString& userId = selected.at(u);
        QString userName;
        if (!proc.step([&] {
                users.setField(QStringLiteral("USERID"), userId);
                users.read();
                userName = users.field(QStringLiteral("USERNAME"));
            }))
            return;
        if (!proc.step([&] {
                host.setProgress(RetrievalHost::Bar::Modules, 0.0f);
                host.setPanel(1, retrieving + userName);
            }))
            return;

        const QStringList& moduleCodes = moduleList();
        for (int k = 0; k < moduleCount; ++k) {
            const QString& code = moduleCodes.at(k);
            accpac::ActiveApplication application;
            bool browsing = false;
            if (!proc.step([&] {
                    application = accpac.companyLink.activeApplication(code);
                    auths.browse(AuthorisationFilter(userId, application.pgmId), true);
                    browsing = true;
                }))
                return;

            bool moreAuths = browsing;
            while (moreAuths) {
                QString authPgmId;
                QString authProfileId;
                int count = 0;
                bool haveGroups = false;
                if (!proc.step([&] {
                        moreAuths = auths.fetch();
                        if (!moreAuths)
                            return;
                        authPgmId = auths.field(QStringLiteral("PGMID"));
                        authProfileId = auths.field(QStringLiteral("PROFILEID"));
                        const QString filter =
                            GroupFilter(authPgmId, application.appVersion, authProfileId);
                        groups.browse(filter, true);
                        groups.goTop();
                        count = groups.filterCount(filter, 1);
                        haveGroups = true;
                    }))
                    return;
                if (!haveGroups)
                    continue;

                int resourceCounter = 0;
                bool moreGroups = true;
                while (moreGroups) {
                    if (!proc.step([&] {
                            moreGroups = groups.fetch();
                            if (!moreGroups)
                                return;
                            const QString groupPgmId = groups.field(QStringLiteral("PGMID"));
                            const QString groupProfileId =
                                groups.field(QStringLiteral("PROFILEID"));
                            const QString resourceId = groups.field(QStringLiteral("RESOURCEID"));
                            const QString version = groups.field(QStringLiteral("PGMVER"));

                            // A resource ID is unique only within its application:
                            // look its description up there.
                            resources.setFilter(
                                QStringLiteral("ResourceID=") + tableValue(resourceId) +
                                QStringLiteral(" And AppID=") + tableValue(groupPgmId));
                            profiles.setFilter(
                                QStringLiteral("ProfileID=") + tableValue(groupProfileId) +
                                QStringLiteral(" And AppID=") + tableValue(authPgmId));
                            modules.setFilter(QStringLiteral("AppID=") + tableValue(groupPgmId));

                            const QString moduleName =
                                currentValue(modules, 1, ModuleNameLookup(groupPgmId));
                            host.setPanel(1, retrieving + userName + QStringLiteral(" - ") +
                                                 moduleName);
                            const QString groupName =
                                currentValue(profiles, 2,
                                             QStringLiteral("the security group %1 of %2")
                                                 .arg(groupProfileId, authPgmId));

                            security.addNew();
                            security.setInt(LineNo, security.rowCount() + 1);
                            security.setText(UserID, userId);
                            security.setText(UserName, userName);
                            security.setText(SecGrpID, authProfileId);
                            security.setText(AppID, authPgmId);
                            security.setText(SecGrpName, groupName);
                            security.setText(AppVersion, version);
                            security.setText(AppName, moduleName);
                            security.setText(ResID, resourceId);
                            security.setText(ResDesc, resources.eof() ? unknownResource
                                                                      : resources.unpaddedText(3));
                            security.update();
                        }))
                        return;
                    if (!moreGroups)
                        break;
                    host.setProgress(RetrievalHost::Bar::Resources,
                                     percent(resourceCounter + 1, count));
                    ++resourceCounter;
                }
            }
            if (!proc.step([&] {
                    host.setProgress(RetrievalHost::Bar::Modules, percent(k + 1, moduleCount));
                    host.setProgress(RetrievalHost::Bar::Resources, 0.0f);
                }))
                return;
        }
        if (!proc.step([&] {
                host.setProgress(
                    RetrievalHost::Bar::Users,
                    percent(static_cast<double>(u + 1), static_cast<double>(selected.size())));
            }))
            return;
    }

    if (!proc.step([&] {
            if (security.rowCount() > 0)
                security.moveFirst();
        }))
        return;
    if (!proc.step([&] { host.setRowCommandsEnabled(security.rowCount() > 0); }))
        return;
    if (!proc.step([&] { host.setProgressVisible(false); }))
        return;
    if (!proc.step([&] {
            host.setPanel(4, QStringLiteral("Total Resources\t\t: %1").arg(security.rowCount()));
        }))
        return;
    if (!proc.step([&] {
            const QString crlf = QStringLiteral("\r\n");
            host.appendOutput(host.panel(2) + crlf + host.panel(3) + crlf + host.panel(4) + crlf +
                              crlf + QStringLiteral("From User\t\t\t: ") + fromUser + crlf +
                              QStringLiteral("To User\t\t\t\t: ") + toUser + crlf +
                              QStringLiteral("Module\t\t\t\t: ") + host.moduleSelector().text() +
                              crlf);
        }))
        return;
    if (!proc.step([&] { host.logSummary(); }))
        return;
    proc.step([&] { host.setPanel(1, QStringLiteral("Ready")); });
}

} // namespace modADO
