// accpac-demo: creates a company database for the ERP stand-in.
//
// Without options it makes the demonstration company DEMCO: about 25 users
// (ADMIN, password "ADMIN"; MWILSON, password "MWILSON", who holds both
// security rights; TCLARK, password "TCLARK", who lacks "ASGROUPS"; the others
// have no password), twelve active applications, security groups with dozens
// of resources each, user authorisations, and a few granted resources that are
// missing from the resource view. Options make companies of any size for
// benchmarks.

#include "platform/accpac/database.h"
#include "platform/accpac/password.h"
#include "platform/accpac/schema.h"
#include "platform/command_help.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <random>

using namespace accpac;

namespace {

// Both bounds are inclusive when Generator::between draws from them. parseRange accepts only 0 <=
// min <= max.
struct Range {
    int min = 0;
    int max = 0;
};

// The defaults describe the demonstration company. Setting any count or range option clears demo,
// and the random draws then produce a benchmark company instead.
struct Options {
    QString database;
    bool force = false;
    int users = 25;
    // This many entries are taken from the front of applicationOrder(); main rejects values above
    // that list's size.
    int applications = 12;
    int groupsPerApp = 4;
    Range resourcesPerGroup{20, 40};
    Range authsPerUser{1, 2};
    Range appsPerUser{2, 6};
    int missingResources = 3;
    // Every random choice in Generator is drawn in a fixed order from one mt19937 seeded with this
    // value, so the same seed and options repeat the same sequence of choices.
    quint32 seed = 1;
    bool demo = true; // the hand-made users of the demonstration company
};

// The code, version and selector are written into the APPLICATIONS rows as they stand.
struct App {
    QString code;
    QString version;
    QString selector;
};

// The applications in the order a company activates them.
const QList<App>& applicationOrder() {
    // The order matters because only the first N entries are activated. AS comes first, so every
    // company has it. Entries with selector "01" are activated but never offered to users as
    // modules.
    static const QList<App> apps = {
        {QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("00")},
        {QStringLiteral("CS"), QStringLiteral("62A"), QStringLiteral("00")},
        {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("BK"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("TX"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("AP"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("IC"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("OE"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("PO"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("GP"), QStringLiteral("62A"), QStringLiteral("01")},
        {QStringLiteral("FR"), QStringLiteral("65A"), QStringLiteral("01")},
        {QStringLiteral("MT"), QStringLiteral("62A"), QStringLiteral("00")},
        {QStringLiteral("PJC"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("UP"), QStringLiteral("62A"), QStringLiteral("00")},
        {QStringLiteral("CP"), QStringLiteral("62A"), QStringLiteral("00")},
        {QStringLiteral("RV"), QStringLiteral("62A"), QStringLiteral("01")},
        {QStringLiteral("LP"), QStringLiteral("62A"), QStringLiteral("01")},
        {QStringLiteral("SE"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("SA"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("RQ"), QStringLiteral("65A"), QStringLiteral("00")},
        {QStringLiteral("DS"), QStringLiteral("62A"), QStringLiteral("01")},
    };
    return apps;
}

// suffix holds the whole resource ID, application code included, because catalogueFor prepends the
// code before storing it.
struct Resource {
    QString suffix;
    QString description;
};

// The widths of the company's tables that generated IDs must keep.
constexpr int resourceIdWidth = 10;
constexpr int userIdWidth = 10;
// USER + the user's number within userIdWidth.
constexpr int maxUsers = 999999;

// Functions every application secures, named after the application.
const QList<Resource>& commonResources() {
    // Each of these 45 suffixes becomes one resource of every application except AS, prefixed with
    // the application code.
    static const QList<Resource> list = {
        {QStringLiteral("OPTIONS"), QStringLiteral("Options")},
        {QStringLiteral("SETUP"), QStringLiteral("Setup Maintenance")},
        {QStringLiteral("SETUPINQ"), QStringLiteral("Setup Inquiry")},
        {QStringLiteral("SEGMENTS"), QStringLiteral("Segment Codes")},
        {QStringLiteral("TERMS"), QStringLiteral("Terms Codes")},
        {QStringLiteral("DISTCODE"), QStringLiteral("Distribution Codes")},
        {QStringLiteral("ACCTSET"), QStringLiteral("Account Sets")},
        {QStringLiteral("BATCHLST"), QStringLiteral("Batch List")},
        {QStringLiteral("BATCHENT"), QStringLiteral("Batch Entry")},
        {QStringLiteral("BATCHPST"), QStringLiteral("Post Batches")},
        {QStringLiteral("BATCHDEL"), QStringLiteral("Delete Batches")},
        {QStringLiteral("BATCHSTA"), QStringLiteral("Batch Status")},
        {QStringLiteral("PERIODEN"), QStringLiteral("Period End Maintenance")},
        {QStringLiteral("YEAREND"), QStringLiteral("Year End")},
        {QStringLiteral("CLEARHST"), QStringLiteral("Clear History")},
        {QStringLiteral("CREATEBT"), QStringLiteral("Create Batch")},
        {QStringLiteral("IMPORT"), QStringLiteral("Import Transactions")},
        {QStringLiteral("EXPORT"), QStringLiteral("Export Transactions")},
        {QStringLiteral("INQUIRY"), QStringLiteral("Inquiry")},
        {QStringLiteral("HISTINQ"), QStringLiteral("History Inquiry")},
        {QStringLiteral("TRANSINQ"), QStringLiteral("Transaction Inquiry")},
        {QStringLiteral("RPTSETUP"), QStringLiteral("Setup Reports")},
        {QStringLiteral("RPTTRANS"), QStringLiteral("Transaction Reports")},
        {QStringLiteral("RPTANAL"), QStringLiteral("Analysis Reports")},
        {QStringLiteral("RPTAGED"), QStringLiteral("Aged Reports")},
        {QStringLiteral("RPTPOST"), QStringLiteral("Posting Journals")},
        {QStringLiteral("RPTERR"), QStringLiteral("Posting Error Report")},
        {QStringLiteral("RPTLIST"), QStringLiteral("Master Lists")},
        {QStringLiteral("PRINTFRM"), QStringLiteral("Print Forms")},
        {QStringLiteral("REVALUE"), QStringLiteral("Revaluation")},
        {QStringLiteral("OPTFIELD"), QStringLiteral("Optional Fields")},
        {QStringLiteral("CUSTOM"), QStringLiteral("Customisation Directories")},
        {QStringLiteral("INTEGRTY"), QStringLiteral("Data Integrity")},
        {QStringLiteral("RESTART"), QStringLiteral("Restart Records")},
        {QStringLiteral("CONSOL"), QStringLiteral("Consolidate Posted Transactions")},
        {QStringLiteral("AUDIT"), QStringLiteral("Audit Trail")},
        {QStringLiteral("APPROVE"), QStringLiteral("Approve Transactions")},
        {QStringLiteral("CREDIT"), QStringLiteral("Credit Limit Override")},
        {QStringLiteral("PRICEOVR"), QStringLiteral("Price Override")},
        {QStringLiteral("COSTINQ"), QStringLiteral("Cost Inquiry")},
        {QStringLiteral("LOCATION"), QStringLiteral("Location Details")},
        {QStringLiteral("DOCMAINT"), QStringLiteral("Document Maintenance")},
        {QStringLiteral("RECURRNG"), QStringLiteral("Recurring Entries")},
        {QStringLiteral("MAINT"), QStringLiteral("Master Record Maintenance")},
        {QStringLiteral("MAINTINQ"), QStringLiteral("Master Record Inquiry")},
    };
    return list;
}

// The resource catalogue of one application: realistic functions first, then
// numbered ones when a benchmark asks for more.
QList<Resource> catalogueFor(const QString& code, int atLeast) {
    // AS gets its own list of 15 resources. Every other application gets the 45 common ones with
    // its code in front.
    QList<Resource> list;
    if (code == QLatin1String("AS")) {
        list = {{QStringLiteral("ASUSERS"), QStringLiteral("Users")},
                {QStringLiteral("ASGROUPS"), QStringLiteral("Security Groups")},
                {QStringLiteral("ASAUTH"), QStringLiteral("User Authorizations")},
                {QStringLiteral("ASCOMPNY"), QStringLiteral("Company Profile")},
                {QStringLiteral("ASCALNDR"), QStringLiteral("Fiscal Calendar")},
                {QStringLiteral("ASCURNCY"), QStringLiteral("Currency")},
                {QStringLiteral("ASOPTFLD"), QStringLiteral("Optional Fields")},
                {QStringLiteral("ASRESTRT"), QStringLiteral("Restart Records")},
                {QStringLiteral("ASDATAIN"), QStringLiteral("Data Integrity")},
                {QStringLiteral("ASCUSTOM"), QStringLiteral("Customisation Directories")},
                {QStringLiteral("ASUICUST"), QStringLiteral("UI Profile Maintenance")},
                {QStringLiteral("ASBANK"), QStringLiteral("Bank Services Setup")},
                {QStringLiteral("ASTAX"), QStringLiteral("Tax Services Setup")},
                {QStringLiteral("ASSCHED"), QStringLiteral("Schedules")},
                {QStringLiteral("ASREPORT"), QStringLiteral("Report Setup")}};
    } else {
        for (const Resource& r : commonResources())
            list.append({code + r.suffix, r.description});
    }
    // Numbered resources continue from the current size until atLeast is reached. For GL with
    // atLeast 50, the list holds 45 entries, so i starts at 46 and GLF0046 through GLF0050 are
    // added. For AS with atLeast 20, ASF0016 through ASF0020 are added.
    for (int i = int(list.size()) + 1; list.size() < atLeast; ++i)
        list.append({QStringLiteral("%1F%2").arg(code).arg(i, 4, 10, QLatin1Char('0')),
                     QStringLiteral("Function %1").arg(i)});
    // Resource IDs are at most ten characters wide: a three-letter code
    // shortens the function's name (PJCPERIODEN becomes PJCPERIODE).
    for (Resource& r : list)
        r.suffix.truncate(resourceIdWidth);
    return list;
}

struct Person {
    const char* id;
    const char* name;
};

// There are 24 entries, so with the default 25 users (ADMIN plus 24) every one of them is used and
// no generated user is needed.
const Person demoPeople[] = {
    {"MWILSON", "Margaret Wilson"}, {"TCLARK", "Thomas Clark"},    {"JSMITH", "John Smith"},
    {"APATEL", "Anita Patel"},      {"BNGUYEN", "Bao Nguyen"},     {"CROBERTS", "Carol Roberts"},
    {"DLEE", "David Lee"},          {"EGARCIA", "Elena Garcia"},   {"FMULLER", "Franz Muller"},
    {"GBROWN", "Grace Brown"},      {"HKIM", "Hyun Kim"},          {"IJONES", "Ian Jones"},
    {"JTAYLOR", "Julia Taylor"},    {"KOBRIEN", "Kevin O'Brien"},  {"LMARTIN", "Laura Martin"},
    {"MCHEN", "Ming Chen"},         {"NSINGH", "Nikhil Singh"},    {"OWHITE", "Olivia White"},
    {"PDUBOIS", "Pierre Dubois"},   {"QHARRIS", "Quinn Harris"},   {"RLOPEZ", "Rosa Lopez"},
    {"SWALKER", "Samuel Walker"},   {"TEMP01", "Temporary Staff"}, {"AUDITOR", "External Auditor"},
};

// Each generated user takes one first name and one last name, and each pick consumes a value from
// rng_, so the name draws shift every later random choice.
const char* firstNames[] = {"Alex",   "Brenda", "Carlos",  "Diana", "Ethan",  "Fatima", "George",
                            "Hannah", "Ivan",   "Jasmine", "Kenji", "Lucy",   "Marcus", "Nora",
                            "Omar",   "Paula",  "Raj",     "Sofia", "Victor", "Wendy"};
const char* lastNames[] = {"Anderson", "Baker",   "Campbell", "Dixon",   "Evans",
                           "Fischer",  "Gordon",  "Hughes",   "Ibrahim", "Jensen",
                           "Kowalski", "Lambert", "Moreau",   "Novak",   "Okafor",
                           "Price",    "Quinn",   "Rossi",    "Schmidt", "Turner"};

struct Group {
    const char* id;
    const char* role;
};
// There are eight kinds. With more than eight groups per application the kinds repeat with a
// number appended to the ID, as in the loop of build.
const Group groupKinds[] = {{"CLERK", "Clerks"},     {"SUPERVSR", "Supervisors"},
                            {"MANAGER", "Managers"}, {"INQUIRY", "Inquiry Only"},
                            {"POSTING", "Posting"},  {"REPORTS", "Reporting"},
                            {"SETUP", "Setup"},      {"AUDIT", "Auditors"}};

// Generator keeps a reference to Options, so it must not outlive them; main builds with a
// temporary Generator.
class Generator {
public:
    explicit Generator(const Options& o) : o_(o), rng_(o.seed) {}

    // uniform_int_distribution includes both ends, so {1, 2} yields 1 or 2. It requires min <=
    // max, which parseRange guarantees.
    int between(Range r) { return std::uniform_int_distribution<int>(r.min, r.max)(rng_); }
    template <typename T> void shuffle(T& list) { std::shuffle(list.begin(), list.end(), rng_); }

    // The tables are filled in this order: COMPANY, APPLICATIONS, AS0001 (groups), AS0022
    // (resources), AS0003 (users) and AS0002 (authorisations). The user phase needs groupsOf and
    // the application list built by the earlier phases.
    void build(CompanyDatabase& db) {
        QTextStream out(stdout);
        schema::insert(
            db, QStringLiteral("COMPANY"),
            {{QStringLiteral("DEMCO"), QStringLiteral("Maple Ridge Distributors Inc."),
              QStringLiteral("6.5A"), QStringLiteral("1"), QStringLiteral("2"),
              QStringLiteral("/opt/accpac/programs"), QStringLiteral("/srv/accpac/shared")}});

        // Applications.
        QList<App> apps;
        // Indexing applicationOrder() relies on main having capped o_.applications at its size.
        for (int i = 0; i < o_.applications; ++i)
            apps << applicationOrder()[i];
        QList<QStringList> rows;
        // Each application row starts with its 1-based position in the activation order, followed
        // by the code, the version, the code again and the selector.
        for (int i = 0; i < apps.size(); ++i)
            rows << QStringList{QString::number(i + 1), apps[i].code, apps[i].version, apps[i].code,
                                apps[i].selector};
        schema::insert(db, QStringLiteral("APPLICATIONS"), rows);

        // Security groups and their resources; the resource view.
        QList<QStringList> groupRows, resourceRows;
        // groupsOf is filled for every application here and read later when modules and
        // authorisations are chosen.
        QHash<QString, QStringList> groupsOf; // by application code
        // grantedRows holds indices into resourceRows of non-AS resources that some group grants;
        // these are the candidates for removal from the resource view.
        QList<int> grantedRows;               // resource rows some group grants
        // The counter runs across all applications and counts only resources that no group grants,
        // so the 1st, 4th, 7th and so on of them are kept.
        int catalogueIndex = 0;
        // The catalogue is made at least as long as the largest group can be, so that a group can
        // always draw its maximum. The floor of 1 covers a 0-0 range.
        const int widest = std::max(o_.resourcesPerGroup.max, 1);
        for (const App& app : apps) {
            const QList<Resource> catalogue = catalogueFor(app.code, widest);
            QSet<QString> used;
            // AS has three fixed groups: the first grants ASGROUPS, and the second grants only
            // ASUSERS and ASCOMPNY.
            if (app.code == QLatin1String("AS")) {
                addGroup(groupRows, app, QStringLiteral("SECADM"),
                         QStringLiteral("Security Administrators"),
                         {QStringLiteral("ASUSERS"), QStringLiteral("ASGROUPS"),
                          QStringLiteral("ASAUTH"), QStringLiteral("ASCOMPNY")});
                addGroup(groupRows, app, QStringLiteral("USERADM"),
                         QStringLiteral("User Administrators"),
                         {QStringLiteral("ASUSERS"), QStringLiteral("ASCOMPNY")});
                addGroup(groupRows, app, QStringLiteral("SYSSETUP"), QStringLiteral("System Setup"),
                         {QStringLiteral("ASCOMPNY"), QStringLiteral("ASCALNDR"),
                          QStringLiteral("ASCURNCY"), QStringLiteral("ASOPTFLD"),
                          QStringLiteral("ASSCHED"), QStringLiteral("ASREPORT"),
                          QStringLiteral("ASCUSTOM"), QStringLiteral("ASUICUST")});
                groupsOf[app.code] = {QStringLiteral("SECADM"), QStringLiteral("USERADM"),
                                      QStringLiteral("SYSSETUP")};
                // These 11 IDs are exactly the union of the three AS groups' grants, so they are
                // marked as used and always written to the resource view.
                for (const char* id :
                     {"ASUSERS", "ASGROUPS", "ASAUTH", "ASCOMPNY", "ASCALNDR", "ASCURNCY",
                      "ASOPTFLD", "ASSCHED", "ASREPORT", "ASCUSTOM", "ASUICUST"})
                    used.insert(QString::fromLatin1(id));
            } else {
                // At most 80 groups are made, eight kinds times ten rounds.
                const int groups = std::min<int>(o_.groupsPerApp, int(std::size(groupKinds)) * 10);
                for (int g = 0; g < groups; ++g) {
                    const Group& kind = groupKinds[g % std::size(groupKinds)];
                    QString id = QString::fromLatin1(kind.id);
                    // Later rounds shorten the kind's ID to six characters and append the round
                    // number. For g = 9, SUPERVSR becomes SUPERV2; for g = 16, CLERK becomes
                    // CLERK3.
                    if (g >= int(std::size(groupKinds)))
                        id = id.left(6) + QString::number(g / int(std::size(groupKinds)) + 1);
                    const QString desc =
                        QStringLiteral("%1 %2").arg(app.code, QString::fromLatin1(kind.role));
                    // Each group draws from its own shuffle of the whole catalogue, so one
                    // resource can be granted by several groups. n is also capped at the catalogue
                    // size.
                    QList<Resource> pick = catalogue;
                    shuffle(pick);
                    const int n = std::min<int>(between(o_.resourcesPerGroup), int(pick.size()));
                    QStringList ids;
                    for (int r = 0; r < n; ++r) {
                        ids << pick[r].suffix;
                        used.insert(pick[r].suffix);
                    }
                    addGroup(groupRows, app, id, desc, ids);
                    groupsOf[app.code] << id;
                }
            }
            // Granted resources are always written; ungranted ones only when the shared counter is
            // a multiple of 3.
            for (const Resource& r : catalogue) {
                if (used.contains(r.suffix)) {
                    // AS resources never enter grantedRows, so they are never removed. The index
                    // recorded is the size before the append, which is the position this row
                    // takes.
                    if (app.code != QLatin1String("AS"))
                        grantedRows << int(resourceRows.size());
                    resourceRows << QStringList{app.code, app.version, r.suffix, r.description};
                } else if (catalogueIndex++ % 3 == 0) { // some resources no group grants
                    resourceRows << QStringList{app.code, app.version, r.suffix, r.description};
                }
            }
        }
        // A few granted resources are missing from the resource view.
        shuffle(grantedRows);
        grantedRows =
            grantedRows.mid(0, std::min<int>(o_.missingResources, int(grantedRows.size())));
        // The indices are removed from highest to lowest so that each removal leaves the lower
        // indices still pointing at their rows. Removing 5 and then 2 works; removing 2 first
        // would shift the old row 6 into index 5.
        std::sort(grantedRows.begin(), grantedRows.end(), std::greater<int>());
        for (int row : grantedRows)
            resourceRows.removeAt(row);
        schema::insert(db, QStringLiteral("AS0001"), groupRows);
        schema::insert(db, QStringLiteral("AS0022"), resourceRows);

        // Users and their authorisations.
        QList<QStringList> users, auths;
        // ADMIN is always the first user row and is not counted among the generated users.
        users << QStringList{QStringLiteral("ADMIN"), QStringLiteral("System Administrator"),
                             hashPassword(QStringLiteral("ADMIN"))};
        // Only applications with at least one group can appear in a user's authorisations.
        QStringList modules; // the applications users work in (selector "00", not AS)
        for (const App& app : apps) {
            if (app.selector == QLatin1String("00") && app.code != QLatin1String("AS") &&
                !groupsOf.value(app.code).isEmpty())
                modules << app.code;
        }
        // The loop runs users - 1 times because ADMIN is included in the count, so --users 1
        // yields ADMIN alone.
        for (int u = 0; u < o_.users - 1; ++u) {
            QString id, name, hash;
            // Demo IDs are used only while demo is set; every other user gets USER plus u + 1
            // padded to four digits, for example USER0007 for u = 6.
            if (o_.demo && u < int(std::size(demoPeople))) {
                id = QString::fromLatin1(demoPeople[u].id);
                name = QString::fromUtf8(demoPeople[u].name);
            } else {
                id = QStringLiteral("USER%1").arg(u + 1, 4, 10, QLatin1Char('0'));
                name = QStringLiteral("%1 %2").arg(
                    QString::fromLatin1(firstNames[rng_() % std::size(firstNames)]),
                    QString::fromLatin1(lastNames[rng_() % std::size(lastNames)]));
            }
            // Only these two demo users get a password hash, made from their own ID; every other
            // user row is stored with an empty hash.
            if (o_.demo && (id == QLatin1String("MWILSON") || id == QLatin1String("TCLARK")))
                hash = hashPassword(id);
            users << QStringList{id, name, hash};
            // The demonstration company's AS authorisations.
            if (o_.demo && id == QLatin1String("MWILSON"))
                auths << QStringList{id, QStringLiteral("AS"), QStringLiteral("SECADM")};
            if (o_.demo && id == QLatin1String("TCLARK"))
                auths << QStringList{id, QStringLiteral("AS"), QStringLiteral("USERADM")};
            // Some users have no access at all.
            if (o_.demo && (id == QLatin1String("TEMP01") || id == QLatin1String("AUDITOR")))
                continue;
            // The shuffle and cut pick distinct modules at random. Sorting them afterwards writes
            // each user's authorisations in code order.
            QStringList mine = modules;
            shuffle(mine);
            const int napps = std::min<int>(between(o_.appsPerUser), int(mine.size()));
            mine = mine.mid(0, napps);
            std::sort(mine.begin(), mine.end());
            for (const QString& code : mine) {
                QStringList groups = groupsOf.value(code);
                shuffle(groups);
                // Shuffling the group IDs and taking the first n gives distinct groups, never more
                // than the module has.
                const int n = std::min<int>(between(o_.authsPerUser), int(groups.size()));
                for (int g = 0; g < n; ++g)
                    auths << QStringList{id, code, groups[g]};
            }
        }
        // Two fixed authorisations make the demonstration company break rules
        // EXAMPLE-01 and EXAMPLE-02 of data/sod-rules-example.csv.
        for (const QStringList& fixed :
             {QStringList{QStringLiteral("MWILSON"), QStringLiteral("GL"),
                          QStringLiteral("SUPERVSR")},
              QStringList{QStringLiteral("TCLARK"), QStringLiteral("AS"),
                          QStringLiteral("SYSSETUP")}})
            if (o_.demo && !auths.contains(fixed))
                auths << fixed;
        // Users are inserted only after all their authorisations have been collected, and the
        // fixed demo authorisations are added only when they are not already present.
        schema::insert(db, QStringLiteral("AS0003"), users);
        schema::insert(db, QStringLiteral("AS0002"), auths);
        // The group figure counts header rows plus resource rows, not groups. The resource figure
        // is the count after removals.
        out << "Created company DEMCO in " << db.address().display() << ": " << users.size()
            << " users, " << apps.size() << " applications, " << groupRows.size()
            << " security-group records, " << resourceRows.size() << " resources, " << auths.size()
            << " authorisations." << Qt::endl;
    }

private:
    // Each group becomes one header row, with an empty resource ID and the description, followed
    // by one row per resource with an empty description.
    static void addGroup(QList<QStringList>& rows, const App& app, const QString& id,
                         const QString& desc, const QStringList& resources) {
        rows << QStringList{app.code, app.version, id, QString(), desc};
        for (const QString& r : resources)
            rows << QStringList{app.code, app.version, id, r, QString()};
    }

    const Options& o_;
    std::mt19937 rng_;
};

// A bare "N" sets min and max to N, and "A-B" sets both bounds. Extra dashes, a non-number, a
// negative start (which splits into an empty first part) or max below min return false. For
// example "20-40" gives {20, 40}, "5" gives {5, 5}, and "40-20" fails.
bool parseRange(const QString& text, Range& range) {
    const QStringList parts = text.split(QLatin1Char('-'));
    bool ok1 = false, ok2 = true;
    range.min = parts.value(0).toInt(&ok1);
    range.max = parts.size() > 1 ? parts[1].toInt(&ok2) : range.min;
    return parts.size() <= 2 && ok1 && ok2 && range.min >= 0 && range.max >= range.min;
}

// This prints the message to stderr with the program prefix and returns the exit status main
// passes on: 1 by default, 2 for argument errors.
int fail(const QString& message, int code = 1) {
    QTextStream(stderr) << "accpac-demo: " << message << Qt::endl;
    return code;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("accpac-demo"));
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Creates a company database (SQLite file or postgresql:// URL). Without "
                       "options: the demonstration company DEMCO, where ADMIN's password is "
                       "\"ADMIN\", MWILSON (both security rights) and TCLARK (no ASGROUPS) have "
                       "their user ID as password, and the other users none."));
    command_help::addOptions(p);
    p.addPositionalArgument(QStringLiteral("DATABASE"), QStringLiteral("SQLite path or URL"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace an existing company database."));
    const QCommandLineOption users(QStringLiteral("users"), QStringLiteral("Number of users."),
                                   QStringLiteral("n"));
    const QCommandLineOption apps(
        QStringLiteral("applications"),
        QStringLiteral("Number of active applications (1 to %1).").arg(applicationOrder().size()),
        QStringLiteral("n"));
    const QCommandLineOption groups(QStringLiteral("groups-per-app"),
                                    QStringLiteral("Security groups per application."),
                                    QStringLiteral("n"));
    const QCommandLineOption resources(QStringLiteral("resources-per-group"),
                                       QStringLiteral("Resources per group, MIN-MAX."),
                                       QStringLiteral("range"));
    const QCommandLineOption auths(QStringLiteral("auths-per-user"),
                                   QStringLiteral("Groups per user and application, N or MIN-MAX."),
                                   QStringLiteral("range"));
    const QCommandLineOption appsPerUser(QStringLiteral("apps-per-user"),
                                         QStringLiteral("Applications per user, N or MIN-MAX."),
                                         QStringLiteral("range"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Random seed."),
                                  QStringLiteral("n"));
    p.addOptions({force, users, apps, groups, resources, auths, appsPerUser, seed});
    // parse is used rather than process, so a bad option goes through fail and exits with status 2
    // instead of process's own handling.
    if (!p.parse(QCoreApplication::arguments()))
        return fail(p.errorText() + QStringLiteral(" (see --help)"), 2);
    // When command_help::answer returns true, the program exits 0 without creating anything.
    if (command_help::answer(p, QCoreApplication::applicationName(),
                             {{QStringLiteral("Exit status"),
                               {{QStringLiteral("0"), QStringLiteral("The company was made.")},
                                {QStringLiteral("1"), QStringLiteral("It could not be made.")},
                                {QStringLiteral("2"), QStringLiteral("A wrong argument.")}}}}))
        return 0;
    if (p.positionalArguments().size() != 1)
        return fail(QStringLiteral("give one DATABASE (see --help)"), 2);

    Options o;
    o.database = p.positionalArguments().first();
    o.force = p.isSet(force);
    bool ok = true;
    // A set option turns demo off even when its value is rejected; in that case ok fails and main
    // exits before building. Values below min are rejected.
    auto number = [&](const QCommandLineOption& opt, int& target, int min) {
        if (!p.isSet(opt))
            return;
        bool good = false;
        const int v = p.value(opt).toInt(&good);
        if (!good || v < min)
            ok = false;
        else
            target = v;
        o.demo = false;
    };
    auto range = [&](const QCommandLineOption& opt, Range& target) {
        if (!p.isSet(opt))
            return;
        if (!parseRange(p.value(opt), target))
            ok = false;
        o.demo = false;
    };
    number(users, o.users, 1);
    number(apps, o.applications, 1);
    number(groups, o.groupsPerApp, 1);
    range(resources, o.resourcesPerGroup);
    range(auths, o.authsPerUser);
    range(appsPerUser, o.appsPerUser);
    // The seed does not clear demo, so --seed alone keeps the demonstration users but changes
    // every random draw.
    if (p.isSet(seed)) {
        bool good = false;
        o.seed = p.value(seed).toUInt(&good);
        ok = ok && good;
    }
    if (!ok)
        return fail(QStringLiteral("a numeric option has a bad value (see --help)"), 2);
    // Every application a company can have is one modules.dat names, so that
    // the program can read every company made here.
    if (o.applications > int(applicationOrder().size()))
        return fail(QStringLiteral("--applications goes up to %1, the applications the program's "
                                   "modules.dat names")
                        .arg(applicationOrder().size()),
                    2);
    // Generated IDs are numbered by u + 1, so the highest is USER followed by users - 1. This cap
    // keeps that ID within ten characters.
    if (o.users > maxUsers)
        return fail(QStringLiteral("--users goes up to %1, so that user IDs stay within %2 "
                                   "characters")
                        .arg(maxUsers)
                        .arg(userIdWidth),
                    2);

    QElapsedTimer timer;
    timer.start();
    // created is set only for a SQLite path, so a failure removes only a file this run may have
    // made.
    QString created; // a SQLite file to remove again when creation fails
    try {
        const DatabaseAddress address = DatabaseAddress::parse(o.database);
        // An existing SQLite file is refused unless --force is given, and then it is deleted
        // before the database is opened.
        if (!address.isPostgres() && QFileInfo::exists(address.path)) {
            if (!o.force)
                return fail(
                    QStringLiteral("%1 exists; use --force to replace it").arg(address.path));
            if (!QFile::remove(address.path))
                return fail(QStringLiteral("cannot remove %1").arg(address.path));
        }
        if (!address.isPostgres())
            created = address.path;
        auto db = CompanyDatabase::open(o.database, CompanyDatabase::Mode::Create);
        // On PostgreSQL, a successful COUNT on COMPANY is taken to mean a company already exists.
        // A failed query means there is none to replace.
        if (address.isPostgres()) {
            QSqlQuery probe(db->database());
            const bool exists = probe.exec(QStringLiteral("SELECT COUNT(*) FROM COMPANY"));
            probe.finish();
            if (exists && !o.force)
                return fail(QStringLiteral("%1 already holds a company; use --force to replace it")
                                .arg(address.display()));
            if (exists)
                schema::drop(*db);
        }
        // The schema is created before build fills it; build inserts into tables that create is
        // expected to have made.
        schema::create(*db);
        Generator(o).build(*db);
    } catch (const RunError& e) {
        // A partly written SQLite file is deleted so that a failed run leaves no half-built
        // company behind.
        if (!created.isEmpty())
            QFile::remove(created);
        return fail(e.description());
    }
    // The time printed covers opening, schema creation and generation, measured from just before
    // the try block.
    QTextStream(stdout) << "Done in " << timer.elapsed() << " ms." << Qt::endl;
    return 0;
}
