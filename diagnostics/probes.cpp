#include "probes.h"

#include "platform/http.h"
#include "platform/machine.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "probe_helpers.h"
#include "settings/ini_store.h"
#include "settings/server_addresses.h"
#include "spine/program_values.h"
#include "spine/traced.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>
#include <array>

// The probes fail in one of three ways:
//  - errors skipped: the probe catches everything itself and keeps its
//    failure value, without a report (names, office, BusinessObjects, Crystal);
//  - standard handler: the work runs in Traced steps, so a run error is
//    reported and answered (databases, computer info, IP, HTTP, registry keys);
//  - no handler: plain code, a run error goes to the caller's handler
//    (GetCPUInfo, GetPCName).

namespace modLogging {
namespace {

const QString NotInstalled = QStringLiteral("Not installed");        // office probes
const QString NotInstalledCapital = QStringLiteral("Not Installed"); // BusinessObjects, Crystal

// The folder of the office suite's program files.
QString officeFolder() {
    const QString folder = qEnvironmentVariable("QUORVANE_OFFICE_DIR");
    return folder.isEmpty() ? QStringLiteral("/usr/lib/libreoffice/program") : folder;
}

// The office suite's product version: versionrc's MsiProductVersion where the
// suite's own builds record it, otherwise the number that ends bootstraprc's
// ProductKey ("LibreOffice 7.4"), which is all Debian's builds carry.
QString officeSuiteVersion(const QDir& folder) {
    const QString version = platform::profile::readString(
        QStringLiteral("Version"), QStringLiteral("MsiProductVersion"),
        folder.filePath(QStringLiteral("versionrc")));
    if (!version.isEmpty())
        return version;
    const QString productKey =
        platform::profile::readString(QStringLiteral("Bootstrap"), QStringLiteral("ProductKey"),
                                      folder.filePath(QStringLiteral("bootstraprc")));
    const QString last = productKey.section(QLatin1Char(' '), -1);
    return !last.isEmpty() && last.front().isDigit() ? last : QString();
}

// The version of one office application, found without starting it: the
// application is present when its component library is installed, and its
// version is the suite's product version. "Not installed" when the library
// is missing; "" when it is present but no version is recorded.
QString officeApplicationVersion(const char* library) {
    QString result = NotInstalled;
    try {
        const QDir folder(officeFolder());
        if (!QFileInfo::exists(folder.filePath(QString::fromLatin1(library))))
            return result;
        result = ShortVersion(officeSuiteVersion(folder));
    } catch (...) {
        // Errors are skipped; the result keeps what it holds.
    }
    return result;
}

// The version resource of a file; "" when there is none. Windows version
// resources are not read here, so every file answers "".
QString fileVersion(const QString& path) {
    Q_UNUSED(path);
    return {};
}

QString rootName(unsigned int root) {
    switch (root) {
    case 0x80000000u:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case 0x80000001u:
        return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case 0x80000003u:
        return QStringLiteral("HKEY_USERS");
    case 0x80000005u:
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    default:
        return {};
    }
}

template <typename Read> QString nameOrEmpty(const char* traceName, Read read) {
    Traced proc(traceName);
    try {
        return read();
    } catch (...) {
        return {};
    }
}

} // namespace

QString ComputerName() {
    return nameOrEmpty("modLogging.ComputerName", platform::machine::hostName);
}

QString DomainName() {
    return nameOrEmpty("modLogging.DomainName", platform::machine::domainName);
}

QString UserName() {
    return nameOrEmpty("modLogging.UserName", platform::machine::userName);
}

void GetComputerInfo() {
    Traced proc("modLogging.GetComputerInfo");
    ProgramValues& values = program();
    proc.step([&] { values.computerName = modErrorHandler::GetPCName(); });
    proc.step([&] {
        values.osName =
            modFunctions::RegKeyRead(
                QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
                               "NT\\CurrentVersion\\ProductName")) +
            QLatin1Char(' ') +
            modFunctions::RegKeyRead(QStringLiteral(
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\CSDVersion"));
    });
    proc.step([&] { values.processorInfo = modErrorHandler::GetCPUInfo(); });
    proc.step([&] { values.excelVersion = GetExcelVersion(); });
    proc.step([&] { values.outlookVersion = GetOutlookVersion(); });
    proc.step([&] { values.accessVersion = GetAccessVersion(); });
    proc.step([&] { values.wordVersion = GetWordVersion(); });
}

void CheckDatabases() {
    Traced proc("modLogging.CheckDatabases");
    ProgramValues& values = program();
    proc.step([&] {
        values.sqlServerVersion = modFunctions::RegKeyRead(QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer\\CurrentVersion\\"
            "CurrentVersion"));
    });
    proc.step([&] {
        values.pervasiveVersion = modFunctions::RegKeyRead(QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Pervasive Software\\Products\\Pervasive.SQL NT "
            "Server\\InstallInfo\\VersionLevel"));
    });
}

QString GetExcelVersion() {
    Traced proc("modLogging.GetExcelVersion");
    return officeApplicationVersion("libsclo.so");
}

// Outlook's part is played by the program's own mail transport: it counts as
// installed when a mail server is configured in the settings file.
QString GetOutlookVersion() {
    Traced proc("modLogging.GetOutlookVersion");
    QString result = NotInstalled;
    try {
        const QString file = program().settingsFile;
        if (!file.isEmpty() &&
            !platform::profile::readString(QStringLiteral("Mail"), QStringLiteral("Server"), file)
                 .trimmed()
                 .isEmpty())
            result = QStringLiteral("Configured");
    } catch (...) {
        // Errors are skipped; an unreadable settings file means no mail server.
    }
    return result;
}

QString GetAccessVersion() {
    Traced proc("modLogging.GetAccessVersion");
    return officeApplicationVersion("libdbulo.so");
}

// The word processor is looked up like the others: it is never attached to
// or started, so there is no "not running" answer that could count as
// present, and no running instance is ever closed.
QString GetWordVersion() {
    Traced proc("modLogging.GetWordVersion");
    return officeApplicationVersion("libswlo.so");
}

QString GetBusinessObjVersion() {
    Traced proc("modLogging.GetBusinessObjVersion");
    struct Release {
        const char* key;
        const char* name;
    };
    // Newest first; the first key found wins.
    static constexpr std::array<Release, 10> releases = {{
        {"Software\\Wow6432Node\\SAP BusinessObjects\\Suite XI 4.0", "2011 (64-bit)"},
        {"Software\\SAP BusinessObjects\\Suite XI 4.0\\", "2011 (32-bit)"},
        {"Software\\Wow6432Node\\Business Objects\\Suite 12.0", "2008 (64-bit)"},
        {"Software\\Business Objects\\Suite 12.0", "2008 (32-bit)"},
        {"Software\\Wow6432Node\\Business Objects\\Suite 11.5", "XI Release 2 (64-bit)"},
        {"SOFTWARE\\Business Objects\\Suite 11.5", "XI Release 2 (32-bit)"},
        {"Software\\Wow6432Node\\Business Objects\\Suite 11.0", "XI (64-bit)"},
        {"Software\\Business Objects\\Suite 11.0", "XI (32-bit)"},
        {"Software\\Crystal Decisions\\10.0", "10"},
        {"Software\\Crystal Decisions\\9.0", "9"},
    }};
    try {
        for (const Release& release : releases) {
            if (RegKeyExists(HKEY_LOCAL_MACHINE, QString::fromLatin1(release.key)))
                return QString::fromLatin1(release.name);
        }
    } catch (...) {
        // Errors are skipped.
    }
    return NotInstalledCapital;
}

QString GetCrystalVersion() {
    Traced proc("modLogging.GetCrystalVersion");
    QString result = NotInstalledCapital;
    try {
        const QString file = Is64bit() ? QStringLiteral("C:\\windows\\syswow64\\crpe32.dll")
                                       : QStringLiteral("C:\\windows\\system32\\crpe32.dll");
        const QString version = fileVersion(file);
        if (!version.isEmpty())
            result = version;
    } catch (...) {
        // Errors are skipped.
    }
    return result;
}

bool Is64bit() {
    Traced proc("modLogging.Is64bit");
    bool result = false;
    proc.step([&] { result = platform::machine::is64BitOperatingSystem(); });
    return result;
}

bool RegKeyExists(unsigned int root, const QString& key) {
    Traced proc("modLogging.RegKeyExists");
    bool result = false;
    proc.step([&] {
        const QString name = rootName(root);
        result = !name.isEmpty() && platform::registry::keyExists(name, key);
    });
    return result;
}

QString ReturnHTML(const QString& url) {
    Traced proc("modLogging.ReturnHTML");
    QString text;
    proc.step([&] {
        const platform::http::Response response = platform::http::get(QUrl(url));
        if (!response.transferred)
            raiseError(err::NetworkFailure, response.errorText);
        text = detail::decodeBody(response.body);
    });
    return text;
}

QString GetExternalIP(int timeoutMs) {
    Traced proc("modLogging.GetExternalIP");
    QString result = QStringLiteral("Error");
    proc.step([&] {
        // An echo service that is down or silent is not a fault of the
        // program: the probe answers "Error" and asks nothing.
        if (timeoutMs <= 0)
            return;
        const platform::http::Response response =
            platform::http::get(settings::serverAddress(settings::Server::IpEcho), {}, timeoutMs);
        if (response.transferred)
            result = ParseExternalIP(detail::decodeBody(response.body));
    });
    return result;
}

QString getIP() {
    Traced proc("modLogging.getIP");
    QString result;
    proc.step([&] { result = detail::lastAdapterAddress(platform::machine::ipEnabledAdapters()); });
    return result;
}

QString IPAddressText() {
    const QString address = getIP();
    return address.isEmpty() ? QStringLiteral("No network connection") : address;
}

QString ParseExternalIP(const QString& page) {
    const QString error = QStringLiteral("Error");
    const QLatin1String marker("Address: ");
    // A page without the marker has no address in it; searching on from the
    // marker's would-be end would hand back a piece of the page instead.
    const qsizetype markerAt = page.indexOf(marker);
    if (markerAt < 0)
        return error;
    const qsizetype start = markerAt + marker.size();
    qsizetype end = page.indexOf(QLatin1Char(','), start);
    if (end < 0)
        end = page.indexOf(QLatin1Char('<'), start);
    if (end < 0)
        return error;
    return page.mid(start, end - start);
}

QString ShortVersion(const QString& version) {
    const qsizetype point = version.indexOf(QLatin1Char('.'));
    if (point < 0)
        return version.left(1);
    return version.left(point + 2);
}

namespace detail {

QString lastAdapterAddress(const QList<platform::machine::Adapter>& adapters) {
    QString address;
    for (const platform::machine::Adapter& adapter : adapters)
        address = adapter.addresses.value(0);
    return address;
}

QString decodeBody(const QByteArray& body) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(body);
}

} // namespace detail
} // namespace modLogging

namespace modErrorHandler {

QString GetPCName() {
    Traced proc("modErrorHandler.GetPCName");
    return modINI::Registry_Read(
        QStringLiteral(
            "HKEY_LOCAL_"
            "MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName"),
        QStringLiteral("ComputerName"));
}

QString GetCPUInfo() {
    Traced proc("modErrorHandler.GetCPUInfo");
    ProgramValues& values = program();
    QString result;
    values.processorDescription.clear();
    const QList<platform::machine::Processor> processors = platform::machine::processors();
    for (const platform::machine::Processor& processor : processors) {
        result += processor.name + processor.family + QStringLiteral(", ") + processor.manufacturer;
        values.processorDescription += processor.description;
        values.processorSpeed = processor.clockSpeedMhz + QStringLiteral(" Mhz");
    }
    return result;
}

} // namespace modErrorHandler
