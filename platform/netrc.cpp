/*
 * Finds the user's netrc file and tells whether it holds a login for a host, which mail's send
 * uses to require TLS. words splits the text into tokens, hasLogin walks them entry by entry, and
 * userHasLogin combines the two over the file, which is read with a size limit.
 */
#include "netrc.h"

#include "regular_file.h"

#include <QByteArrayList>
#include <QDir>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace platform::netrc {
namespace {

// A netrc file is a few lines; the transport would read any size.
constexpr qint64 MaxNetrcBytes = files::MiB;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The words of the text; a quoted word may hold blanks and \" escapes.
QByteArrayList words(const QByteArray& text) {
    QByteArrayList out;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text.at(i)))
            ++i;
        if (i >= text.size())
            break;
        QByteArray word;
        if (text.at(i) == '"') {
            for (++i; i < text.size() && text.at(i) != '"'; ++i) {
                if (text.at(i) == '\\' && i + 1 < text.size())
                    ++i;
                word += text.at(i);
            }
            // An unterminated quote takes the rest of the text as its word.
            ++i; // the closing quote
        } else {
            while (i < text.size() && !isBlank(text.at(i)))
                word += text.at(i++);
        }
        out << word;
    }
    return out;
}

} // namespace

QString path() {
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        // HOME wins; only when it is unset or empty does the real user's passwd entry supply the
        // folder, and with neither the path is empty.
        if (const passwd* user = ::getpwuid(::getuid()))
            home = QFile::decodeName(user->pw_dir);
    }
    return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral(".netrc"));
}

bool hasLogin(const QByteArray& text, const QString& host) {
    const QByteArrayList all = words(text);
    bool inEntry = false; // within the entry of this host, or the default one
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QByteArray& word = all.at(i);
        if (word == "machine") {
            inEntry = i + 1 < all.size() &&
                      QString::fromUtf8(all.at(i + 1)).compare(host, Qt::CaseInsensitive) == 0;
            // The host name is skipped so that a host called "login" is not read as a keyword; a
            // later machine entry for another host ends the match.
            ++i;
        } else if (word == "default") {
            // A default entry applies to every host, so a login in it counts as well.
            inEntry = true;
        } else if (inEntry && (word == "login" || word == "password")) {
            return true;
        }
    }
    return false;
}

bool userHasLogin(const QString& host) {
    const QString file = path();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    return hasLogin(files::readRegularFile(file, MaxNetrcBytes, QStringLiteral("netrc file")),
                    host);
}

} // namespace platform::netrc
