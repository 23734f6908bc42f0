/*
 * Keeps the list of public keys whose packs are accepted, one per line as lowercase hex, a space
 * and a name. read parses the file into entries_, refusing it when group or others may write it,
 * when it is over 1 MiB, or when a line is bad; nameOf and keyNamed search entries_. trust changes
 * entries_ and rewrites the whole file from them, so it should be called on a list read from the
 * same folder, or the file's other keys are lost.
 */
#include "trusted_keys.h"

#include "plain_file.h"
#include "platform/private_file.h"
#include "platform/run_error.h"
#include "signing_key.h"

#include <QFile>
#include <sys/stat.h>

namespace report {

namespace {

// 1 << 20 = 1,048,576 bytes, the largest file read accepts.
constexpr qint64 FileLimit = 1 << 20;
// Counted in QChars, that is UTF-16 code units, as QString::size counts them.
constexpr qsizetype NameLimit = 100;

// Rewritten at the top of every file trust writes; read skips it because its lines begin with '#'.
const QByteArray Header = "# Evidence-signing keys that quorvane-report --verify trusts, written "
                          "by --trust-key:\n# the public key in hex, a space, the signer's name.\n";

} // namespace

QString TrustedKeys::fileName() {
    return QStringLiteral("evidence-trusted-keys.txt");
}

// Checks run in order, so " " reads "is empty" and " Ann" reads "starts or ends with a space".
// Control and format characters and the Unicode line and paragraph separators are refused because
// they could split or hide a name on its line.
std::optional<QString> keyNameProblem(const QString& name) {
    if (name.trimmed().isEmpty())
        return QStringLiteral("is empty");
    if (name != name.trimmed())
        return QStringLiteral("starts or ends with a space");
    if (name.size() > NameLimit)
        return QStringLiteral("is longer than %1 characters").arg(NameLimit);
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("holds a control character");
    return std::nullopt;
}

TrustedKeys TrustedKeys::read(const QString& folder) {
    const QString path = folder + QLatin1Char('/') + fileName();
    TrustedKeys trusted;
    QString why;
    const std::unique_ptr<QFile> file = openPlainFile(path, &why);
    // Only "is missing" means no keys are trusted; any other reason from openPlainFile becomes an
    // error naming the path.
    if (!file) {
        if (why == QLatin1String("is missing"))
            return trusted;
        throw RunError(err::PathFileAccessError, QStringLiteral("%1 %2").arg(path, why));
    }
    struct stat st {};
    // fstat on the open handle checks the very file about to be read; a failed fstat is refused
    // like a writable one.
    if (::fstat(file->handle(), &st) != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw RunError(err::PermissionDenied,
                       QStringLiteral("%1 can be changed by other users, who could make any pack "
                                      "verify: run chmod 600 %1 and check the keys it lists")
                           .arg(path));
    // The size is checked first, and read(FileLimit) below still bounds what is read if the file
    // grows in between.
    if (file->size() > FileLimit)
        throw RunError(err::PathFileAccessError,
                       QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(FileLimit));
    // A final newline leaves an empty last piece, skipped below; a CRLF file leaves '\r' in each
    // name, which is a control character and refused.
    const QList<QByteArray> lines = file->read(FileLimit).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The key ends at the first space, so a name may itself hold spaces.
        const qsizetype space = line.indexOf(' ');
        const std::optional<QByteArray> key =
            space < 0 ? std::nullopt : exactHex(line.left(space), publicKeyBytes());
        // With no space, mid(0) is the whole line, but key is already empty and the line is
        // refused.
        const QString name = QString::fromUtf8(line.mid(space + 1));
        // A key or a case-insensitive name already given on an earlier line is refused too; i + 1
        // counts lines from 1, header included.
        if (!key || keyNameProblem(name) || trusted.nameOf(*key) || trusted.keyNamed(name))
            throw RunError(err::InvalidProcedureCall,
                           QStringLiteral("%1, line %2, is not a key in hex, a space and a name of "
                                          "its own: correct it, or trust the keys again with "
                                          "--trust-key")
                               .arg(path)
                               .arg(i + 1));
        trusted.entries_.append({*key, name});
    }
    return trusted;
}

// Exact byte comparison; the first entry with the key wins.
std::optional<QString> TrustedKeys::nameOf(const QByteArray& key) const {
    for (const Entry& entry : entries_)
        if (entry.key == key)
            return entry.name;
    return std::nullopt;
}

// "ann" finds a key trusted as "Ann".
std::optional<QByteArray> TrustedKeys::keyNamed(const QString& name) const {
    for (const Entry& entry : entries_)
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return entry.key;
    return std::nullopt;
}

// Every entry holding key gets the new name; otherwise the pair is appended at the end.
void TrustedKeys::trust(const QString& folder, const QByteArray& key, const QString& name) {
    bool replaced = false;
    for (Entry& entry : entries_)
        if (entry.key == key) {
            entry.name = name;
            replaced = true;
        }
    if (!replaced)
        entries_.append({key, name});
    // Built whole in memory and written in one atomic step, so the file on disk is either the old
    // list or the new one.
    QByteArray content = Header;
    for (const Entry& entry : entries_)
        content += entry.key.toHex() + ' ' + entry.name.toUtf8() + '\n';
    const QString path = folder + QLatin1Char('/') + fileName();
    // A nonzero return is an error code, which raiseFileError turns into an error naming the path.
    if (const int error = platform::writePrivateFileAtomically(path, content); error != 0)
        raiseFileError(error, path);
}

} // namespace report
