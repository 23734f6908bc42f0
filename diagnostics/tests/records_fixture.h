/*
 * Shared fixture for tests of the error log and related records. RecordsTest points the
 * process-wide program values, the error handler's clock and recorder, the installed output pane
 * and the screen at objects the test owns, inside a temporary folder. TearDown, or the members'
 * destructors, put each one back. FakeScreen stands in for the display and keeps every screenshot
 * path with how many dialog questions came before it, so tests can check whether a picture was
 * taken before or after the user was asked.
 */
#pragma once

#include "diagnostics/error_log.h"
#include "diagnostics/output_pane.h"
#include "platform/screen.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "spine/call_stack.h"
#include "spine/error_handler.h"
#include "spine/program_values.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace records_test {

inline const QString CrLf = QStringLiteral("\r\n");

using platform::testing::EnvGuard;

// A screen that saves a small picture and notes how many questions had been
// asked when the picture was taken.
class FakeScreen final : public platform::Screen {
public:
    // Installs itself as the screen on construction and restores the previous screen on
    // destruction. Copying is deleted because two copies would both restore.
    explicit FakeScreen(const platform::testing::ScriptedDialogs& dialogs)
        : dialogs_(dialogs), previous_(platform::installScreen(this)) {}
    ~FakeScreen() override { platform::installScreen(previous_); }
    FakeScreen(const FakeScreen&) = delete;
    FakeScreen& operator=(const FakeScreen&) = delete;

    void setBusyPointer(bool busy) override { pointer.append(busy); }
    // Writes a real 8 by 6 BMP so later checks can open the file. The return value says whether
    // the save worked.
    bool saveScreenshot(const QString& path) override {
        shots.append(path);
        questionsAsked.append(static_cast<int>(dialogs_.asked.size()));
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        return picture.save(path, "BMP");
    }

    QStringList shots;
    QList<int> questionsAsked; // questions asked before each screenshot
    QList<bool> pointer;

private:
    // Held by reference, so the dialogs must outlive the screen. RecordsTest ensures this by
    // declaring dialogs_ before screen_.
    const platform::testing::ScriptedDialogs& dialogs_;
    platform::Screen* previous_;
};

// A program folder in a temporary directory (QUORVANE_HOME), its logs folder,
// a settings file, a clock the test sets, an output pane over a document, and
// scripted answers. Everything is put back afterwards.
class RecordsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir_ exists before home_ and homeGuard_ read its
    // path, and dialogs_ exists before screen_ binds to it.
    RecordsTest()
        : home_(dir_.path()), homeGuard_("QUORVANE_HOME", dir_.path()), screen_(dialogs_),
          pane_(&document_) {}

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ProgramValues& values = program();
        // Kept by position and restored by the same indices in TearDown.
        saved_ = {values.logsFolder, values.settingsFile, values.computerName,
                  values.programVersion};
        values.logsFolder = home(QStringLiteral("Logs"));
        values.settingsFile = home(QStringLiteral("quorvane.ini"));
        values.computerName = QStringLiteral("testpc");
        values.programVersion = QStringLiteral("2026.1");
        // Each reading returns now_ and then advances it by step_. With step_ 2, two readings give
        // 14:25:30 and then 14:25:32; step_ 0 freezes the clock.
        previousClock_ = modErrorHandler::SetClock([this] {
            const QDateTime now = now_;
            now_ = now_.addSecs(step_);
            return now;
        });
        previousPane_ = installOutputPane(&pane_);
        previousRecorder_ = modErrorHandler::SetRecorder({});
        modErrorHandler::InstallErrorLog();
    }

    void TearDown() override {
        modErrorHandler::SetRecorder(previousRecorder_);
        installOutputPane(previousPane_);
        modErrorHandler::SetClock(previousClock_);
        ProgramValues& values = program();
        values.logsFolder = saved_[0];
        values.settingsFile = saved_[1];
        values.computerName = saved_[2];
        values.programVersion = saved_[3];
        // Leaves the call stack empty and not suspended for the next test.
        modStack::Suspended = false;
        while (modStack::Depth() > 0)
            modStack::Pop();
    }

    QString home(const QString& name = {}) const {
        return name.isEmpty() ? dir_.path() : dir_.filePath(name);
    }

    void writeSettings(const QByteArray& text) {
        QFile file(program().settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // An unreadable file gives an empty array, the same as an empty file.
    static QByteArray readAll(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    // The clock: starts at now_, advancing step_ seconds at every reading.
    QDateTime now_{QDate(2024, 1, 31), QTime(14, 25, 30)};
    qint64 step_ = 0;

    QTemporaryDir dir_;
    QString home_;
    EnvGuard homeGuard_;
    platform::testing::ScriptedDialogs dialogs_;
    FakeScreen screen_;
    QTextDocument document_;
    OutputPane pane_;

private:
    QStringList saved_;
    modErrorHandler::Clock previousClock_;
    modErrorHandler::Recorder previousRecorder_;
    OutputPane* previousPane_ = nullptr;
};

} // namespace records_test
