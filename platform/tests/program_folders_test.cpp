/*
 * Checks how the program chooses where its settings, state, history and data live. Most cases go
 * through the pure decision `program_folders::decide`: each is given an Environment value, and the
 * result is compared field by field with the expected Folders. The other tests call the live
 * accessors, which read the real environment. Those tests pin variables with EnvGuard locals that
 * last until the test ends. The last test drives `prepare` against real temporary folders and
 * matches the start of each RunError description.
 */
#include "platform/program_folders.h"
#include "platform/program_info.h"
#include "platform/run_error.h"
#include "platform/testing/env_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using program_folders::Environment;
using program_folders::Folders;

TEST(ProgramFoldersTest, EachWayOfRunningHasItsFolders) {
    const QString exe = QStringLiteral("/opt/qv/bin");
    const QString share = QStringLiteral("/opt/qv/bin/../share/quorvane");
    const QString home = QStringLiteral("/home/ann");
    // Each Environment is filled as the executable folder, the installed data folder,
    // QUORVANE_HOME, the home folder, then XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_DATA_HOME. Each
    // Folders is filled as settings, state, history, then the data folders in search order. An
    // empty installed data folder marks a build tree, where an XDG config value is ignored. An
    // installed folder comes back cleaned, so /opt/qv/bin/../share/quorvane is listed as
    // /opt/qv/share/quorvane.
    const struct {
        const char* name;
        Environment environment;
        Folders expected;
    } cases[] = {
        {"build tree: the executable's folder for everything",
         {exe, {}, {}, home, QStringLiteral("/x/config"), {}, {}},
         {exe, exe, exe, {exe}}},
        {"installed, XDG variables unset: their defaults under the home folder",
         {exe, share, {}, home, {}, {}, {}},
         {QStringLiteral("/home/ann/.config/quorvane"),
          QStringLiteral("/home/ann/.local/state/quorvane"),
          QStringLiteral("/home/ann/.local/share/quorvane"),
          {QStringLiteral("/home/ann/.config/quorvane"),
           QStringLiteral("/opt/qv/share/quorvane")}}},
        {"installed, XDG variables set",
         {exe,
          share,
          {},
          home,
          QStringLiteral("/x/config/"),
          QStringLiteral("/x/state"),
          QStringLiteral("/x/data")},
         {QStringLiteral("/x/config/quorvane"),
          QStringLiteral("/x/state/quorvane"),
          QStringLiteral("/x/data/quorvane"),
          {QStringLiteral("/x/config/quorvane"), QStringLiteral("/opt/qv/share/quorvane")}}},
        {"installed, relative XDG variables are ignored",
         {exe,
          share,
          {},
          home,
          QStringLiteral("config"),
          QStringLiteral("./state"),
          QStringLiteral("data/")},
         {QStringLiteral("/home/ann/.config/quorvane"),
          QStringLiteral("/home/ann/.local/state/quorvane"),
          QStringLiteral("/home/ann/.local/share/quorvane"),
          {QStringLiteral("/home/ann/.config/quorvane"),
           QStringLiteral("/opt/qv/share/quorvane")}}},
        {"QUORVANE_HOME over the build tree: the data beside the program as fallback",
         {exe, {}, QStringLiteral("/tmp/qv/"), home, QStringLiteral("/x/config"), {}, {}},
         {QStringLiteral("/tmp/qv"),
          QStringLiteral("/tmp/qv"),
          QStringLiteral("/tmp/qv"),
          {QStringLiteral("/tmp/qv"), exe}}},
        {"QUORVANE_HOME is the build tree",
         {exe, {}, exe, home, {}, {}, {}},
         {exe, exe, exe, {exe}}},
        {"QUORVANE_HOME over an installed program: the installed data as fallback",
         {exe, share, QStringLiteral("/tmp/qv"), home, QStringLiteral("/x/config"), {}, {}},
         {QStringLiteral("/tmp/qv"),
          QStringLiteral("/tmp/qv"),
          QStringLiteral("/tmp/qv"),
          {QStringLiteral("/tmp/qv"), QStringLiteral("/opt/qv/share/quorvane")}}},
    };
    // Trailing slashes are dropped: "/tmp/qv/" becomes /tmp/qv, and "/x/config/" yields
    // /x/config/quorvane. When QUORVANE_HOME is the executable's folder, the data list holds that
    // folder once, not twice. The case name is streamed into every expectation so a failure names
    // its case.
    for (const auto& c : cases) {
        const Folders got = program_folders::decide(c.environment);
        EXPECT_EQ(got.settings, c.expected.settings) << c.name;
        EXPECT_EQ(got.state, c.expected.state) << c.name;
        EXPECT_EQ(got.history, c.expected.history) << c.name;
        EXPECT_EQ(got.data, c.expected.data) << c.name;
    }
}

// The test binary runs as a build tree here, so every file sits in the executable's folder even
// though XDG_CONFIG_HOME points elsewhere.
TEST(ProgramFoldersTest, TheBuildTreeRunsFromTheExecutablesFolder) {
    // A null QString clears QUORVANE_HOME while the guard lives, so a value set in the shell
    // running the tests cannot redirect the folders.
    platform::testing::EnvGuard unset{"QUORVANE_HOME", QString()};
    platform::testing::EnvGuard config{"XDG_CONFIG_HOME", QStringLiteral("/nowhere/config")};
    const QString exe = program_info::executableFolder();
    EXPECT_EQ(program_folders::settingsFile(), exe + QStringLiteral("/Quorvane.ini"));
    EXPECT_EQ(program_folders::logsFolder(), exe + QStringLiteral("/Logs"));
    EXPECT_EQ(program_folders::messageLogFolder(), exe + QStringLiteral("/MessageLog"));
    EXPECT_EQ(program_folders::historyFile(), exe + QStringLiteral("/QuorvaneHistory.sqlite"));
}

TEST(ProgramFoldersTest, DataFilesAreFoundInTheFirstFolderHoldingThem) {
    QTemporaryDir home;
    platform::testing::EnvGuard guard{"QUORVANE_HOME", home.path()};
    // Looked for in QUORVANE_HOME, then beside the program; named where the
    // program's own copy belongs when neither has it.
    const QString exe = program_info::executableFolder();
    const QString name = QStringLiteral("no-such-data-file.txt");
    // With the file in neither folder, findDataFile still returns a path, the one beside the
    // executable, and notFoundText names both searched folders in search order.
    EXPECT_EQ(program_folders::findDataFile(name), exe + QLatin1Char('/') + name);
    EXPECT_EQ(program_folders::notFoundText(name),
              QStringLiteral("%1 was not found in %2 or %3").arg(name, home.path(), exe));
    // An empty file made in QUORVANE_HOME is enough for it to be found there ahead of the
    // executable's folder.
    QFile file(home.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(program_folders::findDataFile(name), home.filePath(name));
}

TEST(ProgramFoldersTest, PrepareMakesTheFolderOrSaysWhichOneFails) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder its owner may read and enter but not write: nothing can be made in it, which gives
    // the last two cases their failures.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const bool root = ::geteuid() == 0; // root writes into any folder

    // An empty pattern means prepare must succeed and leave a folder behind; otherwise %1 stands
    // for the folder and %2 for the temporary folder. In the file-in-the-way case, the error gives
    // the system's reason and then the first level that failed, here the blocker file.
    const struct {
        const char* name;
        QString folder;
        const char* error; // empty: prepared
    } cases[] = {
        {"missing levels are made", dir.filePath(QStringLiteral("a/b/quorvane")), ""},
        {"an existing folder stays", dir.path(), ""},
        {"a file in the way", dir.filePath(QStringLiteral("blocker/quorvane")),
         "Cannot make the folder %1: Not a directory (at %2/blocker)"},
        {"an unwritable folder", locked, root ? "" : "Cannot write in the folder %1: "},
        {"a folder under an unwritable one", locked + QStringLiteral("/quorvane"),
         root ? "" : "Cannot make the folder %1: Permission denied"},
    };
    for (const auto& c : cases) {
        try {
            program_folders::prepare(c.folder);
            EXPECT_STREQ(c.error, "") << c.name;
            EXPECT_TRUE(QFileInfo(c.folder).isDir()) << c.name;
        } catch (const RunError& error) {
            // A case meant to succeed that throws arrives here with an empty expected text, and
            // the next check fails it, printing the description it got.
            const QString expected = QString::fromUtf8(c.error).arg(c.folder, dir.path());
            EXPECT_FALSE(expected.isEmpty()) << c.name << ": " << error.description().toStdString();
            EXPECT_TRUE(error.description().startsWith(expected))
                << c.name << ": " << error.description().toStdString();
        }
    }
    // This checks an in-between level, a/b, and not just the leaf the first case asked for, so
    // every level prepare makes is expected to lack group read.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("a/b"))).permissions() & QFile::ReadGroup,
              QFile::Permissions()); // made for its owner only
    // Gives the owner write permission back on the locked folder before the temporary folder is
    // removed at the end of scope.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
