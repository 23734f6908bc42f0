#include "profile_file.h"

#include "regular_file.h"
#include "run_error.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStringList>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::profile {

namespace {

// One line of the file as stored: its text without the line end, and the line
// end itself ("\r\n", "\n", or "" for a last line without one). Lines that are
// not touched by a write go back out byte for byte.
struct Line {
    QByteArray text;
    QByteArray end;
};

struct FileLines {
    QByteArray bom; // a UTF-8 byte-order mark in front of the first line
    QList<Line> lines;
    QByteArray lineEnd = "\r\n"; // the style new lines get
};

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    QString name;      // section or key name, trimmed
    qsizetype eq = -1; // position of '=' in a key line
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

QByteArray trimBlanks(const QByteArray& bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes.at(begin)))
        ++begin;
    while (end > begin && isBlank(bytes.at(end - 1)))
        --end;
    return bytes.mid(begin, end - begin);
}

Parsed parse(const QByteArray& line) {
    const QByteArray text = trimBlanks(line);
    Parsed parsed;
    if (text.startsWith('[')) {
        const qsizetype close = text.lastIndexOf(']');
        if (close > 0) {
            parsed.kind = Kind::Section;
            parsed.name = QString::fromUtf8(trimBlanks(text.mid(1, close - 1)));
        }
        return parsed;
    }
    if (text.isEmpty() || text.startsWith(';'))
        return parsed;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return parsed;
    parsed.kind = Kind::Key;
    parsed.name = QString::fromUtf8(trimBlanks(line.left(eq)));
    parsed.eq = eq;
    return parsed;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a section and one of its keys sit in the file. Only the first
// section of a name counts, as with the profile functions of Windows.
struct Location {
    qsizetype section = -1; // index of the "[section]" line
    qsizetype key = -1;     // index of the key line
    qsizetype lastKey = -1; // index of the last key line of the section
};

Location locate(const FileLines& doc, const QString& section, const QString& key) {
    Location where;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const Parsed parsed = parse(doc.lines.at(i).text);
        if (where.section < 0) {
            if (parsed.kind == Kind::Section && sameName(parsed.name, section))
                where.section = i;
            continue;
        }
        if (parsed.kind == Kind::Section)
            break;
        if (parsed.kind != Kind::Key)
            continue;
        where.lastKey = i;
        if (where.key < 0 && !key.isEmpty() && sameName(parsed.name, key))
            where.key = i;
    }
    return where;
}

FileLines split(const QByteArray& data) {
    FileLines doc;
    qsizetype pos = 0;
    if (data.startsWith("\xEF\xBB\xBF")) {
        doc.bom = data.left(3);
        pos = 3;
    }
    bool styleKnown = false;
    while (pos < data.size()) {
        const qsizetype newline = data.indexOf('\n', pos);
        Line line;
        if (newline < 0) {
            line.text = data.mid(pos);
            pos = data.size();
        } else {
            const bool crlf = newline > pos && data.at(newline - 1) == '\r';
            const qsizetype textEnd = crlf ? newline - 1 : newline;
            line.text = data.mid(pos, textEnd - pos);
            line.end = crlf ? QByteArray("\r\n") : QByteArray("\n");
            if (!styleKnown) {
                doc.lineEnd = line.end;
                styleKnown = true;
            }
            pos = newline + 1;
        }
        doc.lines.append(line);
    }
    return doc;
}

QByteArray join(const FileLines& doc) {
    QByteArray data = doc.bom;
    for (const Line& line : doc.lines)
        data += line.text + line.end;
    return data;
}

// A settings file is a few kilobytes; anything near this is not one.
constexpr qint64 MaxProfileBytes = files::MiB;

// The file's contents, or nothing when it does not exist. Anything at path
// that is not a regular file of at most MaxProfileBytes is a run error.
std::optional<QByteArray> load(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return files::readRegularFile(path, MaxProfileBytes, QStringLiteral("settings file"));
}

// A value as read: blanks around it and one pair of matching quotes removed.
QString valueOf(const QByteArray& lineText, qsizetype eq) {
    QByteArray value = trimBlanks(lineText.mid(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value);
}

// Inserts a line after index `after`, keeping the file's final-newline state:
// a new last line takes over the missing line end of the old last line.
void insertAfter(FileLines& doc, qsizetype after, const QByteArray& text) {
    Line line{text, doc.lineEnd};
    if (after >= 0 && doc.lines[after].end.isEmpty()) {
        doc.lines[after].end = doc.lineEnd;
        line.end.clear();
    }
    doc.lines.insert(after + 1, line);
}

// A name that would not read back as written (empty, spanning lines, or a key
// that reads as something else) is refused.
QString checkedName(const QString& name, const char* what) {
    const QString trimmed = name.trimmed();
    const bool isKey = qstrcmp(what, "key") == 0;
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('\n')) ||
        trimmed.contains(QLatin1Char('\r')) ||
        (isKey && (trimmed.contains(QLatin1Char('=')) || trimmed.startsWith(QLatin1Char(';')) ||
                   trimmed.startsWith(QLatin1Char('[')))))
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("Invalid profile %1 name \"%2\"").arg(QLatin1String(what), name));
    return trimmed;
}

// A file that carries no write permission is refused even when the process
// could write it anyway (as root), the way a read-only file is on Windows.
void checkWritable(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(native.constData(), W_OK) != 0)
        raiseFileError(EACCES, path);
}

void save(const QString& path, const QByteArray& data) {
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        raiseFileError(ENOENT, path);
    if (info.exists())
        checkWritable(path);

    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int error = errno;
        raiseFileError(error != 0                                      ? error
                       : file.error() == QFileDevice::PermissionsError ? EACCES
                                                                       : EIO,
                       path);
    }
    errno = 0;
    const bool written = file.write(data) == data.size();
    if (!written || !file.commit()) {
        const int error = errno;
        const bool full = file.error() == QFileDevice::ResourceError;
        file.cancelWriting();
        raiseFileError(full ? ENOSPC : (error != 0 ? error : EIO), path);
    }
}

} // namespace

QString readString(const QString& section, const QString& key, const QString& path,
                   int bufferSize) {
    if (bufferSize <= 1 || section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return {};
    const std::optional<QByteArray> data = load(path);
    if (!data)
        return {};
    const FileLines doc = split(*data);
    const Location where = locate(doc, section.trimmed(), key.trimmed());
    if (where.key < 0)
        return {};
    const QByteArray& text = doc.lines.at(where.key).text;
    QString value = valueOf(text, parse(text).eq);
    if (value.size() > bufferSize - 1) {
        value.truncate(bufferSize - 1);
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

void writeString(const QString& section, const QString& key, const QString& value,
                 const QString& path) {
    const QString sectionName = checkedName(section, "section");
    const QString keyName = checkedName(key, "key");
    // A line break inside a value would start a new line of the file.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray valueBytes = flat.toUtf8();

    const std::optional<QByteArray> data = load(path);
    FileLines doc = data ? split(*data) : FileLines{};
    const Location where = locate(doc, sectionName, keyName);

    if (where.key >= 0) {
        // Keep the key as spelled, and the blanks around its '='.
        Line& line = doc.lines[where.key];
        qsizetype valueStart = parse(line.text).eq + 1;
        while (valueStart < line.text.size() && isBlank(line.text.at(valueStart)))
            ++valueStart;
        line.text = line.text.left(valueStart) + valueBytes;
    } else if (where.section >= 0) {
        const qsizetype after = where.lastKey >= 0 ? where.lastKey : where.section;
        insertAfter(doc, after, keyName.toUtf8() + '=' + valueBytes);
    } else {
        insertAfter(doc, doc.lines.size() - 1, '[' + sectionName.toUtf8() + ']');
        insertAfter(doc, doc.lines.size() - 1, keyName.toUtf8() + '=' + valueBytes);
    }
    save(path, join(doc));
}

bool hasSection(const QString& section, const QString& path) {
    if (section.trimmed().isEmpty())
        return false;
    const std::optional<QByteArray> data = load(path);
    return data && locate(split(*data), section.trimmed(), {}).section >= 0;
}

// Used by the registry stand-in, which names sections by key paths.
QStringList sectionNames(const QString& path) {
    QStringList names;
    const std::optional<QByteArray> data = load(path);
    if (!data)
        return names;
    for (const Line& line : split(*data).lines) {
        const Parsed parsed = parse(line.text);
        if (parsed.kind == Kind::Section)
            names.append(parsed.name);
    }
    return names;
}

bool hasKey(const QString& section, const QString& key, const QString& path) {
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return false;
    const std::optional<QByteArray> data = load(path);
    return data && locate(split(*data), section.trimmed(), key.trimmed()).key >= 0;
}

} // namespace platform::profile
