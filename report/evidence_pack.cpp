/*
 * Runs the evidence commands of the command line: writing a signed evidence pack, verifying one,
 * and trusting another person's public key. To write a pack, EvidenceWriter reads the matrix from
 * the live company once, feeding both the security table and the rows used for the duty check and
 * the comparison with the latest matching snapshot, writes each output through add into a
 * PackFolder, then hashes every listed file into a JSON manifest signed with the local signing
 * key. The folder is published only after the manifest, signature and public key are written.
 * runEvidenceCommands picks at most one command and returns -1 when none is asked for.
 */
#include "evidence_pack.h"

#include "export/security_export.h"
#include "file_lock.h"
#include "history/compare.h"
#include "history/history_reports.h"
#include "history/report_sheet.h"
#include "history/window_commands.h"
#include "history_access.h"
#include "live_company.h"
#include "live_matrix.h"
#include "pack_check.h"
#include "pack_folder.h"
#include "plain_file.h"
#include "platform/local_time.h"
#include "platform/machine.h"
#include "platform/program_folders.h"
#include "platform/program_info.h"
#include "platform/regular_file.h"
#include "platform/run_error.h"
#include "platform/sha256.h"
#include "security/accpac_connection.h"
#include "security/matrix_csv.h"
#include "security/matrix_sink.h"
#include "security/security_tables.h"
#include "signing_key.h"
#include "trusted_keys.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace report {

namespace {

// The SHA-256 of a file in hex, read in pieces.
QString fileSha256(const QString& path) {
    // An open failure reports errno; a read failure during hashing reports EIO, since the hash
    // call gives only a boolean.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raiseFileError(errno, path);
    platform::Sha256 hash;
    if (!hash.addData(file))
        raiseFileError(EIO, path);
    return hash.hexResult();
}

void writeSmallFile(const QString& path, const QByteArray& content) {
    // NewOnly makes the write fail when the file already exists instead of replacing it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(content) < 0 ||
        !file.flush())
        raiseFileError(errno, path);
}

// Writes one evidence pack. run is the only entry: it makes folder_ before any add, and the listed
// files, counts and facts that the parts gather are read only once all parts are written.
class EvidenceWriter {
public:
    EvidenceWriter(const QCommandLineParser& parser, ConsoleDialogs& dialogs)
        : p_(parser), dialogs_(dialogs) {}

    int run();

private:
    // Read the option of that name from the parsed command line.
    QString value(const char* name) const { return p_.value(QString::fromLatin1(name)); }
    bool isSet(const char* name) const { return p_.isSet(QString::fromLatin1(name)); }

    // Writes one file of the pack with write, and lists it.
    void add(const QString& name, const std::function<void(const QString& path)>& write);
    void writeDuties(const history::MatrixRows& rows, const history::MatrixSource& source);
    void writeChanges(const history::MatrixRows& rows, const history::MatrixSource& source);

    // Held by reference: the parser must outlive the writer.
    const QCommandLineParser& p_;
    ConsoleDialogs& dialogs_;
    std::unique_ptr<PackFolder> folder_;
    // Names of the written files in the order written; each becomes an entry of the manifest with
    // its size and SHA-256.
    QStringList files_;
    // Row counts, stored under "rows" in the manifest.
    QJsonObject counts_;
    // Extra manifest fields ("dutyRules", "changesSince"), inserted at its top level; an equal key
    // would replace a fixed field.
    QJsonObject facts_;
};

void EvidenceWriter::add(const QString& name,
                         const std::function<void(const QString& path)>& write) {
    try {
        // A RunError from write becomes a failure that names the file being written.
        write(folder_->file(name));
    } catch (const RunError& error) {
        fail(QStringLiteral("%1 was not written: %2; no pack was made")
                 .arg(name, error.description()));
    }
    files_ << name;
}

void EvidenceWriter::writeDuties(const history::MatrixRows& rows,
                                 const history::MatrixSource& source) {
    // --sod comes first, then the history setting; with neither, the pack holds no duty files and
    // records "none named".
    QString rulesFile = value("sod");
    if (rulesFile.isEmpty())
        rulesFile = settingOrFail([] { return modHistory::SodRulesSetting(); });
    if (rulesFile.isEmpty()) {
        facts_[QStringLiteral("dutyRules")] = QStringLiteral("none named");
        return;
    }
    const history::SodRules rules =
        readRulesOrFail(rulesFile, modHistory::CatalogueRights(rows), dialogs_);
    MemoryTable conflicts;
    history::checkDuties(rules.rules, rows, conflicts);
    // The copy keeps the rules file's suffix: rules.csv becomes duty-rules.csv. QFile::copy does
    // not overwrite, so the copy fails if that name already exists.
    add(QStringLiteral("duty-rules") + QStringLiteral(".") + QFileInfo(rulesFile).suffix(),
        [&](const QString& path) {
            if (!QFile::copy(rulesFile, path))
                raiseFileError(errno, rulesFile);
        });
    add(QStringLiteral("duty-conflicts.csv"),
        [&](const QString& path) { security::saveCsv(conflicts, path); });
    // The CSV is always written; the workbook only while the conflicts fit a report sheet.
    if (conflicts.rowCount() <= history::reportSheetRowLimit())
        add(QStringLiteral("duty-conflicts.xlsx"), [&](const QString& path) {
            history::writeDutiesWorkbook(path, conflicts, source, int(rules.rules.size()), false);
        });
    facts_[QStringLiteral("dutyRules")] = QFileInfo(rulesFile).absoluteFilePath();
    counts_[QStringLiteral("dutyConflicts")] = conflicts.rowCount();
}

void EvidenceWriter::writeChanges(const history::MatrixRows& rows,
                                  const history::MatrixSource& source) {
    // The history store named by --history; it may not exist, in which case no comparison is made.
    HistoryAccess access(value("history"));
    // Only a snapshot of the same database and selection tells what changed:
    // another range of users, module or database would show rows as added or
    // removed that never were.
    history::SnapshotInfo selection;
    selection.companyId = source.companyId;
    selection.companyDatabase = modACCPAC::companyDatabaseIdentity();
    selection.fromUser = source.fromUser;
    selection.toUser = source.toUser;
    selection.module = source.module;
    // The latest snapshot with the same company, database, user range and module, looked up as of
    // today.
    const std::optional<history::SnapshotInfo> latest =
        access.exists() ? access.store().latestOfSelection(selection, QDate::currentDate())
                        : std::nullopt;
    // Without such a snapshot the pack records why, prints the same note, and adds no changes
    // files or added/removed counts.
    if (!latest) {
        const QString none = QStringLiteral("no snapshot of the same company database, users and "
                                            "module");
        facts_[QStringLiteral("changesSince")] = none;
        print(QStringLiteral("The pack lists no changes: there is %1 in %2\n")
                  .arg(none, access.display()),
              QStringLiteral("this note"));
        return;
    }
    const history::Snapshot snapshot = access.store().read(latest->id);
    // The snapshot is the older side and the rows just read the newer one.
    const history::Comparison comparison = history::compareMatrices(snapshot.matrix, rows);
    MemoryTable table;
    history::fillComparisonTable(comparison, table);
    // Describes the snapshot for the workbook's older side, labelled "snapshot <id>".
    const history::MatrixSource older{QStringLiteral("snapshot %1").arg(latest->id),
                                      latest->takenAt,
                                      latest->companyId,
                                      latest->companyName,
                                      latest->fromUser,
                                      latest->toUser,
                                      latest->module};
    add(QStringLiteral("changes.csv"),
        [&](const QString& path) { security::saveCsv(table, path); });
    if (table.rowCount() <= history::reportSheetRowLimit())
        add(QStringLiteral("changes.xlsx"), [&](const QString& path) {
            history::writeComparisonWorkbook(path, table, older, source, false);
        });
    // Records which snapshot was compared, with its rows' hash and selection, so a reader can find
    // the same snapshot again.
    facts_[QStringLiteral("changesSince")] =
        QJsonObject{{QStringLiteral("snapshot"), latest->id},
                    {QStringLiteral("takenAt"), platform::isoWithZone(latest->takenAt)},
                    {QStringLiteral("rowsSha256"), latest->rowsSha256},
                    {QStringLiteral("database"), latest->companyDatabase},
                    {QStringLiteral("fromUser"), latest->fromUser},
                    {QStringLiteral("toUser"), latest->toUser},
                    {QStringLiteral("module"), latest->module},
                    {QStringLiteral("history"), access.display()}};
    counts_[QStringLiteral("rowsAdded")] = qint64(comparison.added);
    counts_[QStringLiteral("rowsRemoved")] = qint64(comparison.removed);
}

int EvidenceWriter::run() {
    // These options write other outputs; they are rejected rather than ignored.
    for (const char* other : {"csv", "xlsx", "snapshot", "snapshots", "forget", "compare"})
        if (isSet(other))
            fail(QStringLiteral("--evidence writes its own files: leave out --%1")
                     .arg(QString::fromLatin1(other)),
                 WrongArgument);
    folder_ = std::make_unique<PackFolder>(value("evidence"));
    // The key is made or read before the long work, so that a key that
    // cannot be used fails first.
    const SigningKey key = SigningKey::loadOrCreate(program_folders::current().settings);
    const QDateTime started = QDateTime::currentDateTime();

    // One consistent read covers the whole matrix; endRead comes once the matrix files are
    // written.
    LiveCompany company(dialogs_, value("from"), value("to"), value("module"),
                        LiveCompany::Read::OneConsistentRead);
    history::MatrixRows rows;
    {
        // The tee feeds each row to both sinks, so the security table and the rows come from the
        // same read; the block ends the sinks before the table is used.
        history::MatrixRowsSink rowsSink(rows);
        security::TableSink table(modADO::securityTable());
        security::TeeSink both(table, rowsSink);
        company.fill(both);
    }
    const MemoryTable& matrix = modADO::securityTable();
    const history::MatrixSource source = sourceOf(company);
    add(QStringLiteral("matrix.csv"),
        [&](const QString& path) { security::saveCsv(matrix, path); });
    // Past the worksheet limit the matrix is kept as CSV only, and the note goes to the error
    // stream.
    if (matrix.rowCount() <= workbookRowLimit()) {
        add(QStringLiteral("matrix.xlsx"), [&](const QString& path) {
            modExport::WriteOptions options;
            // The options take a non-const table pointer; the workbook writer is given the matrix
            // only to read.
            options.table = const_cast<MemoryTable*>(&matrix);
            options.maxDetailRows = workbookRowLimit();
            modExport::WriteWorkbook(
                path, {source.companyName, source.fromUser, source.toUser, source.module}, options);
        });
    } else {
        errorStream() << "quorvane-report: the matrix has " << matrix.rowCount()
                      << " rows, more than a worksheet holds: the pack has it as CSV only"
                      << Qt::endl;
    }
    counts_[QStringLiteral("matrixRows")] = matrix.rowCount();
    company.endRead();
    // Duties and changes both work from the rows of the same read as the matrix files.
    writeDuties(rows, source);
    writeChanges(rows, source);

    QJsonArray files;
    // Sizes and hashes are read back from disk after every file is written, so they describe the
    // files as they stand.
    for (const QString& name : files_) {
        const QString path = folder_->file(name);
        files.append(QJsonObject{{QStringLiteral("name"), name},
                                 {QStringLiteral("size"), QFileInfo(path).size()},
                                 {QStringLiteral("sha256"), fileSha256(path)}});
    }
    // The selection, company and database identity are repeated here so a verifier can tell what
    // the pack covers.
    QJsonObject manifest{
        {QStringLiteral("format"), packFormat()},
        {QStringLiteral("program"), QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(),
                                                                program_info::fullVersion())},
        {QStringLiteral("company"),
         QJsonObject{{QStringLiteral("id"), source.companyId},
                     {QStringLiteral("name"), source.companyName},
                     {QStringLiteral("database"), modACCPAC::companyDatabaseIdentity()}}},
        {QStringLiteral("selection"), QJsonObject{{QStringLiteral("fromUser"), source.fromUser},
                                                  {QStringLiteral("toUser"), source.toUser},
                                                  {QStringLiteral("module"), source.module}}},
        {QStringLiteral("signedOnUser"), modACCPAC::connection().session.userId()},
        {QStringLiteral("machine"), platform::machine::hostName()},
        {QStringLiteral("systemUser"), platform::machine::userName()},
        {QStringLiteral("started"), platform::isoWithZone(started)},
        {QStringLiteral("finished"), platform::isoWithZone(QDateTime::currentDateTime())},
        {QStringLiteral("rows"), counts_},
        {QStringLiteral("files"), files},
    };
    for (auto it = facts_.constBegin(); it != facts_.constEnd(); ++it)
        manifest.insert(it.key(), it.value());
    // These exact bytes are both written and signed, so any change to the manifest file breaks the
    // signature.
    const QByteArray manifestBytes = QJsonDocument(manifest).toJson(QJsonDocument::Indented);
    try {
        writeSmallFile(folder_->file(manifestFileName()), manifestBytes);
        // The signature and public key are written as hex text ending in a newline.
        writeSmallFile(folder_->file(signatureFileName()), key.sign(manifestBytes).toHex() + '\n');
        writeSmallFile(folder_->file(packKeyFileName()), key.publicKey().toHex() + '\n');
    } catch (const RunError& error) {
        fail(QStringLiteral("the manifest was not written: %1; no pack was made")
                 .arg(error.description()));
    }
    // Publishing comes last, after every file and the signed manifest are written.
    folder_->publish();
    // The count is of the listed files only; the manifest, signature and key files are not among
    // them.
    summarise(QStringLiteral("Wrote the evidence pack %1: %2 files and a manifest signed with "
                             "key %3")
                  .arg(folder_->target())
                  .arg(files_.size())
                  .arg(keyFingerprint(key.publicKey())),
              false);
    return Done;
}

// A public key given on the command line: its hex, or a file holding it
// (the .pub file). Anything else, an empty value included, is a wrong
// argument: an empty key must never turn the check off.
QByteArray keyArgument(const QCommandLineParser& parser, const QString& option) {
    // An empty value is refused first, then exact hex of publicKeyBytes() bytes is tried, and only
    // then a file of at most 4 KiB whose contents must be that same hex.
    const QString given = parser.value(option);
    const QString needs = QStringLiteral("--%1 needs a public key: its %2 hexadecimal digits, or "
                                         "the %3 file holding them")
                              .arg(option)
                              .arg(2 * publicKeyBytes())
                              .arg(publicKeyFileName());
    if (given.isEmpty())
        fail(needs, WrongArgument);
    if (std::optional<QByteArray> key = exactHex(given.toLatin1(), publicKeyBytes()))
        return *key;
    QByteArray text;
    try {
        text = platform::files::readRegularFile(given, 4 * platform::files::KiB,
                                                QStringLiteral("key file"));
    } catch (const RunError& error) {
        fail(QStringLiteral("%1 (%2)").arg(needs, error.description()), WrongArgument);
    }
    std::optional<QByteArray> key = exactHex(text, publicKeyBytes());
    if (!key)
        fail(QStringLiteral("%1: %2 does not hold one").arg(needs, given), WrongArgument);
    return *key;
}

// A path as a shell reads it back.
QString shellWord(const QString& path) {
    // A path made only of these characters is returned as is; otherwise it is wrapped in single
    // quotes with each quote written as '\'', so a b's becomes 'a b'\''s'.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:@%+=,-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Who the user knows to have signed with key: "your own key", a trusted
// key's name, or nothing when the key is neither.
std::optional<QString> knownSigner(const QByteArray& key) {
    // Your own key is checked before the trusted keys, so it wins if it is also listed as trusted.
    const QString settings = program_folders::current().settings;
    if (const std::optional<SigningKey> own = SigningKey::load(settings);
        own && own->publicKey() == key)
        return QStringLiteral("your own key");
    if (const std::optional<QString> name = TrustedKeys::read(settings).nameOf(key))
        return QStringLiteral("%1's key").arg(terminalSafe(*name));
    return std::nullopt;
}

int verify(const QCommandLineParser& parser) {
    const QString folder = parser.value(QStringLiteral("verify"));
    // Only a plain folder is checked; a link gets its own message asking for the folder itself.
    if (!isPlainFolder(folder))
        fail(QFileInfo(folder).isSymLink()
                 ? QStringLiteral("%1 is a link: give the pack's folder itself").arg(folder)
                 : QStringLiteral("%1 is not a folder").arg(folder),
             WrongArgument);
    const std::optional<QByteArray> given =
        parser.isSet(QStringLiteral("public-key"))
            ? std::optional(keyArgument(parser, QStringLiteral("public-key")))
            : std::nullopt;
    // With a key given, a pack signed with another key gains a problem; an empty signer skips this
    // comparison.
    PackCheck check = checkPack(folder);
    if (given && !check.signer.isEmpty() && check.signer != *given)
        check.problems << QStringLiteral("the pack is signed with key %1, not with the key given")
                              .arg(keyFingerprint(check.signer));
    // Every problem is listed before the overall "does not verify" line, and the exit is Failed.
    if (!check.problems.isEmpty()) {
        for (const QString& problem : check.problems)
            errorStream() << "quorvane-report: " << folder << ": " << problem << Qt::endl;
        errorStream() << "quorvane-report: the evidence pack " << folder << " does not verify"
                      << Qt::endl;
        return Failed;
    }
    // A key given on the command line is trusted for this check alone; otherwise the signer must
    // be your own key or a trusted one.
    const std::optional<QString> signer =
        given ? std::optional(QStringLiteral("the key given")) : knownSigner(check.signer);
    // An intact pack with an unknown key exits UntrustedSigner and prints the command that would
    // trust the key in the pack's own key file.
    if (!signer) {
        errorStream() << "quorvane-report: " << folder << ": the pack is as signed, but with key "
                      << keyFingerprint(check.signer)
                      << ", which is neither your own key nor one you trust, so who signed it is "
                         "not known"
                      << Qt::endl
                      << "quorvane-report: if the signer confirms that fingerprint (--evidence "
                         "names it), trust their key with:"
                      << Qt::endl
                      << "  quorvane-report --trust-key "
                      << terminalSafe(shellWord(QDir(folder).filePath(packKeyFileName())))
                      << " --key-name NAME" << Qt::endl;
        return UntrustedSigner;
    }
    const QJsonObject& manifest = check.manifest;
    // These values come from the pack itself, so they are passed through terminalSafe and shown as
    // the signer's statement.
    const QJsonObject company = manifest.value(QStringLiteral("company")).toObject();
    print(QStringLiteral("The evidence pack %1 holds %2 files as signed with %3 (key %4). As "
                         "stated by the signer: company %5, written %6 by %7 on %8\n")
              .arg(folder)
              .arg(check.files)
              .arg(*signer, keyFingerprint(check.signer),
                   terminalSafe(company.value(QStringLiteral("id")).toString()),
                   terminalSafe(manifest.value(QStringLiteral("finished")).toString()),
                   terminalSafe(manifest.value(QStringLiteral("signedOnUser")).toString()),
                   terminalSafe(manifest.value(QStringLiteral("machine")).toString())),
          QStringLiteral("the result"));
    return Done;
}

// --trust-key KEY --key-name NAME: packs signed with KEY verify from now on,
// shown as signed with NAME's key.
int trustKey(const QCommandLineParser& parser) {
    // keyArgument fails on a missing or malformed key before the name is checked.
    const QByteArray key = keyArgument(parser, QStringLiteral("trust-key"));
    if (!parser.isSet(QStringLiteral("key-name")))
        fail(QStringLiteral("--trust-key needs --key-name NAME: who signs with the key, as "
                            "--verify will name them"),
             WrongArgument);
    const QString name = parser.value(QStringLiteral("key-name"));
    if (const std::optional<QString> problem = keyNameProblem(name))
        fail(QStringLiteral("the --key-name %1").arg(*problem), WrongArgument);
    const QString settings = program_folders::current().settings;
    // The settings folder is made if needed; the lock file keeps concurrent key changes from
    // interleaving.
    if (!QDir().mkpath(settings))
        fail(QStringLiteral("the folder %1 could not be made").arg(settings));
    const FileLock lock(settings + QStringLiteral("/evidence-signing.lock"));
    const QString fingerprint = keyFingerprint(key);
    // Your own key is never added to the trusted list: it already verifies.
    if (const std::optional<SigningKey> own = SigningKey::load(settings);
        own && own->publicKey() == key) {
        print(QStringLiteral("Key %1 is your own key: the packs it signs verify without being "
                             "trusted\n")
                  .arg(fingerprint),
              QStringLiteral("the result"));
        return Done;
    }
    TrustedKeys trusted = TrustedKeys::read(settings);
    // A name already given to a different key is refused, so one name never stands for two keys.
    if (const std::optional<QByteArray> other = trusted.keyNamed(name); other && *other != key)
        fail(QStringLiteral("the name %1 is already given to key %2: choose another")
                 .arg(terminalSafe(name), keyFingerprint(*other)),
             WrongArgument);
    const std::optional<QString> before = trusted.nameOf(key);
    // Trusting the same key under the same name again changes nothing.
    if (before == name) {
        print(QStringLiteral("Key %1 is already trusted as %2\n")
                  .arg(fingerprint, terminalSafe(name)),
              QStringLiteral("the result"));
        return Done;
    }
    trusted.trust(settings, key, name);
    // When the key had another name, the message shows it as "(was OLD)".
    print(QStringLiteral("Trusted key %1 as %2%3: --verify accepts the packs it signs (%4)\n")
              .arg(fingerprint, terminalSafe(name),
                   before ? QStringLiteral(" (was %1)").arg(terminalSafe(*before)) : QString(),
                   settings + QLatin1Char('/') + TrustedKeys::fileName()),
          QStringLiteral("the result"));
    return Done;
}
} // namespace

// Declares the options of the three commands; --public-key and --key-name only go with --verify
// and --trust-key.
void addEvidenceOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("evidence"),
         QStringLiteral("Write an evidence pack into DIR (new or empty): the matrix as CSV and "
                        "workbook, the duty conflicts of --sod or [History] SodRules, the "
                        "changes since the latest snapshot, and a signed manifest."),
         QStringLiteral("DIR")},
        {QStringLiteral("verify"),
         QStringLiteral("Check the evidence pack in DIR: every file's SHA-256 and the "
                        "manifest's signature, by your own key or a trusted one (exit status "
                        "6 when it holds but the signer's key is not trusted)."),
         QStringLiteral("DIR")},
        {QStringLiteral("public-key"),
         QStringLiteral("With --verify, the key the pack must be signed with (hex, or the "
                        "evidence-signing.pub file), trusted for this check alone."),
         QStringLiteral("KEY")},
        {QStringLiteral("trust-key"),
         QStringLiteral("Trust the public key KEY (hex, or a colleague's evidence-signing.pub "
                        "file), after comparing its fingerprint with theirs: --verify accepts "
                        "the packs it signs and names the signer. Needs --key-name."),
         QStringLiteral("KEY")},
        {QStringLiteral("key-name"),
         QStringLiteral("With --trust-key, whose key it is, as --verify names them."),
         QStringLiteral("NAME")},
    });
}

int runEvidenceCommands(const QCommandLineParser& parser) {
    const bool evidence = parser.isSet(QStringLiteral("evidence"));
    const bool verifying = parser.isSet(QStringLiteral("verify"));
    const bool trusting = parser.isSet(QStringLiteral("trust-key"));
    // -1 tells the caller no evidence command was asked for; --key-name alone is still refused.
    if (!evidence && !verifying && !trusting) {
        if (parser.isSet(QStringLiteral("key-name")))
            fail(QStringLiteral("--key-name goes with --trust-key"), WrongArgument);
        return -1;
    }
    // Counting the flags: two or more of the three commands is an error.
    if (int(evidence) + int(verifying) + int(trusting) > 1)
        fail(QStringLiteral("--evidence, --verify and --trust-key cannot be combined"),
             WrongArgument);
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()),
             WrongArgument);
    if (verifying)
        return verify(parser);
    if (trusting)
        return trustKey(parser);
    // The console dialogs are installed only for writing a pack, the one command that reads the
    // company.
    ConsoleDialogs dialogs;
    platform::DialogsGuard guard(&dialogs);
    return EvidenceWriter(parser, dialogs).run();
}

} // namespace report
