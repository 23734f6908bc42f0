/*
 * Checks the registry emulation, which answers a fixed set of registry paths from facts about the
 * machine. An INI file named by QUORVANE_REGISTRY can add keys and replace values. The fixture
 * writes its files into a temporary folder and pins both environment variables. Each test
 * therefore starts without an override and with a known system name. Lookups are expected to
 * ignore case, accept HKLM for HKEY_LOCAL_MACHINE and allow a trailing backslash.
 */
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/env_guard.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

namespace registry = platform::registry;

const QString CurrentVersion =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");

using platform::testing::EnvGuard;

class RegistryTest : public ::testing::Test {
protected:
    // Declared first because members are initialized in declaration order, and osRelease's
    // initializer calls write, which needs this folder.
    QTemporaryDir folder;
    EnvGuard noOverride{"QUORVANE_REGISTRY", QString()};
    // The PRETTY_NAME in this file becomes the ProductName value read below.
    EnvGuard osRelease{"QUORVANE_OS_RELEASE", write("os-release", "PRETTY_NAME=\"Test OS 7\"\n")};

    // Returns the file's path whether or not the write succeeded.
    QString write(const char* name, const QByteArray& bytes) {
        const QString file = folder.filePath(QString::fromUtf8(name));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
        return file;
    }
};

TEST_F(RegistryTest, AnswersThePlatformFactsAndNothingElse) {
    // Given one argument, the last part of the path is the value name; given two, the second
    // argument names the value.
    EXPECT_EQ(registry::readValue(CurrentVersion + QStringLiteral("\\ProductName")),
              QStringLiteral("Test OS 7"));
    EXPECT_EQ(registry::readValue(QStringLiteral("hklm\\software\\microsoft\\windows nt\\"
                                                 "currentversion\\"),
                                  QStringLiteral("PRODUCTNAME")),
              QStringLiteral("Test OS 7"));
    // Some values follow the live machine: RegisteredOwner is the user's full name and
    // ComputerName is the host name.
    EXPECT_EQ(registry::readValue(CurrentVersion, QStringLiteral("RegisteredOwner")),
              platform::machine::userFullName());
    const QString computerName = registry::readValue(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\"
                       "ActiveComputerName"),
        QStringLiteral("ComputerName"));
    EXPECT_FALSE(computerName.isEmpty());
    EXPECT_EQ(computerName, platform::machine::hostName());

    // An unknown value, a known value under the wrong key, and a bare value name with no key all
    // read as an empty string.
    EXPECT_EQ(registry::readValue(CurrentVersion, QStringLiteral("CSDVersion")), QString());
    EXPECT_EQ(registry::readValue(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\"
                                                 "Windows NT\\ProductName")),
              QString());
    EXPECT_EQ(registry::readValue(QStringLiteral("ProductName")), QString());

    struct Case {
        const char* root;
        const char* key;
        bool exists;
    };
    // Parent keys of a known key exist. A partial component such as Micro, a subkey not among the
    // known ones, or another hive does not.
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", true},
        {"HKLM", "software\\microsoft\\windows nt\\currentversion\\", true},
        {"hkey_local_machine", "SOFTWARE\\Microsoft", true},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName", true},
        {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", false},
        {"HKLM", "SOFTWARE\\Micro", false},
        {"HKLM", "Software\\Business Objects\\Suite 12.0", false},
        {"HKEY_CURRENT_USER", "SOFTWARE\\Microsoft", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + "\\" + c.key);
        EXPECT_EQ(registry::keyExists(QString::fromUtf8(c.root), QString::fromUtf8(c.key)),
                  c.exists);
    }
}

TEST_F(RegistryTest, OverrideFileAddsKeysAndReplacesFacts) {
    // The override uses CRLF line ends and mixed case, and a section with no values still creates
    // its key.
    EnvGuard override{
        "QUORVANE_REGISTRY",
        write("registry.ini",
              "[HKLM\\Software\\Business Objects\\Suite 12.0]\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
              "CSDVersion=Service Pack 3\r\n"
              "ProductName=Override OS\r\n"
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\"
              "ActiveComputerName]\r\n"
              "ComputerName=\r\n"
              "[hkey_local_machine\\software\\microsoft\\windows\\currentversion\\"
              "uninstall\\corvanth\\]\r\n"
              "InstallLocation=/opt/corvanth\r\n")};

    EXPECT_EQ(registry::readValue(CurrentVersion + QStringLiteral("\\ProductName")),
              QStringLiteral("Override OS"));
    EXPECT_EQ(registry::readValue(CurrentVersion + QStringLiteral("\\CSDVersion")),
              QStringLiteral("Service Pack 3"));
    // Values the override does not name keep their machine answers.
    EXPECT_EQ(registry::readValue(CurrentVersion, QStringLiteral("RegisteredOwner")),
              platform::machine::userFullName());
    // An empty value in the override replaces the host name with an empty string.
    EXPECT_EQ(registry::readValue(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\"
                                                 "ComputerName\\ActiveComputerName\\ComputerName")),
              QString());
    EXPECT_EQ(
        registry::readValue(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
                                           "CurrentVersion\\Uninstall\\Corvanth"),
                            QStringLiteral("installlocation")),
        QStringLiteral("/opt/corvanth"));

    struct Case {
        const char* key;
        bool exists;
    };
    // A section added by the override makes its parent keys exist too, but a similar path under
    // another branch does not.
    const Case cases[] = {
        {"Software\\Business Objects\\Suite 12.0", true},
        {"SOFTWARE\\BUSINESS OBJECTS\\SUITE 12.0\\", true},
        {"Software\\Business Objects", true},
        {"Software\\Business Objects\\Suite 11.5", false},
        {"Software\\Wow6432Node\\Business Objects\\Suite 12.0", false},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvanth", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(
            registry::keyExists(QStringLiteral("HKEY_LOCAL_MACHINE"), QString::fromUtf8(c.key)),
            c.exists);
    }
}

TEST_F(RegistryTest, UnreadableOverrideFileReadsAsEmpty) {
    // A folder in place of the file acts as an empty override: the built-in facts still answer and
    // no added key appears.
    EnvGuard override{"QUORVANE_REGISTRY", folder.path()}; // a folder cannot be read as a file
    EXPECT_EQ(registry::readValue(CurrentVersion, QStringLiteral("ProductName")),
              QStringLiteral("Test OS 7"));
    EXPECT_FALSE(registry::keyExists(QStringLiteral("HKLM"), QStringLiteral("Software\\Nothing")));
}

} // namespace
