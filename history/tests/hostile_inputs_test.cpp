// The files the history reads from the user (a rules file, a matrix to
// compare) are refused by name when they are no small regular file, before
// anything waits on them or reads them.

#include "history/matrix_rows.h"
#include "history/sod_rules.h"
#include "platform/run_error.h"
#include "platform/testing/hostile_files.h"
#include "platform/testing/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::testing::HostileFiles;
using platform::testing::makeHostile;

// For each kind of unusable file, the rules reader must ask exactly one question and return false,
// and the matrix reader must throw a path access error, both naming the path and the kind's own
// reason.
TEST(HostileInputs, RulesAndMatrixFilesThatAreNoSmallFileAreRefusedByName) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.csv"));
    // Every kind is made in turn at the same path, so each case reads only what makeHostile has
    // just put there.
    for (const auto& hostile : HostileFiles) {
        SCOPED_TRACE(hostile.name);
        ASSERT_TRUE(makeHostile(hostile.kind, path));

        // A fresh set of scripted dialogs for each kind, so that the asked list holds only this
        // kind's question; Ignore is the answer given to it.
        platform::testing::ScriptedDialogs dialogs;
        dialogs.answer(platform::Ignore);
        EXPECT_FALSE(history::ReadSodRules(path, {{QStringLiteral("AS")}, {}}));
        ASSERT_EQ(dialogs.asked.size(), 1);
        // The space required after the path shows the path is quoted whole and followed at once by
        // the reason.
        EXPECT_TRUE(dialogs.asked[0].text.contains(QStringLiteral("The rules file ") + path +
                                                   QLatin1Char(' ')));
        EXPECT_TRUE(dialogs.asked[0].text.contains(QLatin1String(hostile.says)))
            << dialogs.asked[0].text.toStdString();

        // The matrix reader has no false return: it must throw, and reaching the next line means
        // it read the file.
        try {
            history::readMatrixCsv(path);
            ADD_FAILURE() << "read";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), err::PathFileAccessError);
            EXPECT_TRUE(error.description().startsWith(QStringLiteral("The matrix file ") + path +
                                                       QLatin1Char(' ')));
            EXPECT_TRUE(error.description().contains(QLatin1String(hostile.says)))
                << error.description().toStdString();
        }
    }
}

// A settings file the report cannot use stops the history commands with a
// message and a failure status, before any history is opened or made.
TEST(HostileInputs, ASettingsFileTheReportCannotUseFailsTheCommand) {
    // Each case first makes the settings file its own way, then runs the report program with the
    // home variable pointing at this folder.
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral("Quorvane.ini"));
    struct Case {
        const char* name;
        std::function<void()> make;
        QString says;
    };
    std::vector<Case> cases;
    // The kind is copied into each lambda because the lambdas run after this loop has ended;
    // settings and home are captured by reference and outlive every call.
    for (const auto& hostile : HostileFiles)
        cases.push_back({hostile.name,
                         [&, kind = hostile.kind] { ASSERT_TRUE(makeHostile(kind, settings)); },
                         QStringLiteral("The settings file ") + settings + QLatin1Char(' ') +
                             QLatin1String(hostile.says)});
    // One more case beyond the hostile kinds: a Database setting of the home path, a slash and 300
    // letters, well over 254 characters.
    cases.push_back({"database path longer than 254 characters",
                     [&] {
                         // Whatever the last hostile kind left at the path is removed first, so
                         // that the ordinary file can be written.
                         platform::testing::removeAnything(settings);
                         QFile file(settings);
                         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                         file.write("[History]\r\nDatabase=" + home.path().toUtf8() + '/' +
                                    QByteArray(300, 'h') + "\r\n");
                     },
                     QStringLiteral("The setting [History] Database in %1 is").arg(settings)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVANE_HOME"), home.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        QProcess report;
        report.setProcessEnvironment(environment);
        // Listing snapshots only reads the history, yet it must still stop on settings it cannot
        // use.
        report.start(qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/quorvane-report"),
                     {QStringLiteral("--snapshots")});
        // Standard input is closed at once, so the program cannot wait on it.
        report.closeWriteChannel();
        ASSERT_TRUE(report.waitForFinished(60000));
        const QString err = QString::fromUtf8(report.readAllStandardError());
        EXPECT_EQ(report.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
        // No history database may appear in the home folder, which shows the command stopped
        // before opening or making one.
        EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("QuorvaneHistory.sqlite"))));
    }
}

} // namespace
