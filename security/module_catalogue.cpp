/*
 * Loads the application catalogue used by security retrieval. ReadModules reads modules.dat into
 * the module table, fills the module selector with "All" and the active applications whose
 * selector is "00", and copies group header records (AS0001) and each active application's
 * resource records (AS0022) into the profile and resource tables. BuildModules then empties the
 * security table and turns the selector's text into moduleList(), the application codes one
 * retrieval walks. Every loop also tests proc.active(), so work stops between records once the
 * traced procedure is left. CountModules and CountUsers supply the totals.
 */
#include "module_catalogue.h"

#include "accpac_connection.h"
#include "platform/program_folders.h"
#include "platform/regular_file.h"
#include "security_tables.h"
#include "spine/traced.h"

#include <QRegularExpression>

namespace modADO {
namespace {

const QString ModulesFileName = QStringLiteral("modules.dat");

QString modulesFilePath() {
    return program_folders::findDataFile(ModulesFileName);
}

// The catalogue names a few dozen applications; a larger file is not one.
constexpr qint64 MaxModulesFileBytes = platform::files::MiB;

QString readModulesFile() {
    return QString::fromUtf8(platform::files::readRegularFile(
        modulesFilePath(), MaxModulesFileBytes, QStringLiteral("module catalogue")));
}

// Each pair is a field position and its text. Fields not named read as blanks once update()
// commits the row, and a value longer than its field is cut to the field's width.
void addRow(MemoryTable& table, std::initializer_list<std::pair<int, QString>> values) {
    table.addNew();
    for (const auto& [field, value] : values)
        table.setText(field, value);
    table.update();
}

} // namespace

// Both %1 markers take the trimmed code, then the file's path follows. For " AR" the hint reads
// "add one such as "AR,Name"".
QString ModuleNameLookup(const QString& appId) {
    return QStringLiteral("the application %1 has no line in %2; add one such as \"%1,Name\"")
        .arg(appId.trimmed(), modulesFilePath());
}

QStringList& moduleList() {
    // Starts as one empty code, so a caller that reads front() before any BuildModules still finds
    // an entry.
    static QStringList list{QString()};
    return list;
}

void ReadModules(ModuleSelector& cmbModule) {
    Traced proc("modADO.ReadModules");
    const accpac::DBLink& company = modACCPAC::connection().companyLink;
    const accpac::DBLink& views = modACCPAC::connection().viewLink;
    MemoryTable& modules = moduleTable();
    MemoryTable& profiles = profileTable();
    MemoryTable& resources = resourceTable();

    QString content;
    // When the file cannot be read, the selector keeps its old entries and no table is loaded.
    if (!proc.step([&] { content = readModulesFile(); }))
        return;
    // Lines end in CR LF; a file saved with bare line feeds reads the same.
    const QStringList lines = content.split(QRegularExpression(QStringLiteral("\r?\n")));
    proc.step([&] {
        cmbModule.clear();
        cmbModule.addItem(QStringLiteral("All"));
    });

    for (qsizetype i = 0; i < lines.size() && proc.active(); ++i) {
        const QString& line = lines.at(i);
        proc.step([&] {
            // An empty line adds no row, such as the one the split leaves after a final CR LF.
            if (line.isEmpty())
                return;
            const QStringList parts = line.split(QLatin1Char(','));
            // The message counts lines from 1. A line with more commas keeps only its first two
            // parts, so "AR, Receivables,old" stores AR and Receivables.
            if (parts.size() < 2)
                raiseError(err::SubscriptOutOfRange,
                           QStringLiteral("Line %1 of %2 has no comma between the application "
                                          "code and its name: \"%3\"")
                               .arg(i + 1)
                               .arg(ModulesFileName, line));
            addRow(modules, {{0, parts.at(0).trimmed()}, {1, parts.at(1).trimmed()}});
        });
    }

    int applications = 0;
    proc.step([&] { applications = company.activeApplicationCount(); });
    for (int i = 0; i < applications && proc.active(); ++i) {
        proc.step([&] {
            const accpac::ActiveApplication& app = company.activeApplication(i);
            if (app.selector == QLatin1String("00"))
                cmbModule.addItem(app.appId.trimmed());
        });
    }

    accpac::View groups;
    if (!proc.step([&] {
            groups = views.openView(QStringLiteral("AS0001"));
            groups.browse(QStringLiteral("RESOURCEID = \"\""), true);
        }))
        return;
    // When the view is not open, these indexes stay -1 and more starts false, so no fetch or read
    // ever uses them.
    const int profileId = groups.isOpen() ? groups.fieldIndex(QStringLiteral("PROFILEID")) : -1;
    const int pgmId = groups.isOpen() ? groups.fieldIndex(QStringLiteral("PGMID")) : -1;
    const int profDesc = groups.isOpen() ? groups.fieldIndex(QStringLiteral("PROFDESC")) : -1;
    bool more = groups.isOpen();
    while (more && proc.active()) {
        proc.step([&] {
            more = groups.fetch();
            if (more)
                addRow(profiles, {{0, groups.value(profileId)},
                                  {1, groups.value(pgmId)},
                                  {2, groups.value(profDesc)}});
        });
    }

    accpac::View rsc;
    proc.step([&] { rsc = views.openView(QStringLiteral("AS0022")); });
    for (int i = 0; i < applications && rsc.isOpen() && proc.active(); ++i) {
        bool fetched = false;
        proc.step([&] {
            const accpac::ActiveApplication& app = company.activeApplication(i);
            rsc.setField(QStringLiteral("PGMID"), app.appId);
            rsc.setField(QStringLiteral("PGMVER"), app.appVersion);
            fetched = true;
        });
        // more follows fetched, so an application whose PGMID and PGMVER step did not run to its
        // end is not fetched from.
        more = fetched;
        while (more && proc.active()) {
            proc.step([&] {
                more = rsc.fetch();
                if (more)
                    addRow(resources, {{0, rsc.field(QStringLiteral("RSCID"))},
                                       {1, rsc.field(QStringLiteral("PGMID"))},
                                       {2, rsc.field(QStringLiteral("PGMVER"))},
                                       {3, rsc.field(QStringLiteral("RSCDESC"))}});
            });
        }
    }
}

void BuildModules(const ModuleSelector& cmbModule) {
    Traced proc("modADO.BuildModules");
    QStringList& list = moduleList();
    proc.step([&] {
        securityTable().close();
        CreateSecurity();
    });
    proc.step([&] { list = QStringList{QString()}; });
    // For a choice other than All, the list is that one code. For All, the codes of applications
    // whose selector is "00" fill the list in the connection's order, and the first one replaces
    // the empty entry. With AR (00), GL (00) and XX (01) the list is {AR, GL}. With none, it stays
    // {""}.
    proc.step([&] {
        const QString choice = cmbModule.text();
        if (choice != QLatin1String("All")) {
            list = QStringList{choice};
            return;
        }
        const accpac::DBLink& company = modACCPAC::connection().companyLink;
        bool first = true;
        for (int i = 0; i < company.activeApplicationCount(); ++i) {
            const accpac::ActiveApplication& app = company.activeApplication(i);
            if (app.selector != QLatin1String("00"))
                continue;
            if (first)
                list.front() = app.appId;
            else
                list << app.appId;
            first = false;
        }
    });
}

int CountModules() {
    const accpac::DBLink& company = modACCPAC::connection().companyLink;
    int count = 0;
    for (int i = 0; i < company.activeApplicationCount(); ++i)
        if (company.activeApplication(i).selector == QLatin1String("00"))
            ++count;
    return count;
}

int CountUsers() {
    accpac::View users = modACCPAC::connection().viewLink.openView(QStringLiteral("AS0003"));
    int count = 0;
    // Counts every record the view returns, ADMIN included, since no filter or browse narrows it.
    while (users.fetch())
        ++count;
    return count;
}

} // namespace modADO
