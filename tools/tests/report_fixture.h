/*
 * Starts the built programs from the folder named in QUORVANE_BIN_DIR and gathers their status and
 * output. ReportTest gives every test a private temporary folder whose runtime subfolder is
 * exported as XDG_RUNTIME_DIR before the test body runs and dropped in TearDown. The sign-on that
 * signOn stores there is shared by the later runs of the same test. A test therefore makes a
 * company, signs on, and then runs the report.
 */
#pragma once
// Runs the built tools as a user would: a company made by accpac-demo, signed
// on with accpac-signon in a runtime folder of the test's own.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tools_test {

inline QString bin(const char* name) {
    return qEnvironmentVariable("QUORVANE_BIN_DIR") + QLatin1Char('/') + QString::fromLatin1(name);
}

struct Outcome {
    int exitCode = -1; // -1: ended by a signal or not at all
    QString out;
    QString err;
    QByteArray outBytes;
};

// umask: the child's, when not -1.
inline Outcome run(const QString& program, const QStringList& arguments,
                   const QByteArray& input = {}, int umask = -1) {
    QProcess process;
    if (umask >= 0)
        process.setChildProcessModifier([umask] { ::umask(static_cast<mode_t>(umask)); });
    process.start(program, arguments);
    process.write(input);
    // Closing the channel gives the program end-of-file after the input, so a program that reads
    // standard input does not wait forever.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        process.kill();
    const QByteArray out = process.readAllStandardOutput();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(out), QString::fromUtf8(process.readAllStandardError()), out};
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // Owner-only access, as a runtime folder is expected to have.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }

    QString makeCompany(const QStringList& options) {
        // The counter gives each company of a test its own file.
        const QString path = dir.filePath(QStringLiteral("company-%1.sqlite").arg(++companies));
        const Outcome made = run(bin("accpac-demo"), options + QStringList{path});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return path;
    }
    void signOn(const QString& database, const QString& user, const QByteArray& password) {
        const Outcome signedOn =
            run(bin("accpac-signon"),
                {QStringLiteral("--database"), database, QStringLiteral("--user"), user,
                 QStringLiteral("--password-stdin")},
                password + "\n");
        ASSERT_EQ(signedOn.exitCode, 0) << signedOn.err.toStdString();
    }

    QTemporaryDir dir;
    QString runtime;
    int companies = 0;
};

} // namespace tools_test
