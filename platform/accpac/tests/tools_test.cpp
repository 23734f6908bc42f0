// Runs the built accpac-demo and accpac-signon as a user would.
#include "platform/accpac/database.h"
#include "platform/accpac/password.h"
#include "platform/accpac/schema.h"
#include "platform/accpac/session.h"
#include "platform/accpac/signon_record.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace accpac;

namespace {

// exitCode stays -1 when the tool did not start, timed out or did not end normally.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The demonstration company is built once for the whole suite. Each test gets its own runtime
// folder as XDG_RUNTIME_DIR, so a sign-on record never carries from one test to the next.
class ToolsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held by pointer because static members live past the tests. TearDownTestSuite deletes
        // it, taking the file with it.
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
        // Narrows the runtime folder to its owner before any tool writes the accpac folder and
        // record inside it.
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        recordPath = runtime.filePath(QStringLiteral("accpac/signon.json"));
    }

    // Starts a tool from QUORVANE_BIN_DIR, writes all input and then closes its standard input so
    // a tool reading to the end stops. It allows 10 seconds to start and 60 to finish, and a hung
    // tool is killed.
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
        // A crash or signal gives -1 rather than whatever exitCode() holds then.
        o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        o.err = QString::fromLocal8Bit(p.readAllStandardError());
        return o;
    }

    Outcome signon(const QStringList& args, const QByteArray& input = {}) {
        // Uses the test's environment, so the tool writes and reads this test's record.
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
    // The demonstration passwords are the user IDs, so lower-case input is the wrong password for
    // ADMIN.
    const Outcome wrong = signon({QStringLiteral("--database"), demoPath, QStringLiteral("--user"),
                                  QStringLiteral("ADMIN"), QStringLiteral("--password-stdin")},
                                 "admin\n");
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("the user ID or the password is wrong")))
        << wrong.err.toStdString();
    // A refused sign-on leaves no record behind.
    EXPECT_FALSE(QFileInfo::exists(recordPath));

    const Outcome right = signon({QStringLiteral("--database"), demoPath, QStringLiteral("--user"),
                                  QStringLiteral("ADMIN"), QStringLiteral("--password-stdin")},
                                 "ADMIN\n");
    ASSERT_EQ(right.exitCode, 0) << right.err.toStdString();
    // Qt's User flags mirror the owner flags for the user running the test, so masking them off
    // leaves exactly the owner's read and write bits and no group or other bits.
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
    // An empty first argument makes the manager join through the record at recordPath. The ID it
    // fills in must be the one recorded.
    manager.createSession(QString(), id, session);
    ASSERT_TRUE(session.isOpened()) << session.lastError().toStdString();
    EXPECT_EQ(id, read.record.signonId);
    EXPECT_EQ(session.companyId(), QStringLiteral("DEMCO"));
    const DBLink link = session.openDBLink(DBLinkType::Company, 0);
    EXPECT_GE(link.activeApplicationCount(), 10);
    int modules = 0, others = 0;
    // Tallies applications by selector. Only the count of selectors other than "00" is checked.
    for (int i = 0; i < link.activeApplicationCount(); ++i)
        (link.activeApplication(i).selector == QLatin1String("00") ? modules : others)++;
    EXPECT_GT(others, 0);

    // --status exits 0 while a record is open, prints the user, and exits 1 once --off has removed
    // the record.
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
    // Plain bytes, enough for a file that is not a database.
    f.write(QByteArray(4096, 'q'));
    f.close();
    const QString locked = dir.filePath(QStringLiteral("locked.sqlite"));
    ASSERT_TRUE(QFile::copy(demoPath, locked));
    QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("l"));
    locker.setDatabaseName(locked);
    ASSERT_TRUE(locker.open());
    QSqlQuery lock(locker);
    // The exclusive transaction on connection "l" stays open for the whole loop, so every sign-on
    // to this copy meets the lock.
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    struct Case {
        QString database;
        const char* user;
        QByteArray input;
        int exitCode;
        const char* why;
    };
    // A wrong password and an unknown user are told apart by nothing.
    const char* wrong = "the user ID or the password is wrong";
    const Case cases[] = {
        {demoPath, "ADMIN", "admin\n", 1, wrong},
        {demoPath, "NOSUCHUSER", "ADMIN\n", 1, wrong},
        {demoPath, "ADMIN", QByteArray(1 << 20, '\0'), 2, "longer than 4096 bytes"},
        {dir.filePath(QStringLiteral("missing.sqlite")), "ADMIN", "ADMIN\n", 1, "does not exist"},
        {corrupt, "ADMIN", "ADMIN\n", 1, "not a company database"},
        {locked, "ADMIN", "ADMIN\n", 5, "locked"},
        {QStringLiteral("postgresql://postgres@127.0.0.1:1/demco"), "ADMIN", "ADMIN\n", 1,
         "Cannot connect"},
    };
    for (const auto& c : cases) {
        const Outcome o =
            signon({QStringLiteral("--database"), c.database, QStringLiteral("--user"),
                    QString::fromLatin1(c.user), QStringLiteral("--password-stdin")},
                   c.input);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.why;
        EXPECT_TRUE(o.err.contains(QString::fromLatin1(c.why))) << o.err.toStdString();
        // The message never echoes the user ID typed, known or not.
        EXPECT_FALSE(o.err.contains(QStringLiteral("NOSUCHUSER"))) << o.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(recordPath)) << c.why;
    }
    // Released in this order because Qt's removeDatabase expects no query or database handle still
    // to use the connection.
    lock.exec(QStringLiteral("ROLLBACK"));
    lock = QSqlQuery();
    locker.close();
    locker = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("l"));
    // Opening a database that does not exist does not create it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.sqlite"))));
}

TEST_F(ToolsTest, CtrlCAtThePasswordPromptGivesTheEchoBack) {
    int terminal = -1;
    const QByteArray program = QFile::encodeName(
        QDir(qEnvironmentVariable("QUORVANE_BIN_DIR")).filePath(QStringLiteral("accpac-signon")));
    const QByteArray database = QFile::encodeName(demoPath);
    // The tool runs on a pseudo-terminal without --password-stdin, so it prompts and turns off
    // echo on that terminal.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(program.constData(), program.constData(), "--database", database.constData(),
                "--user", "ADMIN", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait (bounded) for the prompt, with echo off.
    QByteArray seen;
    // At most 200 polls of 50 ms, about 10 seconds.
    for (int i = 0; i < 200 && !seen.contains("Password:"); ++i) {
        pollfd p{terminal, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[256];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n > 0)
                seen.append(buffer, n);
        }
    }
    ASSERT_TRUE(seen.contains("Password:")) << seen.toStdString();
    termios during{};
    // The master side reports the terminal settings the tool set on its side.
    ASSERT_EQ(tcgetattr(terminal, &during), 0);
    EXPECT_EQ(during.c_lflag & ECHO, 0u) << "echo is off while the password is typed";

    // With the terminal's signal keys on, this byte makes the line discipline send SIGINT to the
    // tool.
    ASSERT_EQ(::write(terminal, "\x03", 1), 1); // Ctrl-C
    int status = 0;
    // Waits up to about 5 seconds in 25 ms steps. The tool must end by SIGINT itself and still
    // restore echo.
    for (int i = 0; i < 200 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        ::usleep(25000);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo is back";
    ::close(terminal);
}

// The demonstration company holds password hashes: its file is the owner's
// alone whatever the umask, and so is the journal a sign-on writes beside it.
TEST_F(ToolsTest, DemoCompanyIsPrivate) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("private.sqlite"));
    // A 022 umask would leave group and others able to read. The child inherits it, and the file
    // must still come out 0600.
    const mode_t previous = ::umask(022);
    const Outcome made = runTool("accpac-demo", {path});
    ::umask(previous);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(QFileInfo(path).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(ToolsTest, DemoRefusesToOverwriteWithoutForce) {
    const QByteArray before = [&] {
        QFile f(demoPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Without --force the existing file must be left byte for byte as it was, and the message must
    // name the option.
    const Outcome again = runTool("accpac-demo", {demoPath});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("--force")));
    QFile f(demoPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// accpac-signon on each backend: only a record whose token belongs to a sign-on
// open in the company is joined.
class SignonOnBackend : public ToolsTest, public ::testing::WithParamInterface<std::string> {
protected:
    // PostgreSQL builds a new demonstration company in a schema of its own. SQLite copies the
    // shared file, so changes to sign-ons never reach other tests.
    void SetUp() override {
        ToolsTest::SetUp();
        if (GetParam() == "postgresql") {
            schema =
                QStringLiteral("t_signon_%1").arg(QRandomGenerator::global()->generate(), 0, 16);
            company =
                qEnvironmentVariable("QUORVANE_TEST_PG_URL") + QStringLiteral("?schema=") + schema;
            const Outcome made = runTool("accpac-demo", {company});
            ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        } else {
            company = companyDir.filePath(QStringLiteral("demco.sqlite"));
            ASSERT_TRUE(QFile::copy(demoPath, company));
        }
    }
    // Only the PostgreSQL case set a schema to drop.
    void TearDown() override {
        if (schema.isEmpty())
            return;
        auto db = CompanyDatabase::open(qEnvironmentVariable("QUORVANE_TEST_PG_URL"),
                                        CompanyDatabase::Mode::OpenExisting);
        db->exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema), QStringLiteral("test"));
    }

    // Each demonstration user's password is the user ID.
    Outcome signOnAs(const char* user) {
        return signon({QStringLiteral("--database"), company, QStringLiteral("--user"),
                       QString::fromLatin1(user), QStringLiteral("--password-stdin")},
                      QByteArray(user) + '\n');
    }
    SignonRecord current() {
        const auto read = signon::readRecord(recordPath);
        EXPECT_EQ(read.status, signon::ReadResult::Status::Found) << read.reason.toStdString();
        return read.record;
    }
    // The user the program joins as, or "refused: why".
    QString joined() {
        SessionManager manager;
        manager.setRecordPath(recordPath);
        int id = 0;
        Session session;
        manager.createSession(QString(), id, session);
        // Either the user the program joined as, or the reason it refused.
        return session.isOpened() ? session.userId()
                                  : QStringLiteral("refused: ") + session.lastError();
    }

    QTemporaryDir companyDir;
    QString company;
    QString schema;
};

TEST_P(SignonOnBackend, ForgedAndEndedSignonsAreRefused) {
    {
        // A company made before sign-ons were recorded gains the table at sign-on.
        auto db = CompanyDatabase::open(company);
        // The company loses its sign-on table, so the first sign-on must make it again.
        db->exec(QStringLiteral("DROP TABLE SIGNONS"), QStringLiteral("test"));
    }
    ASSERT_EQ(signOnAs("ADMIN").exitCode, 0);
    const SignonRecord admin = current();
    EXPECT_EQ(joined(), QStringLiteral("ADMIN"));
    EXPECT_EQ(signon({QStringLiteral("--status")}).exitCode, 0);

    // Written by hand: a made-up sign-on ID and token, or ADMIN's ID with
    // another token.
    SignonRecord forged = admin;
    // A neighbouring ID that is positive and never ADMIN's: 7 gives 6, and 1 gives 2.
    forged.signonId = admin.signonId == 1 ? 2 : admin.signonId - 1;
    forged.token = newToken();
    // The first pass tries the made-up ID and the second ADMIN's own ID, both with the new token.
    for (const int id : {forged.signonId, admin.signonId}) {
        forged.signonId = id;
        signon::writeRecord(forged, recordPath);
        EXPECT_TRUE(joined().contains(QStringLiteral("is not open"))) << joined().toStdString();
        const Outcome status = signon({QStringLiteral("--status")});
        // --status exits 2 for a record whose sign-on is not open.
        EXPECT_EQ(status.exitCode, 2);
        EXPECT_TRUE(status.err.contains(QStringLiteral("is not open"))) << status.err.toStdString();
    }

    // A second sign-on replaces the first, which ends with it.
    signon::writeRecord(admin, recordPath);
    // MWILSON's sign-on replaces ADMIN's record, so ADMIN's sign-on is ended in the company too.
    ASSERT_EQ(signOnAs("MWILSON").exitCode, 0);
    const SignonRecord second = current();
    EXPECT_NE(second.token, admin.token);
    EXPECT_EQ(joined(), QStringLiteral("MWILSON"));
    // MWILSON's token does not make ADMIN of him.
    SignonRecord promoted = second;
    // Changing only the user ID while keeping MWILSON's token must be refused.
    promoted.userId = QStringLiteral("ADMIN");
    signon::writeRecord(promoted, recordPath);
    EXPECT_TRUE(joined().startsWith(QStringLiteral("refused")));
    signon::writeRecord(admin, recordPath);
    EXPECT_TRUE(joined().contains(QStringLiteral("is not open"))) << joined().toStdString();

    // --off ends the sign-on in the company: a kept copy of the record is
    // worth nothing afterwards.
    signon::writeRecord(second, recordPath);
    const Outcome off = signon({QStringLiteral("--off")});
    EXPECT_EQ(off.exitCode, 0) << off.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(recordPath));
    // A copy put back after --off points to a sign-on that has been ended.
    signon::writeRecord(second, recordPath);
    EXPECT_TRUE(joined().contains(QStringLiteral("is not open"))) << joined().toStdString();
    // --off still succeeds and removes a record whose sign-on is already ended.
    EXPECT_EQ(signon({QStringLiteral("--off")}).exitCode, 0) << "a dead record is removed too";
    EXPECT_FALSE(QFileInfo::exists(recordPath));

    // Signing on to another company ends the sign-on the new record replaces too.
    ASSERT_EQ(signOnAs("ADMIN").exitCode, 0);
    const SignonRecord here = current();
    const QString other = companyDir.filePath(QStringLiteral("other.sqlite"));
    ASSERT_TRUE(QFile::copy(demoPath, other));
    // The same user signing on to another company replaces the record, so the sign-on in the first
    // company is ended too.
    ASSERT_EQ(signon({QStringLiteral("--database"), other, QStringLiteral("--user"),
                      QStringLiteral("ADMIN"), QStringLiteral("--password-stdin")},
                     "ADMIN\n")
                  .exitCode,
              0);
    EXPECT_EQ(joined(), QStringLiteral("ADMIN"));
    signon::writeRecord(here, recordPath);
    EXPECT_TRUE(joined().contains(QStringLiteral("is not open"))) << joined().toStdString();
}

// One run per backend in backends(): SQLite always, and PostgreSQL when a server is named.
INSTANTIATE_TEST_SUITE_P(Backends, SignonOnBackend,
                         ::testing::ValuesIn(accpac::testing::backends()));

} // namespace
