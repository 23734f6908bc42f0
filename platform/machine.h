#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Facts about this computer that Windows gives through WMI and ADSI.
namespace platform::machine {

// One physical processor (package), as WMI's Win32_Processor describes it.
struct Processor {
    QString name;          // "model name"
    QString family;        // "cpu family", the numeric family code
    QString manufacturer;  // "vendor_id"
    QString description;   // "<arch> Family <f> Model <m> Stepping <s>"
    QString clockSpeedMhz; // "cpu MHz", rounded to a whole number
};

// Parses /proc/cpuinfo text into one entry per physical processor ("physical
// id"), in order of first appearance; text without "physical id" counts as one
// processor per distinct package, at least one when any processor is listed.
QList<Processor> parseCpuInfo(const QString& cpuinfoText, const QString& architecture);

// The processors of this machine (reads /proc/cpuinfo, or the file named by
// QUORVANE_CPUINFO).
QList<Processor> processors();

// A network adapter that is up, not loopback and has an address.
struct Adapter {
    QString name;
    QStringList addresses; // IPv4 first, then IPv6, in the system's order
};

// The adapters in the system's enumeration order (getifaddrs).
QList<Adapter> ipEnabledAdapters();

QString hostName();     // the computer's name
QString domainName();   // DNS domain of the host, "" when none
QString userName();     // the login name
QString userFullName(); // the passwd full name (GECOS), "" when none
QString osPrettyName(); // os-release PRETTY_NAME (or NAME VERSION)
QString parseOsPrettyName(const QString& osReleaseText);
bool is64BitOperatingSystem();

} // namespace platform::machine
