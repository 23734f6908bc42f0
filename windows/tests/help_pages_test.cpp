/*
 * Checks opening the manual and the support page through the platform's opening call, recorded by
 * ScriptedDialogs instead of launching anything. Each test writes a settings file whose Servers
 * section holds the support address, and keeps the manual in a temporary home folder. A failure
 * must return false and show one warning whose last line names what could not be opened. A
 * separate test checks the shipped manual's in-page links and chapter ids.
 */
#include "platform/program_info.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "spine/program_values.h"
#include "windows/help_pages.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::testing::EnvGuard;
using platform::testing::ScriptedDialogs;

class HelpPagesTest : public ::testing::Test {
protected:
    // The settings file is rewritten for every test; its Support entry is the address that
    // ShowSupport opens.
    void SetUp() override {
        program().settingsFile = home.filePath(QStringLiteral("Quorvane.ini"));
        QFile ini(program().settingsFile);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Servers]\r\nSupport=http://127.0.0.1:9/support/\r\n");
    }
    // Clears the global settings path so no later test inherits this fixture's file.
    void TearDown() override { program().settingsFile.clear(); }

    QString manual() const { return home.filePath(QStringLiteral("Quorvane.html")); }
    void writeManual() const {
        QFile page(manual());
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html></html>");
    }

    QTemporaryDir home;
    EnvGuard homeGuard{"QUORVANE_HOME", home.path()};
    ScriptedDialogs dialogs;
};

TEST_F(HelpPagesTest, ContentsOpensTheManualBesideTheProgram) {
    writeManual();
    // ManualPath resolves to the copy in the home folder, which opens as a local-file URL without
    // any message.
    EXPECT_EQ(modHelp::ManualPath(), manual());
    EXPECT_TRUE(modHelp::ShowContents());
    ASSERT_EQ(dialogs.opened.size(), 1);
    EXPECT_EQ(dialogs.opened.front(), QUrl::fromLocalFile(manual()));
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

TEST_F(HelpPagesTest, WhatCannotBeOpenedIsNamedSoTheUserCanOpenItByHand) {
    const struct {
        const char* name;
        bool manualThere;
        bool desktopOpens;
        bool (*command)();
        const char* title;
        QString named;
        qsizetype openings;
    } cases[] = {
        // QUORVANE_HOME lacks it, and so does the test's folder: the message
        // names where the program's own copy belongs.
        {"missing manual", false, true, modHelp::ShowContents, "Help",
         program_info::executableFolder() + QStringLiteral("/Quorvane.html"), 0},
        {"no viewer for the manual", true, false, modHelp::ShowContents, "Help", manual(), 1},
        {"no browser for support", true, false, modHelp::ShowSupport, "Support",
         QStringLiteral("http://127.0.0.1:9/support/"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the manual removed, so one case's file never carries over into the
        // next.
        QFile::remove(manual());
        if (c.manualThere)
            writeManual();
        // openAccepted decides whether the recorded opening succeeds. openings counts attempts, so
        // a missing manual is never tried.
        dialogs.openAccepted = c.desktopOpens;
        dialogs.asked.clear();
        dialogs.opened.clear();

        EXPECT_FALSE(c.command());

        EXPECT_EQ(dialogs.opened.size(), c.openings);
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_EQ(dialogs.asked.front().title, QString::fromLatin1(c.title));
        EXPECT_EQ(dialogs.asked.front().icon, platform::Icon::Warning);
        // The warning ends with a blank line and then the path or address, letting the user open
        // it by hand.
        EXPECT_TRUE(dialogs.asked.front().text.endsWith(QStringLiteral("\n\n") + c.named))
            << dialogs.asked.front().text.toStdString();
    }
}

TEST_F(HelpPagesTest, SupportOpensTheSupportPage) {
    EXPECT_TRUE(modHelp::ShowSupport());
    ASSERT_EQ(dialogs.opened.size(), 1);
    EXPECT_EQ(dialogs.opened.front(), QUrl(QStringLiteral("http://127.0.0.1:9/support/")));
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

// The shipped manual: every link inside it leads somewhere, and each topic
// of the program has its chapter.
TEST(ShippedManualTest, LinksResolveAndEveryTopicHasItsChapter) {
    // Reads the source tree's manual, found through an environment variable, not the test folder.
    QFile page(qEnvironmentVariable("QUORVANE_SOURCE_DIR") + QStringLiteral("/data/Quorvane.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    const QString html = QString::fromUtf8(page.readAll());

    QSet<QString> ids;
    for (const auto& match :
         QRegularExpression(QStringLiteral("id=\"([^\"]+)\"")).globalMatch(html))
        ids.insert(match.captured(1));
    // Every in-page link must name an existing id; only double-quoted attributes are matched.
    for (const auto& match :
         QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html))
        EXPECT_TRUE(ids.contains(match.captured(1))) << match.captured(1).toStdString();

    // Each listed topic needs an element carrying that id.
    for (const char* chapter : {"signon", "filter", "grid", "export", "logs", "mail", "options",
                                "updates", "report", "records"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(chapter))) << chapter;
}

} // namespace
