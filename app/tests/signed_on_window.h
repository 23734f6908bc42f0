#pragma once

#include "app/frm_main.h"
#include "app/frm_main_surface.h"
#include "app/startup.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "security/testing/signed_on_company.h"
#include "spine/program_values.h"
#include "spine/stopwatch.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// The main window over a signed-on sample company, in a program folder of
// its own with modules.dat and a settings file.
class SignedOnMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        program().settingsFile = home.filePath(QStringLiteral("Quorvane.ini"));
        program().startupTime.clear();
        program().stopWatch = std::make_unique<CStopWatch>();
        write(QStringLiteral("modules.dat"),
              "AS,Administrative Services\r\nGL,General Ledger\r\nAR,Accounts Receivable\r\n"
              "AP,Accounts Payable\r\nGX,Second Ledger\r\n");
        writeSettings("[Options]\r\nShowTipsAtStartup=0\r\n");
        program().logsFolder = home.filePath(QStringLiteral("Logs"));
    }
    void TearDown() override { QApplication::closeAllWindows(); }

    void write(const QString& name, const QByteArray& content) {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The settings file: the given lines, and a connection check that asks a
    // closed local port unless the lines name another server.
    void writeSettings(const QByteArray& lines) {
        QByteArray content = lines;
        if (!content.contains("[Servers]"))
            content += "[Servers]\r\nUpdateFeed=http://127.0.0.1:1/\r\n";
        write(QStringLiteral("Quorvane.ini"), content);
    }

    // Closes the program's modal windows as they open, counting their titles.
    void startClosingModalWindows() {
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modalTitles << modal->windowTitle();
                modal->close();
            }
        });
        closer.start(20);
    }

    // Shows the window and lets its first activation run; modal windows that
    // open meanwhile are closed and counted.
    void showAndSettle(frmMain& window) {
        startClosingModalWindows();
        window.show();
        QTest::qWait(200);
        closer.stop();
    }

    // Runs the real event loop, wired as the program wires it, until the
    // window ends the program; returns the loop's status (-1 when the window
    // did not end it within five seconds).
    static int runUntilEnded(frmMain& window) {
        modStartup::EndWithMainWindow(window);
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
        safety.start(5000);
        return QApplication::exec();
    }

    QTemporaryDir home;
    platform::testing::EnvGuard programFolder{"QUORVANE_HOME", home.path()};
    security::testing::SignedOnCompany company;
    platform::testing::ScriptedDialogs dialogs;
    QTimer closer;
    QStringList modalTitles;
};
