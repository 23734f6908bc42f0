/*
 * Runs the main window's history commands against the security table and against a history store
 * opened at its default address for each command. Each command is a Traced procedure whose work
 * runs in proc.step calls; where a step reports failure the command returns nullopt, false or an
 * empty list instead of a result. Keep and compare turn the security table into a matrix with
 * history::fromTable, then store it or set it against a stored one. Checking duties reads a rules
 * file against the rights from CatalogueRights, then checks the table's matrix against those
 * rules.
 */
#include "history/window_commands.h"

#include "history/compare.h"
#include "history/sod_rules.h"
#include "platform/dialogs.h"
#include "platform/local_time.h"
#include "platform/machine.h"
#include "platform/program_folders.h"
#include "security/accpac_connection.h"
#include "security/security_tables.h"
#include "settings/settings_keys.h"
#include "spine/traced.h"

namespace modHistory {

namespace {

// The settings module's file when it names one, otherwise the program folder's default.
QString settingsPath() {
    const QString file = settings::settingsFile();
    return file.isEmpty() ? program_folders::settingsFile() : file;
}

// Each value of field, whatever filter the retrieval left on table.
QStringList allValues(MemoryTable& table, const QString& field, const QString& second = {}) {
    QStringList values;
    if (!table.isOpen())
        return values;
    // The filter is set aside so every row is read, then put back so the window's view stays as it
    // was; a closed table or a missing field gives an empty list. With second given, a row with
    // AppID GL and ResourceID GLPOST yields GL:GLPOST.
    const QString filter = table.filter();
    table.setFilter(QString());
    const int a = table.fieldIndex(field);
    const int b = second.isEmpty() ? -1 : table.fieldIndex(second);
    for (int row = 0; a >= 0 && row < table.rowCount(); ++row)
        values << (b < 0 ? table.valueAt(row, a).toString()
                         : table.valueAt(row, a).toString() + QLatin1Char(':') +
                               table.valueAt(row, b).toString());
    table.setFilter(filter);
    return values;
}

} // namespace

// Fills only the company, taker and selection fields, from the signed-on connection's session; the
// other fields keep their defaults.
history::SnapshotInfo SessionSnapshotInfo(const QString& fromUser, const QString& toUser,
                                          const QString& module) {
    const accpac::Session& session = modACCPAC::connection().session;
    history::SnapshotInfo info;
    info.companyId = session.companyId();
    info.companyName = session.companyName();
    info.companyDatabase = modACCPAC::companyDatabaseIdentity();
    info.takenBy = session.userId();
    info.fromUser = fromUser;
    info.toUser = toUser;
    info.module = module;
    return info;
}

std::optional<history::SnapshotInfo> KeepSnapshot(const modExport::Selection& selection,
                                                  const history::Progress& progress) {
    Traced proc("modHistory.KeepSnapshot");
    history::MatrixRows matrix;
    // The matrix is built before the store is opened, so a failure here writes nothing.
    if (!proc.step([&] { matrix = history::fromTable(modADO::securityTable()); }))
        return std::nullopt;
    history::SnapshotInfo info =
        SessionSnapshotInfo(selection.fromUser, selection.toUser, selection.moduleText);
    bool kept = false;
    proc.step([&] {
        history::HistoryStore store(history::HistoryStore::defaultAddress());
        store.keep(info, matrix, progress);
        // Set last, so a keep that fails leaves it false and the command returns nullopt.
        kept = true;
    });
    return kept ? std::optional(info) : std::nullopt;
}

QList<history::SnapshotInfo> ListSnapshots() {
    Traced proc("modHistory.ListSnapshots");
    QList<history::SnapshotInfo> all;
    // A failing step leaves the list empty.
    proc.step([&] { all = history::HistoryStore(history::HistoryStore::defaultAddress()).list(); });
    return all;
}

bool ForgetSnapshot(const history::SnapshotInfo& snapshot) {
    Traced proc("modHistory.ForgetSnapshot");
    // The question defaults to No, and any answer but Yes returns before the store is opened. %2
    // and %3 are filled together with the company and the time shown with its zone; %L4 groups the
    // row count by locale, as in 12,345.
    const int answer = platform::dialogs().ask(
        {QStringLiteral("Warning"),
         QStringLiteral("Forget snapshot %1 of %2, taken %3 (%L4 rows)?\n\nIt cannot be "
                        "brought back.")
             .arg(snapshot.id)
             .arg(snapshot.companyId, platform::shownWithZone(snapshot.takenAt))
             .arg(snapshot.rowCount),
         platform::Icon::Warning, platform::Buttons::YesNo, platform::No});
    if (answer != platform::Yes)
        return false;
    bool forgotten = false;
    proc.step([&] {
        // The store records the machine's user and host names with the removal, and its answer is
        // the result.
        forgotten =
            history::HistoryStore(history::HistoryStore::defaultAddress())
                .forget(snapshot.id, platform::machine::userName(), platform::machine::hostName());
    });
    return forgotten;
}

std::optional<ComparisonOutcome> CompareWithSnapshot(qint64 snapshotId, MemoryTable& result,
                                                     const history::Progress& progress) {
    Traced proc("modHistory.CompareWithSnapshot");
    history::Snapshot snapshot;
    history::MatrixRows live;
    proc.step([&] {
        history::HistoryStore store(history::HistoryStore::defaultAddress());
        snapshot = store.read(snapshotId, progress);
    });
    if (!proc.step([&] { live = history::fromTable(modADO::securityTable()); }))
        return std::nullopt;
    ComparisonOutcome outcome;
    outcome.snapshot = snapshot.info;
    // The counts are copied only when the comparison step succeeds; otherwise the command returns
    // nullopt.
    if (!proc.step([&] {
            const history::Comparison comparison = history::compareMatrices(snapshot.matrix, live);
            history::fillComparisonTable(comparison, result);
            outcome.added = comparison.added;
            outcome.removed = comparison.removed;
        }))
        return std::nullopt;
    return outcome;
}

// Applications come from the module catalogue's AppID. Resources are AppID:ID texts from both the
// resource catalogue and the security table, merged into a set so a pair found in both appears
// once.
history::CompanyRights CatalogueRights() {
    history::CompanyRights rights;
    rights.applications = allValues(modADO::moduleTable(), QStringLiteral("AppID"));
    // A right some user holds is the company's too, whatever its catalogue
    // entry says (the catalogue keeps only 10 characters of an ID).
    const QStringList resources =
        allValues(modADO::resourceTable(), QStringLiteral("AppID"), QStringLiteral("ResourceID")) +
        allValues(modADO::securityTable(), QStringLiteral("AppID"), QStringLiteral("ResID"));
    rights.resources = QSet<QString>(resources.begin(), resources.end());
    return rights;
}

history::CompanyRights CatalogueRights(const history::MatrixRows& matrix) {
    history::CompanyRights rights;
    rights.applications = allValues(modADO::moduleTable(), QStringLiteral("AppID"));
    const QStringList resources =
        allValues(modADO::resourceTable(), QStringLiteral("AppID"), QStringLiteral("ResourceID"));
    rights.resources = QSet<QString>(resources.begin(), resources.end());
    // Each pair of texts once: the rows repeat them many times over.
    QSet<quint64> pairs;
    for (const history::Row& row : matrix.rows())
        pairs.insert(quint64(row[history::AppID]) << 32 | row[history::ResID]);
    for (const quint64 pair : pairs)
        rights.resources.insert(matrix.text(quint32(pair >> 32)) + QLatin1Char(':') +
                                matrix.text(quint32(pair)));
    return rights;
}

QString SodRulesSetting() {
    return settings::readFilePath(settings::key::SodRules, settingsPath());
}

std::optional<DutiesOutcome> CheckDuties(const QString& rulesFile, MemoryTable& result) {
    Traced proc("modHistory.CheckDuties");
    DutiesOutcome outcome;
    outcome.rulesFile = rulesFile;
    // Count the malformed rules the user skips: each is one question answered Ignore.
    class Counting final : public platform::Dialogs {
    public:
        explicit Counting(platform::Dialogs& inner) : inner_(inner) {}
        // Passes each question on and counts one when it offers Abort/Retry/Ignore and gets
        // Ignore; other questions and the file and open calls pass through unchanged.
        int ask(const platform::Message& message) override {
            const int answer = inner_.ask(message);
            skipped += message.buttons == platform::Buttons::AbortRetryIgnore &&
                       answer == platform::Ignore;
            return answer;
        }
        QString saveFileName(const platform::SaveFileRequest& r) override {
            return inner_.saveFileName(r);
        }
        QString openFileName(const platform::OpenFileRequest& r) override {
            return inner_.openFileName(r);
        }
        bool open(const QUrl& target) override { return inner_.open(target); }
        int skipped = 0;

    private:
        platform::Dialogs& inner_;
    } counting(platform::dialogs());
    std::optional<history::SodRules> rules;
    {
        // Counting answers questions only inside this block; the guard restores the previous
        // dialogs when the block ends, so questions from the duty check itself are not counted.
        platform::DialogsGuard guard(&counting);
        // Rule texts are checked against the security-table form of CatalogueRights.
        rules = history::ReadSodRules(rulesFile, CatalogueRights());
    }
    if (!rules)
        return std::nullopt;
    outcome.rules = int(rules->rules.size());
    outcome.skipped = counting.skipped;
    outcome.warnings = rules->warnings;
    if (!proc.step([&] {
            history::checkDuties(rules->rules, history::fromTable(modADO::securityTable()), result);
            // The conflicts counted are the rows the check left in result.
            outcome.conflicts = result.rowCount();
        }))
        return std::nullopt;
    return outcome;
}

} // namespace modHistory
