/*
 * Checks how the program finds its own folder, both from the link target naming its executable and
 * from QUORVANE_HOME when that variable is set.
 */
#include "platform/program_info.h"
#include "platform/testing/env_guard.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// A " (deleted)" suffix, which Linux appends to the link target of a replaced executable, is
// dropped only at the end of the path. The same words inside a folder name stay, and a file at the
// root gives "/".
TEST(ProgramInfoTest, FolderOfTheExecutableEvenWhenItWasReplaced) {
    const struct {
        const char* linkTarget;
        const char* folder;
    } cases[] = {
        {"/opt/quorvane/bin/quorvane", "/opt/quorvane/bin"},
        {"/opt/quorvane/bin/quorvane (deleted)", "/opt/quorvane/bin"},
        {"/opt/my (deleted) tools/quorvane", "/opt/my (deleted) tools"},
        {"/quorvane (deleted)", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(program_info::folderOfExecutable(QString::fromUtf8(c.linkTarget)),
                  QString::fromUtf8(c.folder))
            << c.linkTarget;
}

TEST(ProgramInfoTest, ProgramFolderIsTheExecutablesUnlessTheHomeVariableNamesOne) {
    {
        platform::testing::EnvGuard home{"QUORVANE_HOME", QString()};
        EXPECT_EQ(program_info::programFolder(), QCoreApplication::applicationDirPath());
    }
    // A set QUORVANE_HOME wins over the executable's folder and loses its trailing slash.
    platform::testing::EnvGuard home{"QUORVANE_HOME", QStringLiteral("/tmp/somewhere/")};
    EXPECT_EQ(program_info::programFolder(), QStringLiteral("/tmp/somewhere"));
}

} // namespace
