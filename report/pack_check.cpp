/*
 * Checks an evidence pack folder. It reads the manifest, the hex signature and the hex public key
 * as size-bounded plain files, and verifies the signature over the manifest's bytes. It then
 * compares each listed file's size and SHA-256 and looks for entries the manifest does not list.
 * Problems are collected as sentences rather than stopping at the first; only an unreadable pack
 * file or a manifest that is not one ends the check early.
 */
#include "pack_check.h"

#include "plain_file.h"
#include "platform/sha256.h"
#include "report_console.h"
#include "signing_key.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace report {

namespace {

// 16 << 20 is 16,777,216 bytes, the most of a manifest that is read; the key and signature files
// may hold at most 4096 bytes.
constexpr qint64 ManifestLimit = 16 << 20;
constexpr qint64 KeyFileLimit = 4096;

// These are the pack's own three files: a manifest that lists one of them is refused, and none of
// them is ever reported as added.
bool isPackFile(const QString& name) {
    return name == manifestFileName() || name == signatureFileName() || name == packKeyFileName();
}

// The key or signature written in hex in the pack's file name; a problem
// when the file is not a plain file holding exactly that.
QByteArray readHexFile(const QDir& dir, const QString& name, qsizetype bytes, const QString& what,
                       QStringList& problems) {
    QString why;
    const std::optional<QByteArray> text = readPlainFile(dir.filePath(name), KeyFileLimit, &why);
    if (!text) {
        problems << QStringLiteral("%1 %2").arg(name, why);
        return {};
    }
    std::optional<QByteArray> value = exactHex(*text, bytes);
    if (!value) {
        // The count is in digits, two per byte: for example, a 32-byte value must be written as
        // exactly 64 digits.
        problems << QStringLiteral("%1 does not hold %2: exactly %3 hexadecimal digits")
                        .arg(name, what)
                        .arg(2 * bytes);
        return {};
    }
    return *value;
}

} // namespace

QString manifestFileName() {
    return QStringLiteral("manifest.json");
}

QString signatureFileName() {
    return QStringLiteral("manifest.sig");
}

QString packKeyFileName() {
    return QStringLiteral("public-key.txt");
}

QString packFormat() {
    return QStringLiteral("quorvane-evidence-1");
}

PackCheck checkPack(const QString& folder) {
    PackCheck check;
    QStringList& problems = check.problems;
    const QDir dir(folder);
    QString why;
    const std::optional<QByteArray> manifestBytes =
        readPlainFile(dir.filePath(manifestFileName()), ManifestLimit, &why);
    if (!manifestBytes)
        problems << QStringLiteral("%1 %2").arg(manifestFileName(), why);
    const QByteArray signature = readHexFile(dir, signatureFileName(), signatureBytes(),
                                             QStringLiteral("a signature"), problems);
    const QByteArray publicKey = readHexFile(dir, packKeyFileName(), publicKeyBytes(),
                                             QStringLiteral("a public key"), problems);
    // All three files are read before this test, so a pack missing several of them reports each
    // one at once.
    if (!problems.isEmpty())
        return check;
    // signer is set before the signature is checked, so a caller sees the claimed key even when it
    // does not verify; a bad signature does not stop the file checks.
    check.signer = publicKey;
    if (!signatureHolds(*manifestBytes, signature, publicKey))
        problems << QStringLiteral("the manifest was changed, or was not signed with the key in "
                                   "%1")
                        .arg(packKeyFileName());
    QJsonParseError parseError{};
    check.manifest = QJsonDocument::fromJson(*manifestBytes, &parseError).object();
    if (parseError.error != QJsonParseError::NoError ||
        check.manifest.value(QStringLiteral("format")).toString() != packFormat()) {
        problems
            << QStringLiteral("%1 is not the manifest of an evidence pack").arg(manifestFileName());
        return check;
    }
    QSet<QString> listed;
    for (const QJsonValue& entry : check.manifest.value(QStringLiteral("files")).toArray()) {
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
        const std::unique_ptr<QFile> content = openPlainFile(dir.filePath(name), &why);
        if (!content) {
            problems << QStringLiteral("%1 %2").arg(terminalSafe(name), why);
            continue;
        }
        platform::Sha256 hash;
        // A missing size reads as -1, which no file's size equals. The hash is read only when the
        // size matches, and a failed read counts as a change.
        if (content->size() != file.value(QStringLiteral("size")).toInteger(-1) ||
            !hash.addData(*content) ||
            hash.hexResult() != file.value(QStringLiteral("sha256")).toString())
            problems << QStringLiteral("%1 was changed: its size or SHA-256 is not the one the "
                                       "manifest holds")
                            .arg(terminalSafe(name));
    }
    // Hidden and system entries are listed too, so any entry not accepted above, a folder or link
    // included, is reported as added.
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (!listed.contains(name) && !isPackFile(name))
            problems << QStringLiteral("%1 was added: the manifest does not list it")
                            .arg(terminalSafe(name));
    // files counts the distinct names accepted, including those whose content did not match.
    check.files = listed.size();
    return check;
}

} // namespace report
