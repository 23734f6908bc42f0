#include "evidence_pack.h"

#include "export/security_export.h"
#include "history/compare.h"
#include "history/history_reports.h"
#include "history/report_sheet.h"
#include "history/window_commands.h"
#include "history_access.h"
#include "live_company.h"
#include "live_matrix.h"
#include "platform/accpac/database.h"
#include "platform/local_time.h"
#include "platform/machine.h"
#include "platform/program_folders.h"
#include "platform/program_info.h"
#include "platform/run_error.h"
#include "platform/sha256.h"
#include "security/accpac_connection.h"
#include "security/matrix_csv.h"
#include "security/matrix_sink.h"
#include "security/security_tables.h"
#include "signing_key.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <cstring>
#include <sys/stat.h>

namespace report {

namespace {

const QString ManifestName = QStringLiteral("manifest.json");
const QString SignatureName = QStringLiteral("manifest.sig");
const QString PublicKeyName = QStringLiteral("public-key.txt");
const QString PackFormat = QStringLiteral("quorvane-evidence-1");

bool isPackFile(const QString& name) {
    return name == ManifestName || name == SignatureName || name == PublicKeyName;
}

// The SHA-256 of a file in hex, read in pieces.
QString fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raiseFileError(errno, path);
    platform::Sha256 hash;
    if (!hash.addData(file))
        raiseFileError(EIO, path);
    return hash.hexResult();
}

QByteArray readSmallFile(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

void writeSmallFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(content) < 0 ||
        !file.flush())
        raiseFileError(errno, path);
}

// The folder a pack is written to: new or empty, never anything in it
// overwritten. The pack is made in a hidden folder beside it and renamed
// onto it when complete, so that a failed run leaves no half pack.
class PackFolder {
public:
    explicit PackFolder(const QString& target)
        : target_(QDir::cleanPath(QDir(target).absolutePath())) {
        const QFileInfo info(target_);
        if (info.exists() || info.isSymLink()) {
            if (!info.isDir() || info.isSymLink())
                fail(QStringLiteral("%1 is not a folder: an evidence pack goes into a new or "
                                    "empty folder")
                         .arg(target),
                     WrongArgument);
            if (!QDir(target_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                       QDir::System))
                fail(QStringLiteral("%1 is not empty: an evidence pack goes into a new or empty "
                                    "folder, and nothing is overwritten")
                         .arg(target),
                     WrongArgument);
        }
        const QString parent = info.absolutePath();
        if (!QDir().mkpath(parent))
            fail(QStringLiteral("the folder %1 could not be made").arg(parent));
        staging_ = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/.") + info.fileName() +
                                                   QStringLiteral("-XXXXXX"));
        if (!staging_->isValid())
            fail(QStringLiteral("%1: %2").arg(parent, staging_->errorString()));
    }

    QString file(const QString& name) const { return staging_->filePath(name); }

    // Puts the pack in place; the folder gets the mode a new folder would.
    void publish() {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(QFile::encodeName(staging_->path()).constData(), 0777 & ~mask);
        if (::rename(QFile::encodeName(staging_->path()).constData(),
                     QFile::encodeName(target_).constData()) != 0)
            fail(QStringLiteral("the pack could not be put in %1: %2")
                     .arg(target_, QString::fromLocal8Bit(std::strerror(errno))));
        staging_->setAutoRemove(false);
    }

    const QString& target() const { return target_; }

private:
    QString target_;
    std::unique_ptr<QTemporaryDir> staging_;
};

class EvidenceWriter {
public:
    EvidenceWriter(const QCommandLineParser& parser, ConsoleDialogs& dialogs)
        : p_(parser), dialogs_(dialogs) {}

    int run();

private:
    QString value(const char* name) const { return p_.value(QString::fromLatin1(name)); }
    bool isSet(const char* name) const { return p_.isSet(QString::fromLatin1(name)); }

    // Writes one file of the pack with write, and lists it.
    void add(const QString& name, const std::function<void(const QString& path)>& write);
    void writeDuties(const history::MatrixRows& rows, const history::MatrixSource& source);
    void writeChanges(const history::MatrixRows& rows, const history::MatrixSource& source);

    const QCommandLineParser& p_;
    ConsoleDialogs& dialogs_;
    std::unique_ptr<PackFolder> folder_;
    QStringList files_;
    QJsonObject counts_;
    QJsonObject facts_;
};

void EvidenceWriter::add(const QString& name,
                         const std::function<void(const QString& path)>& write) {
    try {
        write(folder_->file(name));
    } catch (const RunError& error) {
        fail(QStringLiteral("%1 was not written: %2; no pack was made")
                 .arg(name, error.description()));
    }
    files_ << name;
}

void EvidenceWriter::writeDuties(const history::MatrixRows& rows,
                                 const history::MatrixSource& source) {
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
    add(QStringLiteral("duty-rules") + QStringLiteral(".") + QFileInfo(rulesFile).suffix(),
        [&](const QString& path) {
            if (!QFile::copy(rulesFile, path))
                raiseFileError(errno, rulesFile);
        });
    add(QStringLiteral("duty-conflicts.csv"),
        [&](const QString& path) { security::saveCsv(conflicts, path); });
    if (conflicts.rowCount() <= history::reportSheetRowLimit())
        add(QStringLiteral("duty-conflicts.xlsx"), [&](const QString& path) {
            history::writeDutiesWorkbook(path, conflicts, source, int(rules.rules.size()), false);
        });
    facts_[QStringLiteral("dutyRules")] = QFileInfo(rulesFile).absoluteFilePath();
    counts_[QStringLiteral("dutyConflicts")] = conflicts.rowCount();
}

void EvidenceWriter::writeChanges(const history::MatrixRows& rows,
                                  const history::MatrixSource& source) {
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
    const std::optional<history::SnapshotInfo> latest =
        access.exists() ? access.store().latestOfSelection(selection, QDate::currentDate())
                        : std::nullopt;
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
    const history::Comparison comparison = history::compareMatrices(snapshot.matrix, rows);
    MemoryTable table;
    history::fillComparisonTable(comparison, table);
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

    LiveCompany company(dialogs_, value("from"), value("to"), value("module"),
                        LiveCompany::Read::OneConsistentRead);
    history::MatrixRows rows;
    {
        history::MatrixRowsSink rowsSink(rows);
        security::TableSink table(modADO::securityTable());
        security::TeeSink both(table, rowsSink);
        company.fill(both);
    }
    const MemoryTable& matrix = modADO::securityTable();
    const history::MatrixSource source = sourceOf(company);
    add(QStringLiteral("matrix.csv"),
        [&](const QString& path) { security::saveCsv(matrix, path); });
    if (matrix.rowCount() <= workbookRowLimit()) {
        add(QStringLiteral("matrix.xlsx"), [&](const QString& path) {
            modExport::WriteOptions options;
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
    writeDuties(rows, source);
    writeChanges(rows, source);

    QJsonArray files;
    for (const QString& name : files_) {
        const QString path = folder_->file(name);
        files.append(QJsonObject{{QStringLiteral("name"), name},
                                 {QStringLiteral("size"), QFileInfo(path).size()},
                                 {QStringLiteral("sha256"), fileSha256(path)}});
    }
    QJsonObject manifest{
        {QStringLiteral("format"), PackFormat},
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
    const QByteArray manifestBytes = QJsonDocument(manifest).toJson(QJsonDocument::Indented);
    try {
        writeSmallFile(folder_->file(ManifestName), manifestBytes);
        writeSmallFile(folder_->file(SignatureName), key.sign(manifestBytes).toHex() + '\n');
        writeSmallFile(folder_->file(PublicKeyName), key.publicKey().toHex() + '\n');
    } catch (const RunError& error) {
        fail(QStringLiteral("the manifest was not written: %1; no pack was made")
                 .arg(error.description()));
    }
    folder_->publish();
    summarise(QStringLiteral("Wrote the evidence pack %1: %2 files and a manifest signed with "
                             "key %3")
                  .arg(folder_->target())
                  .arg(files_.size())
                  .arg(keyFingerprint(key.publicKey())),
              false);
    return Done;
}

// Checks a pack and returns what does not hold, one sentence each.
QStringList verifyPack(const QString& folder, const QString& expectedKey, QString* summary) {
    QStringList problems;
    const QDir dir(folder);
    constexpr qint64 ManifestLimit = 16 << 20;
    const QByteArray manifestBytes = readSmallFile(dir.filePath(ManifestName), ManifestLimit);
    const QByteArray signature =
        QByteArray::fromHex(readSmallFile(dir.filePath(SignatureName), 1024).trimmed());
    const QByteArray publicKey =
        QByteArray::fromHex(readSmallFile(dir.filePath(PublicKeyName), 1024).trimmed());
    for (const QString& name : {ManifestName, SignatureName, PublicKeyName})
        if (!QFileInfo(dir.filePath(name)).isFile())
            problems << QStringLiteral("%1 is missing").arg(name);
    if (!problems.isEmpty())
        return problems;
    if (!signatureHolds(manifestBytes, signature, publicKey))
        problems << QStringLiteral("the manifest was changed, or was not signed with the key in "
                                   "%1")
                        .arg(PublicKeyName);
    if (!expectedKey.isEmpty() && publicKey.toHex() != expectedKey.toLatin1().toLower())
        problems << QStringLiteral("the pack is signed with key %1, not with the key given")
                        .arg(keyFingerprint(publicKey));
    QJsonParseError parseError{};
    const QJsonObject manifest = QJsonDocument::fromJson(manifestBytes, &parseError).object();
    if (parseError.error != QJsonParseError::NoError ||
        manifest.value(QStringLiteral("format")).toString() != PackFormat) {
        problems << QStringLiteral("%1 is not the manifest of an evidence pack").arg(ManifestName);
        return problems;
    }
    QSet<QString> listed;
    for (const QJsonValue& entry : manifest.value(QStringLiteral("files")).toArray()) {
        const QJsonObject file = entry.toObject();
        const QString name = file.value(QStringLiteral("name")).toString();
        // A name is a plain file name of the pack: nothing outside it is read.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
            name == QLatin1String("..") || isPackFile(name) || listed.contains(name)) {
            problems << QStringLiteral("the manifest lists a file named %1, which no pack holds")
                            .arg(terminalSafe(name));
            continue;
        }
        listed.insert(name);
        const QFileInfo info(dir.filePath(name));
        if (!info.exists() && !info.isSymLink()) {
            problems << QStringLiteral("%1 is missing").arg(terminalSafe(name));
            continue;
        }
        if (!info.isFile() || info.isSymLink()) {
            problems << QStringLiteral("%1 is not a plain file").arg(terminalSafe(name));
            continue;
        }
        if (info.size() != file.value(QStringLiteral("size")).toInteger(-1) ||
            fileSha256(info.filePath()) != file.value(QStringLiteral("sha256")).toString())
            problems << QStringLiteral("%1 was changed: its size or SHA-256 is not the one the "
                                       "manifest holds")
                            .arg(terminalSafe(name));
    }
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (!listed.contains(name) && !isPackFile(name))
            problems << QStringLiteral("%1 was added: the manifest does not list it")
                            .arg(terminalSafe(name));
    const QJsonObject company = manifest.value(QStringLiteral("company")).toObject();
    *summary = QStringLiteral("The evidence pack %1 holds %2 files as signed: company %3, "
                              "written %4 by %5 on %6; key %7")
                   .arg(folder)
                   .arg(listed.size())
                   .arg(terminalSafe(company.value(QStringLiteral("id")).toString()),
                        terminalSafe(manifest.value(QStringLiteral("finished")).toString()),
                        terminalSafe(manifest.value(QStringLiteral("signedOnUser")).toString()),
                        terminalSafe(manifest.value(QStringLiteral("machine")).toString()),
                        keyFingerprint(publicKey));
    return problems;
}

// A key given as its hex, or as a file holding it (the .pub file).
QString expectedKey(const QString& given) {
    if (given.isEmpty())
        return {};
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (hex.match(given).hasMatch())
        return given;
    const QString text = QString::fromLatin1(readSmallFile(given, 1024).trimmed());
    if (!hex.match(text).hasMatch())
        fail(QStringLiteral("--public-key needs a key in hex, or a file holding one (%1)")
                 .arg(publicKeyFileName()),
             WrongArgument);
    return text;
}

int verify(const QCommandLineParser& parser) {
    const QString folder = parser.value(QStringLiteral("verify"));
    if (!QFileInfo(folder).isDir())
        fail(QStringLiteral("%1 is not a folder").arg(folder), WrongArgument);
    QString summary;
    const QStringList problems =
        verifyPack(folder, expectedKey(parser.value(QStringLiteral("public-key"))), &summary);
    if (!problems.isEmpty()) {
        for (const QString& problem : problems)
            errorStream() << "quorvane-report: " << folder << ": " << problem << Qt::endl;
        errorStream() << "quorvane-report: the evidence pack " << folder << " does not verify"
                      << Qt::endl;
        return Failed;
    }
    print(summary + QLatin1Char('\n'), QStringLiteral("the result"));
    return Done;
}

} // namespace

void addEvidenceOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("evidence"),
         QStringLiteral("Write an evidence pack into DIR (new or empty): the matrix as CSV and "
                        "workbook, the duty conflicts of --sod or [History] SodRules, the "
                        "changes since the latest snapshot, and a signed manifest."),
         QStringLiteral("DIR")},
        {QStringLiteral("verify"),
         QStringLiteral("Check the evidence pack in DIR: every file's SHA-256 and the "
                        "manifest's signature."),
         QStringLiteral("DIR")},
        {QStringLiteral("public-key"),
         QStringLiteral("With --verify, the key the pack must be signed with (hex, or the "
                        "evidence-signing.pub file)."),
         QStringLiteral("KEY")},
    });
}

int runEvidenceCommands(const QCommandLineParser& parser) {
    const bool evidence = parser.isSet(QStringLiteral("evidence"));
    const bool verifying = parser.isSet(QStringLiteral("verify"));
    if (!evidence && !verifying)
        return -1;
    if (evidence && verifying)
        fail(QStringLiteral("--evidence and --verify cannot be combined"), WrongArgument);
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()),
             WrongArgument);
    if (verifying)
        return verify(parser);
    ConsoleDialogs dialogs;
    platform::DialogsGuard guard(&dialogs);
    return EvidenceWriter(parser, dialogs).run();
}

} // namespace report
