// Runs the built accpac-demo and accpac-signon as a user would.
#include "platform/accpac/session.h"
#include "platform/accpac/signon_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace accpac;

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

class ToolsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demoDir = new QTemporaryDir;
        demoPath = demoDir->filePath(QStringLiteral("demco.sqlite"));
        const Outcome made = runTool("accpac-demo", {demoPath});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete demoDir;
        demoDir = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        recordPath = runtime.filePath(QStringLiteral("accpac/signon.json"));
    }

    static Outcome
    runTool(const char* tool, const QStringList& args, const QByteArray& input = {},
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        const QString bin = qEnvironmentVariable("QUORVANE_BIN_DIR");
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QDir(bin).filePath(QString::fromLatin1(tool)), args);
        Outcome o;
        if (!p.waitForStarted(10000)) {
            o.err = QStringLiteral("cannot start %1 in %2").arg(QString::fromLatin1(tool), bin);
            return o;
        }
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            o.err = QStringLiteral("timed out");
            return o;
        }
        o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        o.err = QString::fromLocal8Bit(p.readAllStandardError());
        return o;
    }

    Outcome signon(const QStringList& args, const QByteArray& input = {}) {
        return runTool("accpac-signon", args, input, env);
    }

    static QTemporaryDir* demoDir;
    static QString demoPath;
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QString recordPath;
};

QTemporaryDir* ToolsTest::demoDir = nullptr;
QString ToolsTest::demoPath;

TEST_F(ToolsTest, SignonChecksThePasswordAndWritesTheRecord) {
    const Outcome wrong = signon({QStringLiteral("--database"), demoPath, QStringLiteral("--user"),
                                  QStringLiteral("ADMIN"), QStringLiteral("--password-stdin")},
                                 "admin\n");
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("wrong password"))) << wrong.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(recordPath));

    const Outcome right = signon({QStringLiteral("--database"), demoPath, QStringLiteral("--user"),
                                  QStringLiteral("ADMIN"), QStringLiteral("--password-stdin")},
                                 "ADMIN\n");
    ASSERT_EQ(right.exitCode, 0) << right.err.toStdString();
    EXPECT_EQ(QFileInfo(recordPath).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    const auto read = signon::readRecord(recordPath);
    ASSERT_EQ(read.status, signon::ReadResult::Status::Found) << read.reason.toStdString();
    EXPECT_EQ(read.record.userId, QStringLiteral("ADMIN"));
    EXPECT_EQ(read.record.database, demoPath);
    EXPECT_EQ(read.record.sessionDate, QDate::currentDate());

    // The program joins it: the demonstration company with its rights.
    SessionManager manager;
    manager.setRecordPath(recordPath);
    int id = 0;
    Session session;
    manager.createSession(QString(), id, session);
    ASSERT_TRUE(session.isOpened()) << session.lastError().toStdString();
    EXPECT_EQ(id, read.record.signonId);
    EXPECT_EQ(session.companyId(), QStringLiteral("DEMCO"));
    const DBLink link = session.openDBLink(DBLinkType::Company, 0);
    EXPECT_GE(link.activeApplicationCount(), 10);
    int modules = 0, others = 0;
    for (int i = 0; i < link.activeApplicationCount(); ++i)
        (link.activeApplication(i).selector == QLatin1String("00") ? modules : others)++;
    EXPECT_GT(others, 0);

    const Outcome status = signon({QStringLiteral("--status")});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_TRUE(status.out.contains(QStringLiteral("ADMIN")));

    EXPECT_EQ(signon({QStringLiteral("--off")}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(recordPath));
    EXPECT_EQ(signon({QStringLiteral("--status")}).exitCode, 1);
}

TEST_F(ToolsTest, DemoUsersHaveTheirDocumentedRights) {
    struct Case {
        const char* user;
        const char* password;
        bool users;
        bool groups;
    };
    const Case cases[] = {{"MWILSON", "MWILSON\n", true, true},
                          {"TCLARK", "TCLARK\n", true, false},
                          {"JSMITH", "", false, false}}; // no password, no AS rights
    for (const auto& c : cases) {
        const Outcome o = signon({QStringLiteral("--database"), demoPath, QStringLiteral("--user"),
                                  QString::fromLatin1(c.user), QStringLiteral("--password-stdin")},
                                 c.password);
        ASSERT_EQ(o.exitCode, 0) << c.user << ": " << o.err.toStdString();
        SessionManager manager;
        manager.setRecordPath(recordPath);
        int id = 0;
        Session session;
        manager.createSession(QString(), id, session);
        ASSERT_TRUE(session.isOpened()) << session.lastError().toStdString();
        const DBLink link = session.openDBLink(DBLinkType::Company, 0);
        EXPECT_EQ(link.checkRight(QStringLiteral("ASUSERS")), c.users) << c.user;
        EXPECT_EQ(link.checkRight(QStringLiteral("ASGROUPS")), c.groups) << c.user;
    }
}

TEST_F(ToolsTest, SignonRefusesWithoutWritingAnything) {
    QTemporaryDir dir;
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.sqlite"));
    QFile f(corrupt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'q'));
    f.close();
    struct Case {
        QString database;
        const char* user;
        const char* why;
    };
    const Case cases[] = {
        {demoPath, "NOSUCHUSER", "not a user"},
        {dir.filePath(QStringLiteral("missing.sqlite")), "ADMIN", "does not exist"},
        {corrupt, "ADMIN", "not a company database"},
        {QStringLiteral("postgresql://postgres@127.0.0.1:1/demco"), "ADMIN", "Cannot connect"},
    };
    for (const auto& c : cases) {
        const Outcome o =
            signon({QStringLiteral("--database"), c.database, QStringLiteral("--user"),
                    QString::fromLatin1(c.user), QStringLiteral("--password-stdin")},
                   "ADMIN\n");
        EXPECT_NE(o.exitCode, 0) << c.why;
        EXPECT_TRUE(o.err.contains(QString::fromLatin1(c.why))) << o.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(recordPath)) << c.why;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.sqlite"))));
}

TEST_F(ToolsTest, DemoRefusesToOverwriteWithoutForce) {
    const QByteArray before = [&] {
        QFile f(demoPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const Outcome again = runTool("accpac-demo", {demoPath});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("--force")));
    QFile f(demoPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

} // namespace
