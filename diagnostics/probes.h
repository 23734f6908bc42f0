#pragma once

#include <QString>

// Small procedures that find out facts about the machine. The start-up
// sequence runs the expensive ones once and keeps their answers in
// program(); the logs call the cheap ones again.
namespace modLogging {

// Names; "" on failure.
QString ComputerName();
QString DomainName();
QString UserName();

// Sets computer name, operating-system name, processor info and the four
// office versions of program().
void GetComputerInfo();
// Sets the SQL Server and Pervasive versions of program().
void CheckDatabases();

// "Not installed" when the application is missing, else "major.minor"
// (the mail transport answers "Configured" when a mail server is set).
QString GetExcelVersion();   // the spreadsheet application (LibreOffice Calc)
QString GetOutlookVersion(); // the mail transport, when a mail server is configured
QString GetAccessVersion();  // the database application (LibreOffice Base)
QString GetWordVersion();    // the word processor (LibreOffice Writer)

// "Not Installed" (capital I) when nothing is found.
QString GetBusinessObjVersion();
QString GetCrystalVersion();

bool Is64bit();

// Registry roots as Windows numbers them.
inline constexpr unsigned int HKEY_LOCAL_MACHINE = 0x80000002u;
bool RegKeyExists(unsigned int root, const QString& key);

// The body of a GET of url as text. A failed transfer is a run error.
QString ReturnHTML(const QString& url);
// The caller's public address from the IP-echo page; "Error" when the page
// has none, or when the service cannot be reached within timeoutMs (which is
// not reported: the answer says it).
QString GetExternalIP(int timeoutMs = 5000);
// The first address of the last IP-enabled adapter; "" when none.
QString getIP();
// The machine's address as the session and error logs show it: getIP, or
// "No network connection" when no adapter has one. Whether the maker's site
// answers does not change the machine's own address.
QString IPAddressText();

// The address in an IP-echo page: the text after "Address: " up to the first
// "," after it, or else up to the first "<"; "Error" when neither follows.
QString ParseExternalIP(const QString& page);

// The office version text of a version string: cut after the first
// character that follows its first "." ("16.0.0.4266" gives "16.0").
QString ShortVersion(const QString& version);

} // namespace modLogging

namespace modErrorHandler {

// The computer's active name through the registry; "" when missing.
QString GetPCName();
// Name, family code, ", " and manufacturer of each processor; also sets the
// processor description and speed of program().
QString GetCPUInfo();

} // namespace modErrorHandler
