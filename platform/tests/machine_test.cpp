/*
 * Checks the machine facts: how cpuinfo text becomes one processor per package, how os-release
 * text becomes a display name, and that live host, user and adapter facts have the expected shape.
 * parseCpuInfo and parseOsPrettyName are fed fixed text. processors() is tested by pointing it at
 * a file through an environment variable. The live test asserts shape only, never particular
 * values.
 */
#include "platform/machine.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

namespace machine = platform::machine;

// Two packages with two logical processors each; the second package runs at
// another speed so that mixing packages up shows.
const QString TwoPackages =
    QStringLiteral("processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
                   "model name\t: Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\nstepping\t: 4\n"
                   "cpu MHz\t\t: 2100.499\nphysical id\t: 0\ncore id\t\t: 0\n\n"
                   "processor\t: 1\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
                   "model name\t: Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\nstepping\t: 4\n"
                   "cpu MHz\t\t: 999.0\nphysical id\t: 1\ncore id\t\t: 0\n\n"
                   "processor\t: 2\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
                   "model name\t: Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\nstepping\t: 4\n"
                   "cpu MHz\t\t: 2100.0\nphysical id\t: 0\ncore id\t\t: 1\n\n"
                   "processor\t: 3\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 86\n"
                   "model name\t: Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\nstepping\t: 5\n"
                   "cpu MHz\t\t: 2400.5\nphysical id\t: 1\ncore id\t\t: 1\n\n");

// A virtual machine that lists no "physical id", and a trailing block that
// describes no processor.
const QString NoPhysicalId =
    QStringLiteral("processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\nmodel\t\t: 17\n"
                   "model name\t: AMD EPYC\nstepping\t: 1\ncpu MHz\t\t: 2596.136\n\n"
                   "processor\t: 1\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\nmodel\t\t: 17\n"
                   "model name\t: AMD EPYC\nstepping\t: 1\ncpu MHz\t\t: 2596.136\n\n"
                   "Hardware\t: some board\n");

TEST(MachineTest, CpuInfoGivesOneProcessorPerPackage) {
    // Four logical processors in physical ids 0, 1, 0, 1 give two entries. The second argument is
    // the architecture word that begins the description, followed by family, model and stepping.
    // The clock is given in whole megahertz, so 2100.499 becomes 2100.
    const QList<machine::Processor> two = machine::parseCpuInfo(TwoPackages, QStringLiteral("X"));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].name, QStringLiteral("Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz"));
    EXPECT_EQ(two[0].family, QStringLiteral("6"));
    EXPECT_EQ(two[0].manufacturer, QStringLiteral("GenuineIntel"));
    EXPECT_EQ(two[0].description, QStringLiteral("X Family 6 Model 85 Stepping 4"));
    EXPECT_EQ(two[0].clockSpeedMhz, QStringLiteral("2100"));
    // The second package is described by its first logical processor (number 1).
    EXPECT_EQ(two[1].description, QStringLiteral("X Family 6 Model 85 Stepping 4"));
    // 999 comes from processor 1 and not 2400 from processor 3, which also carries model 86 and
    // stepping 5: the first entry of each package wins.
    EXPECT_EQ(two[1].clockSpeedMhz, QStringLiteral("999"));

    const QList<machine::Processor> one =
        machine::parseCpuInfo(NoPhysicalId, QStringLiteral("AMD64"));
    // With no physical id, all logical processors fold into one package, and the final block
    // without a processor line adds nothing.
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].name, QStringLiteral("AMD EPYC"));
    EXPECT_EQ(one[0].family, QStringLiteral("25"));
    EXPECT_EQ(one[0].manufacturer, QStringLiteral("AuthenticAMD"));
    EXPECT_EQ(one[0].description, QStringLiteral("AMD64 Family 25 Model 17 Stepping 1"));
    EXPECT_EQ(one[0].clockSpeedMhz, QStringLiteral("2596"));

    // Empty text gives an empty list.
    EXPECT_TRUE(machine::parseCpuInfo(QString(), QStringLiteral("X")).isEmpty());
}

TEST(MachineTest, ProcessorsReadTheNamedFileAndNameTheArchitecture) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("cpuinfo"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(TwoPackages.toUtf8());
    out.close();
    // The path is set only around the call and is unset before any ASSERT can return early, so
    // later tests never read the fake file.
    qputenv("QUORVANE_CPUINFO", file.toUtf8());
    const QList<machine::Processor> found = machine::processors();
    qunsetenv("QUORVANE_CPUINFO");

    ASSERT_EQ(found.size(), 2);
    const QString arch = QSysInfo::currentCpuArchitecture();
    // The expected architecture word: x86_64 is expected under another name, and any other value
    // as QSysInfo gives it.
    const QString expected = arch == QStringLiteral("x86_64") ? QStringLiteral("Intel64") : arch;
    EXPECT_EQ(found[1].description, expected + QStringLiteral(" Family 6 Model 85 Stepping 4"));
}

TEST(MachineTest, OsPrettyNameFromOsRelease) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    // PRETTY_NAME wins when it is present and not empty. Matching double or single quotes are
    // stripped, and a backslash keeps a quote. Without PRETTY_NAME, NAME and VERSION are joined
    // with a space, and with neither the result is empty. Comment and blank lines are skipped.
    const Case cases[] = {
        {"pretty name quoted",
         "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"unquoted, comments, blanks", "# generated\n\nPRETTY_NAME=Alpine\n", "Alpine"},
        {"single quotes", "PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
        {"escaped quote", "PRETTY_NAME=\"Say \\\"hi\\\" OS\"\n", "Say \"hi\" OS"},
        {"name and version", "NAME=\"Fedora Linux\"\nVERSION=\"39 (Workstation Edition)\"\n",
         "Fedora Linux 39 (Workstation Edition)"},
        {"empty pretty name falls back", "PRETTY_NAME=\"\"\nNAME=Gentoo\n", "Gentoo"},
        {"nothing known", "ID=x\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(machine::parseOsPrettyName(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(MachineTest, LiveFactsAreWellFormed) {
    const QString host = machine::hostName();
    EXPECT_FALSE(host.isEmpty());
    // The short host name, without any domain parts.
    EXPECT_FALSE(host.contains(QLatin1Char('.')));
    EXPECT_NE(machine::domainName(), QStringLiteral("(none)"));
    EXPECT_FALSE(machine::userName().isEmpty());
    EXPECT_FALSE(machine::userFullName().contains(QLatin1Char(',')));

    // Each adapter listed has an address and is not the loopback lo. Within an adapter, IPv4
    // addresses (those without a colon) come before any IPv6 one, which seenIpv6 tracks.
    for (const machine::Adapter& adapter : machine::ipEnabledAdapters()) {
        SCOPED_TRACE(adapter.name.toStdString());
        EXPECT_NE(adapter.name, QStringLiteral("lo"));
        ASSERT_FALSE(adapter.addresses.isEmpty());
        bool seenIpv6 = false;
        for (const QString& address : adapter.addresses) {
            const bool ipv6 = address.contains(QLatin1Char(':'));
            EXPECT_FALSE(seenIpv6 && !ipv6) << "IPv4 after IPv6: " << address.toStdString();
            seenIpv6 = seenIpv6 || ipv6;
        }
    }
}

} // namespace
