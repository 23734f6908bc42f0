/*
 * Gives each update test a temporary program folder, named through an environment guard. The
 * settings file inside that folder has its Servers entries pointing at a fresh local server. The
 * fixture also has helpers that build feed documents and release numbers relative to the running
 * program. SetUp and TearDown clear the program-wide feed values, so no test sees another's.
 */
#pragma once

#include "local_http_server.h"
#include "platform/program_info.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "settings/ini_store.h"
#include "spine/program_values.h"
#include "updates/update_check.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A program folder of its own whose settings point the feed and the download
// repository at a local server.
class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(server.listening());
        // settingsFile must be set before pointAt, because pointAt writes the server bases into
        // that file.
        program().settingsFile = home.filePath(QStringLiteral("Quorvane.ini"));
        pointAt(server.base());
        updates::forgetAvailableVersion();
    }
    void TearDown() override {
        program().settingsFile.clear();
        updates::forgetAvailableVersion();
    }

    void pointAt(const QString& base) {
        for (const char* key : {"UpdateFeed", "Downloads"})
            ASSERT_TRUE(modINI::INIWrite(QStringLiteral("Servers"), QString::fromLatin1(key), base,
                                         program().settingsFile));
    }
    static QString unreachable() {
        return QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::closedPort());
    }

    static QByteArray feedTarget() {
        return "/index.php?option=com_ars&view=update&task=stream&format=xml&id=29";
    }
    // A feed of one release; with the installer's bytes, it gives their SHA-256.
    static QByteArray feed(const QString& version, const QByteArray& installer = {}) {
        // Only a null installer (the default) omits the sha256 element; an empty but non-null
        // array still gets the digest of zero bytes.
        const QByteArray digest =
            installer.isNull()
                ? QByteArray()
                : "    <sha256>" +
                      QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex() +
                      "</sha256>\n";
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<updates>\n  <update>\n"
               "    <name>Quorvane</name>\n    <version>" +
               version.toUtf8() +
               "</version>\n    <downloads>\n"
               "      <downloadurl type=\"full\">http://example.invalid/qv.deb</downloadurl>\n"
               "    </downloads>\n" +
               digest + "  </update>\n</updates>\n";
    }
    void serveFeed(const QByteArray& document) {
        server.route(feedTarget(), {LocalHttpServer::ok(document, true, "text/xml"), false});
    }

    // Releases relative to the running program: a later or earlier major.
    static QString release(int majorStep) {
        // Keeps the installed form major.minor.0.revision, so release(0) compares equal to
        // installedVersion and a step of ±1 changes only the major group.
        return QStringLiteral("%1.%2.0.%3")
            .arg(program_info::major() + majorStep)
            .arg(program_info::minor())
            .arg(program_info::revision());
    }

    QTemporaryDir home;
    // Declared after home: members are built in declaration order, so home.path() is ready when
    // the guard is made.
    platform::testing::EnvGuard homeGuard{"QUORVANE_HOME", home.path()};
    LocalHttpServer server;
    platform::testing::ScriptedDialogs dialogs;
};
