#pragma once

#include "platform/profile_file.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "spine/call_stack.h"
#include "spine/program_values.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace logs_test {

// A program folder of its own (QUORVANE_HOME) with a settings file and an
// empty logs folder, and scripted answers. Everything is put back afterwards.
class LogsTest : public ::testing::Test {
protected:
    LogsTest() : homeGuard_("QUORVANE_HOME", dir_.path()) {}

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ProgramValues& values = program();
        savedLogs_ = values.logsFolder;
        savedSettings_ = values.settingsFile;
        values.logsFolder = dir_.filePath(QStringLiteral("Logs"));
        values.settingsFile = dir_.filePath(QStringLiteral("Quorvane.ini"));
        ASSERT_TRUE(QDir().mkpath(values.logsFolder));
    }

    void TearDown() override {
        program().logsFolder = savedLogs_;
        program().settingsFile = savedSettings_;
        EXPECT_EQ(modStack::Depth(), 0);
    }

    QString logs() const { return program().logsFolder; }
    QString logPath(const QString& name) const { return logs() + QLatin1Char('/') + name; }
    QString home(const QString& name) const { return dir_.filePath(name); }

    static void writeFile(const QString& path, const QByteArray& content,
                          const QDateTime& modified = {}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write(content), content.size());
        ASSERT_TRUE(file.flush()); // so that closing writes nothing more
        if (modified.isValid()) {
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }

    void setOption(const QString& section, const QString& key, const QString& value) const {
        platform::profile::writeString(section, key, value, program().settingsFile);
    }

    // The names of the files now in the logs folder.
    QSet<QString> filesInLogs() const {
        const QStringList names = QDir(logs()).entryList(QDir::Files | QDir::Hidden);
        return QSet<QString>(names.cbegin(), names.cend());
    }

    // The error dialogs asked so far, as their texts.
    QStringList errorsAsked() const {
        QStringList texts;
        for (const platform::Message& m : dialogs.asked) {
            if (m.buttons == platform::Buttons::AbortRetryIgnore)
                texts << m.text;
        }
        return texts;
    }

    QTemporaryDir dir_;
    platform::testing::EnvGuard homeGuard_;
    platform::testing::ScriptedDialogs dialogs;

private:
    QString savedLogs_;
    QString savedSettings_;
};

inline QDateTime at(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace logs_test
