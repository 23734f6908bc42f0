/*
 * Checks the INI settings store and the settings table built on it. Values written with INIWrite
 * read back case-insensitively. Plain reads cut long values to 254 characters, while INIReadWhole
 * and path settings raise a RunError instead. Failed writes go through the error handler's dialog,
 * whose scripted answer decides between giving up and retrying. Flag text is read as a number, and
 * each settings row is checked against its own reading rule. Each fixture run gets its own
 * temporary folder and scripted dialogs, and most cases end by checking that nobody was asked
 * anything.
 */
#include "platform/run_error.h"
#include "platform/testing/scripted_dialogs.h"
#include "settings/ini_store.h"
#include "settings/settings_keys.h"
#include "spine/error_handler.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::testing::ScriptedDialogs;

// Each test gets a fresh temporary folder, so the INI file starts out absent. The ScriptedDialogs
// member collects the questions asked in asked and replies with whatever answer() last set.
class IniStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    // The path is only built here and no file is created, so the first read in a test finds
    // nothing.
    QString file() const { return folder.filePath(QStringLiteral("Quorvane.ini")); }
};

TEST_F(IniStoreTest, WrittenValuesReadBackAndLongOnesAreCut) {
    const QString section = QStringLiteral("Options");
    // Reading a missing file or key gives empty text, with no error and no dialog.
    EXPECT_EQ(modINI::INIRead(section, QStringLiteral("SplashScreen"), file()), QString());
    ASSERT_TRUE(
        modINI::INIWrite(section, QStringLiteral("SplashScreen"), QStringLiteral("0"), file()));
    // The write used Options/SplashScreen and the read uses OPTIONS/splashscreen, so section and
    // key are matched regardless of case.
    EXPECT_EQ(modINI::INIRead(QStringLiteral("OPTIONS"), QStringLiteral("splashscreen"), file()),
              QStringLiteral("0"));

    // A 300-character value is written whole, but INIRead hands back only its first 254
    // characters.
    const QString longValue(300, QLatin1Char('x'));
    ASSERT_TRUE(modINI::INIWrite(section, QStringLiteral("SupportEmail"), longValue, file()));
    EXPECT_EQ(modINI::INIRead(section, QStringLiteral("SupportEmail"), file()),
              longValue.left(254));

    // Writing an empty value leaves the key reading as empty text again.
    ASSERT_TRUE(modINI::INIWrite(section, QStringLiteral("SupportEmail"), QString(), file()));
    EXPECT_EQ(modINI::INIRead(section, QStringLiteral("SupportEmail"), file()), QString());
    // None of the successful calls above may have shown a dialog.
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_F(IniStoreTest, OurOwnPathsAreReadWholeOrRefusedNeverCut) {
    const QString section = QStringLiteral("History");
    const QString key = QStringLiteral("Database");
    // Each value is "/srv/" plus length - 5 letters, so its size equals length. Values up to
    // MaxValueLength must come back whole, and longer ones must throw rather than arrive cut.
    for (const int length : {254, 255, 400}) {
        SCOPED_TRACE(length);
        const QString value = QStringLiteral("/srv/") + QString(length - 5, QLatin1Char('h'));
        ASSERT_TRUE(modINI::INIWrite(section, key, value, file()));
        if (length <= modINI::MaxValueLength) {
            EXPECT_EQ(modINI::INIReadWhole(section, key, file()), value);
            continue;
        }
        try {
            modINI::INIReadWhole(section, key, file());
            ADD_FAILURE() << "a cut path was used";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), err::InvalidProcedureCall);
            EXPECT_TRUE(error.description().startsWith(
                QStringLiteral("The setting [History] Database in %1 is %2 characters long")
                    .arg(file())
                    .arg(length)))
                << error.description().toStdString();
        }
    }
    // A NUL would cut the path at every system call: refused, not cut.
    ASSERT_TRUE(modINI::INIWrite(
        section, key,
        QStringLiteral("/srv/history.sqlite") + QChar(0) + QStringLiteral("/elsewhere"), file()));
    try {
        modINI::INIReadWhole(section, key, file());
        ADD_FAILURE() << "a path with a NUL was used";
    } catch (const RunError& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("holds a NUL character")))
            << error.description().toStdString();
    }
    // A relative path would be taken from wherever the program was started.
    const struct {
        const char* value;
        bool used;
    } paths[] = {{"history.sqlite", false},
                 {"../shared/history.sqlite", false},
                 {"/srv/history.sqlite", true},
                 {"postgresql://db.example/history", true},
                 {"", true}};
    // Both bare and ../ relative names are refused. Absolute paths, URL-like values and the empty
    // value are returned exactly as stored.
    for (const auto& path : paths) {
        SCOPED_TRACE(path.value);
        ASSERT_TRUE(modINI::INIWrite(section, key, QString::fromLatin1(path.value), file()));
        if (path.used) {
            EXPECT_EQ(settings::readFilePath(settings::key::HistoryDatabase, file()),
                      QString::fromLatin1(path.value));
            continue;
        }
        try {
            settings::readFilePath(settings::key::HistoryDatabase, file());
            ADD_FAILURE() << "a relative path was used";
        } catch (const RunError& error) {
            EXPECT_TRUE(error.description().contains(QStringLiteral("relative path")))
                << error.description().toStdString();
        }
    }
    // A settings file that cannot be read goes to the caller as well, and
    // nothing is asked.
    ASSERT_TRUE(QFile::remove(file()));
    // A folder with the file's name keeps the settings file from being opened as a file.
    ASSERT_TRUE(QDir().mkdir(file()));
    EXPECT_THROW(modINI::INIReadWhole(section, key, file()), RunError);
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_F(IniStoreTest, FailedWriteIsReportedAndAnsweredNotClaimedAsSaved) {
    struct Case {
        const char* name;
        QString path;
        int errorNumber;
    };
    // The file is created holding SplashScreen=1 and then left readable only, so a later write to
    // it fails.
    QFile readOnly(file());
    ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
    readOnly.write("[Options]\r\nSplashScreen=1\r\n");
    readOnly.close();
    readOnly.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);

    // Each case names the error number that the dialog text must show for that kind of failure.
    const Case cases[] = {
        {"read-only file", file(), 70},
        {"missing folder", folder.filePath(QStringLiteral("no/such/Quorvane.ini")), 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.asked.clear();
        // With Ignore as the answer, INIWrite gives up after exactly one question and returns
        // false instead of claiming the value was saved.
        dialogs.answer(platform::Ignore);
        EXPECT_FALSE(modINI::INIWrite(QStringLiteral("Options"), QStringLiteral("SplashScreen"),
                                      QStringLiteral("0"), c.path));
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_TRUE(dialogs.asked.front().text.contains(
            QStringLiteral("Error Number: %1").arg(c.errorNumber)));
        // The dialog also names the failing procedure as modINI.INIWrite.
        EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("modINI.INIWrite")));
    }
    // The ignored write left the stored value at its earlier 1.
    EXPECT_EQ(modINI::INIRead(QStringLiteral("Options"), QStringLiteral("SplashScreen"), file()),
              QStringLiteral("1"));
}

TEST_F(IniStoreTest, RetryAfterTheCauseIsFixedSaves) {
    const QString path = folder.filePath(QStringLiteral("later/Quorvane.ini"));
    dialogs.answer(platform::Retry);
    // The user creates the folder while the error dialog is open.
    auto previous = modErrorHandler::SetRecorder([&](const modErrorHandler::ErrorEvent& event) {
        // The folder exists by the time the scripted Retry comes back, so the retried write finds
        // it. The replacement still calls AskUser itself, so the question is counted.
        QDir(folder.path()).mkdir(QStringLiteral("later"));
        return modErrorHandler::AskUser(modErrorHandler::ErrorSummary(event), event.buttons);
    });
    EXPECT_TRUE(modINI::INIWrite(QStringLiteral("Options"), QStringLiteral("LogTimers"),
                                 QStringLiteral("1"), path));
    // The recorder is program-wide state, so the earlier one is put back before later tests run.
    modErrorHandler::SetRecorder(previous);
    // Only one question was asked, because the attempt after Retry succeeded.
    EXPECT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(modINI::INIRead(QStringLiteral("Options"), QStringLiteral("LogTimers"), path),
              QStringLiteral("1"));
}

// Leading zeros, a leading space and a decimal point are all read as numbers, and empty text
// counts as 0.
TEST(FlagValue, ReadsTextAsANumber) {
    const std::pair<const char*, int> numbers[] = {
        {"1", 1}, {"01", 1}, {" 1", 1}, {"0", 0}, {"", 0}, {"2", 2}, {"1.0", 1},
    };
    for (const auto& [text, value] : numbers)
        EXPECT_EQ(settings::flagValue(QString::fromLatin1(text)), value) << text;
    // Text that is not a number raises a RunError numbered 13 rather than reading as 0.
    for (const char* text : {"yes", "1x", "--"}) {
        try {
            settings::flagValue(QString::fromLatin1(text));
            ADD_FAILURE() << text << " read as a number";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), 13) << text;
        }
    }
}

// Only a numeric value of exactly one is on: "1.0" is on, while "1.5", "0.9" and "2" are off.
TEST(FlagValue, OnOnlyWhenTheNumberIsOne) {
    const std::pair<const char*, bool> flags[] = {
        {"1", true},    {"01", true}, {" 1", true}, {"1.0", true}, {"1.5", false},
        {"0.9", false}, {"2", false}, {"0", false}, {"", false},
    };
    for (const auto& [text, on] : flags)
        EXPECT_EQ(settings::isFlagOn(QString::fromLatin1(text)), on) << text;
    // Non-numeric text throws here as well instead of reading as off.
    EXPECT_THROW(settings::isFlagOn(QStringLiteral("yes")), RunError);
}

TEST(RegistryRead, MissingValueIsEmptyWithoutAMessage) {
    // This is not a fixture test, so it makes its own ScriptedDialogs to catch any dialog.
    ScriptedDialogs dialogs;
    EXPECT_EQ(modINI::Registry_Read(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Nowhere"),
                                    QStringLiteral("Nothing")),
              QString());
    EXPECT_EQ(modFunctions::RegKeyRead(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Nowhere\\X")),
              QString());
    EXPECT_EQ(dialogs.asked.size(), 0);
}

} // namespace

// Each setting is read by the rule of its row: the session log's timers only
// on an exact "1", the other flags as numbers, paths refused when cut, server
// addresses falling back to their defaults.
TEST_F(IniStoreTest, EachSettingIsReadByItsOwnRule) {
    struct Case {
        const settings::Setting& setting;
        const char* stored;
        bool on;
    };
    // LogTimers is on only for the exact text "1" and does not throw on "yes". The other flags use
    // the numeric reading, so "01", " 1" and "1.0" are on there.
    const Case flags[] = {
        {settings::key::LogTimers, "1", true},
        {settings::key::LogTimers, "01", false},
        {settings::key::LogTimers, "1.0", false},
        {settings::key::LogTimers, "yes", false},
        {settings::key::SplashScreen, "01", true},
        {settings::key::SplashScreen, "2", false},
        {settings::key::AutoUpdateCheck, " 1", true},
        {settings::key::AutoUpdateCheck, "", false},
        {settings::key::ShowTipsAtStartup, "1.0", true},
    };
    for (const Case& c : flags) {
        ASSERT_TRUE(settings::write(c.setting, QString::fromLatin1(c.stored), file()));
        EXPECT_EQ(settings::isOn(c.setting, file()), c.on)
            << c.setting.key.toStdString() << "=" << c.stored;
    }

    const QString longPath(300, QLatin1Char('p'));
    // Every setting in the table gets a 300-character value. Rows read Whole must throw, and the
    // others come back cut to MaxValueLength.
    for (const settings::Setting* setting : settings::allSettings()) {
        ASSERT_TRUE(settings::write(*setting, longPath, file()));
        if (setting->reading == settings::Reading::Whole) {
            EXPECT_THROW(settings::read(*setting, file()), RunError) << setting->key.toStdString();
        } else {
            EXPECT_EQ(settings::read(*setting, file()).size(), modINI::MaxValueLength)
                << setting->key.toStdString();
        }
    }

    // A value of only spaces counts as unset for IpEchoServer, which then reads as its fallback.
    ASSERT_TRUE(settings::write(settings::key::IpEchoServer, QStringLiteral("  "), file()));
    EXPECT_EQ(settings::read(settings::key::IpEchoServer, file()),
              settings::key::IpEchoServer.fallback);
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST(SettingsTable, NamesEachKeyOnceAndWritesOnlyFlagDefaults) {
    QSet<QString> seen;
    for (const settings::Setting* setting : settings::allSettings()) {
        // Section and key are compared lowercased, matching the case-insensitive lookup, so two
        // rows differing only in case count as the same key.
        const QString name = setting->section.toLower() + u'/' + setting->key.toLower();
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen.insert(name);
        // A row that writes a startup default must hold text that flagValue reads as a number.
        if (!setting->startupDefault.isNull()) {
            EXPECT_NO_THROW(settings::flagValue(setting->startupDefault)) << name.toStdString();
        }
    }
}
