/*
 * Gathers facts about the running Linux machine from /proc/cpuinfo, getifaddrs, the host name and
 * resolver, the passwd database, os-release and uname. Text sources are read whole and handed to
 * parsers that take plain text, so parseCpuInfo and parseOsPrettyName work on any text given,
 * while processors and osPrettyName choose the files, which environment variables may override.
 * Each query keeps no state and gives empty text, an empty list or false when its source cannot be
 * read.
 */
#include "machine.h"

#include <QFile>
#include <QHash>
#include <QSysInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <ifaddrs.h>
#include <iterator>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace platform::machine {

namespace {

using Fields = QHash<QString, QString>;

// The "key : value" blocks of /proc/cpuinfo, one per logical processor.
QList<Fields> cpuBlocks(const QString& text) {
    QList<Fields> blocks;
    Fields current;
    // A block is kept only when it has a "processor" key, so sections without one are dropped, and
    // current is cleared either way.
    const auto flush = [&] {
        if (current.contains(QStringLiteral("processor")))
            blocks.append(current);
        current.clear();
    };
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty()) {
            flush();
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        if (!current.contains(key))
            current.insert(key, line.mid(colon + 1).trimmed());
    }
    // The last block needs its own flush, because the text need not end with a blank line.
    flush();
    return blocks;
}

QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// An os-release value: shell-style quotes removed and escapes resolved.
QString unquote(const QString& raw) {
    const QString value = raw.trimmed();
    if (value.size() >= 2 && value.front() == QLatin1Char('\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    if (value.size() < 2 || value.front() != QLatin1Char('"') || value.back() != value.front())
        return value;
    QString result;
    const QString inner = value.mid(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // Inside double quotes a backslash makes the next character literal, so "a\"b" becomes
        // a"b; a backslash at the very end is kept.
        if (inner.at(i) == QLatin1Char('\\') && i + 1 < inner.size())
            ++i;
        result += inner.at(i);
    }
    return result;
}

} // namespace

QList<Processor> parseCpuInfo(const QString& cpuinfoText, const QString& architecture) {
    QList<Processor> processors;
    QStringList packages; // "physical id" of each entry; "" for processors without one
    for (const Fields& block : cpuBlocks(cpuinfoText)) {
        const QString package = block.value(QStringLiteral("physical id"));
        // Blocks that share a "physical id" are one package, so only the first block of each is
        // kept. For example, sixteen blocks with ids 0 and 1 give two entries, and blocks that
        // lack the field all share the empty id and give one.
        if (packages.contains(package))
            continue;
        packages.append(package);

        Processor cpu;
        cpu.name = block.value(QStringLiteral("model name"));
        cpu.family = block.value(QStringLiteral("cpu family"));
        cpu.manufacturer = block.value(QStringLiteral("vendor_id"));
        cpu.description = QStringLiteral("%1 Family %2 Model %3 Stepping %4")
                              .arg(architecture, cpu.family, block.value(QStringLiteral("model")),
                                   block.value(QStringLiteral("stepping")));
        bool ok = false;
        const double mhz = block.value(QStringLiteral("cpu MHz")).toDouble(&ok);
        // For example, "2893.204" gives "2893"; a missing or unparsable value leaves clockSpeedMhz
        // empty.
        if (ok)
            cpu.clockSpeedMhz = QString::number(std::llround(mhz));
        processors.append(cpu);
    }
    return processors;
}

QList<Processor> processors() {
    // When the environment variable named here is set, it replaces the cpuinfo path; an unreadable
    // file gives empty text and so no processors.
    const QString path = qEnvironmentVariable("QUORVANE_CPUINFO", QStringLiteral("/proc/cpuinfo"));
    const QString text = readFile(path);
    QString architecture = QSysInfo::currentCpuArchitecture();
    // On x86_64, the first block's vendor_id picks the architecture word used in the descriptions;
    // other vendors and other architectures keep Qt's name.
    if (architecture == QStringLiteral("x86_64")) {
        const QList<Fields> blocks = cpuBlocks(text);
        const QString vendor =
            blocks.isEmpty() ? QString() : blocks.first().value(QStringLiteral("vendor_id"));
        if (vendor == QStringLiteral("GenuineIntel"))
            architecture = QStringLiteral("Intel64");
        else if (vendor == QStringLiteral("AuthenticAMD"))
            architecture = QStringLiteral("AMD64");
    }
    return parseCpuInfo(text, architecture);
}

QList<Adapter> ipEnabledAdapters() {
    struct Found {
        QString name;
        QStringList v4;
        QStringList v6;
    };
    std::vector<Found> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    // getifaddrs lists one entry per address, so one interface can appear several times; entries
    // of interfaces that are down or loopback are skipped.
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        auto adapter = std::find_if(found.begin(), found.end(),
                                    [&](const Found& f) { return f.name == name; });
        // An adapter is recorded at its first entry, even one without an address, so the result
        // follows the order in which names first appear.
        if (adapter == found.end()) {
            found.push_back({name, {}, {}});
            adapter = std::prev(found.end());
        }
        if (!entry->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        // Only IPv4 and IPv6 addresses are kept, and entries of other families add nothing. The
        // buffer is large enough for the longer IPv6 text.
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
                adapter->v4.append(QString::fromLatin1(text));
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            if (::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text))
                adapter->v6.append(QString::fromLatin1(text));
        }
    }
    ::freeifaddrs(list);

    QList<Adapter> adapters;
    for (const Found& f : found) {
        if (!f.v4.isEmpty() || !f.v6.isEmpty())
            adapters.append({f.name, f.v4 + f.v6});
    }
    return adapters;
}

QString hostName() {
    char name[256] = {};
    // The zeroed buffer and a length one short of it leave a terminating zero even when the name
    // fills the space; for example, "db1.example.org" gives "db1".
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    // The computer's name is the host part; the rest is its domain.
    return QString::fromLocal8Bit(name).section(QLatin1Char('.'), 0, 0);
}

QString domainName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return {};
    const QString host = QString::fromLocal8Bit(name);
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    // A name that starts with a dot (dot 0) or has no dot at all is resolved instead.
    if (dot > 0)
        return host.mid(dot + 1);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    // Without a dot, the resolver's canonical name supplies the domain. For example, host "db1"
    // with canonical name "DB1.corp.example" gives "corp.example", since the match ignores case.
    if (::getaddrinfo(name, nullptr, &hints, &result) != 0 || !result)
        return {};
    const QString canonical =
        result->ai_canonname ? QString::fromLocal8Bit(result->ai_canonname) : QString();
    ::freeaddrinfo(result);
    const QString prefix = host + QLatin1Char('.');
    // When the canonical name is not the host name plus a domain, as with an alias that points
    // elsewhere, no domain is returned.
    if (!canonical.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    return canonical.mid(prefix.size());
}

namespace {

// The passwd entry of the effective user: login name and GECOS field.
bool passwdEntry(QString* login, QString* gecos) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The entry must fit in the 16384-byte buffer; an unknown user or a longer entry makes the
    // lookup fail and return false. Either output pointer may be null to skip that field.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (login)
        *login = QString::fromLocal8Bit(found->pw_name);
    if (gecos)
        *gecos = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "");
    return true;
}

} // namespace

QString userName() {
    QString login;
    if (passwdEntry(&login, nullptr))
        return login;
    return qEnvironmentVariable("USER");
}

QString userFullName() {
    QString gecos;
    if (!passwdEntry(nullptr, &gecos))
        return {};
    // GECOS is comma-separated, and only its first part is returned; for example, "Full
    // Name,Room,Phone" gives "Full Name".
    return gecos.section(QLatin1Char(','), 0, 0).trimmed();
}

QString osPrettyName() {
    QString path = qEnvironmentVariable("QUORVANE_OS_RELEASE");
    // The override variable wins. Otherwise /etc/os-release is used, and /usr/lib/os-release only
    // when the first is absent. A missing file gives empty text and so an empty name.
    if (path.isEmpty())
        path = QFile::exists(QStringLiteral("/etc/os-release"))
                   ? QStringLiteral("/etc/os-release")
                   : QStringLiteral("/usr/lib/os-release");
    return parseOsPrettyName(readFile(path));
}

QString parseOsPrettyName(const QString& osReleaseText) {
    QHash<QString, QString> values;
    for (const QString& rawLine : osReleaseText.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Comment lines and lines without a key before '=' are skipped; a key that repeats later
        // overwrites the earlier value.
        if (line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        values.insert(line.left(eq).trimmed(), unquote(line.mid(eq + 1)));
    }
    const QString pretty = values.value(QStringLiteral("PRETTY_NAME"));
    if (!pretty.isEmpty())
        return pretty;
    // Trimming removes the joining space when NAME or VERSION is absent; when both are absent the
    // result is empty.
    return (values.value(QStringLiteral("NAME")) + QLatin1Char(' ') +
            values.value(QStringLiteral("VERSION")))
        .trimmed();
}

bool is64BitOperatingSystem() {
    utsname info{};
    if (::uname(&info) != 0)
        return false;
    // Any machine name that contains "64" counts, such as "x86_64" or "aarch64"; "armv7l" does
    // not, and a failing uname gives false.
    return QByteArray(info.machine).contains("64");
}

} // namespace platform::machine
