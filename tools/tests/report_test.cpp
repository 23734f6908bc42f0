// quorvane-report against demo companies, checked against the matrix computed
// independently with one SQL query over the company database.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString bin(const char* name) {
    return qEnvironmentVariable("QUORVANE_BIN_DIR") + QLatin1Char('/') + QString::fromLatin1(name);
}

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// RFC 4180 records of a CSV file.
QList<QStringList> readCsv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                   text.at(i + 1) == QLatin1Char('\n')) {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

QHash<QString, QString> moduleNames() {
    QHash<QString, QString> names;
    QFile file(bin("modules.dat"));
    if (file.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n")))
            if (line.contains(QLatin1Char(',')))
                names.insert(line.section(QLatin1Char(','), 0, 0).trimmed(),
                             line.section(QLatin1Char(','), 1, 1).trimmed());
    return names;
}

// The matrix as the retrieval defines it, straight from the tables.
QList<QStringList> expectedMatrix(const QString& database, const QString& from, const QString& to) {
    QList<QStringList> rows;
    const QHash<QString, QString> names = moduleNames();
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("expected"));
        db.setDatabaseName(database);
        if (!db.open())
            return rows;
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "SELECT u.USERID, u.USERNAME, a.PROFILEID, "
            " (SELECT h.PROFDESC FROM AS0001 h WHERE h.PGMID = a.PGMID AND h.PROFILEID = "
            "a.PROFILEID"
            "   AND h.RESOURCEID = '' ORDER BY h.PGMVER LIMIT 1), "
            " a.PGMID, p.APPID, g.PGMVER, g.RESOURCEID, COALESCE(r.RSCDESC, 'Unknown Resource') "
            "FROM AS0003 u JOIN APPLICATIONS p ON p.SELECTOR = '00' "
            "JOIN AS0002 a ON a.USERID = u.USERID AND a.PGMID = p.PGMID "
            "JOIN AS0001 g ON g.PGMID = a.PGMID AND g.PGMVER = p.VERSION "
            " AND g.PROFILEID = a.PROFILEID AND g.RESOURCEID <> '' "
            "LEFT JOIN AS0022 r ON r.PGMID = g.PGMID AND r.PGMVER = g.PGMVER AND r.RSCID = "
            "g.RESOURCEID "
            "WHERE u.USERID <> 'ADMIN' AND u.USERID >= ? AND u.USERID <= ? "
            "ORDER BY u.USERID, p.SEQ, a.PROFILEID, g.RESOURCEID"));
        query.addBindValue(from.isNull() ? QString::fromLatin1("") : from); // null binds as NULL
        query.addBindValue(to);
        if (!query.exec()) {
            ADD_FAILURE() << query.lastError().text().toStdString();
            return rows;
        }
        while (query.next()) {
            const QString line = QString::number(rows.size() + 1);
            rows << QStringList{line,
                                query.value(0).toString(),
                                query.value(1).toString(),
                                query.value(2).toString(),
                                query.value(3).toString(),
                                query.value(4).toString(),
                                names.value(query.value(5).toString()),
                                query.value(6).toString(),
                                query.value(7).toString(),
                                query.value(8).toString()};
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("expected"));
    return rows;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }

    QString makeCompany(const QStringList& options) {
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

TEST_F(ReportTest, MatchesTheMatrixComputedFromTheTables) {
    struct Case {
        const char* name;
        QStringList company;
        QString from, to;
    };
    const Case cases[] = {
        {"demo company", {}, QString(), QStringLiteral("ZZZZZZZZ")},
        {"random company, part of the range",
         {"--users", "60", "--applications", "8", "--groups-per-app", "3", "--resources-per-group",
          "3-9", "--auths-per-user", "1-2", "--apps-per-user", "2-5", "--seed", "7"},
         QStringLiteral("USER0010"),
         QStringLiteral("USER0040")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString database = makeCompany(c.company);
        signOn(database, QStringLiteral("ADMIN"), "ADMIN");
        const QString csv = dir.filePath(QStringLiteral("matrix.csv"));
        QStringList arguments{QStringLiteral("--csv"), csv, QStringLiteral("--to"), c.to};
        if (!c.from.isEmpty())
            arguments << QStringLiteral("--from") << c.from;
        const Outcome report = run(bin("quorvane-report"), arguments);
        ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();

        QList<QStringList> records = readCsv(csv);
        ASSERT_FALSE(records.isEmpty());
        EXPECT_EQ(records.takeFirst(),
                  (QStringList{"LineNo", "UserID", "UserName", "SecGrpID", "SecGrpName", "AppID",
                               "AppName", "AppVersion", "ResID", "ResDesc"}));
        const QList<QStringList> expected = expectedMatrix(database, c.from, c.to);
        ASSERT_GT(expected.size(), 10);
        EXPECT_EQ(records.size(), expected.size());
        for (qsizetype i = 0; i < std::min(records.size(), expected.size()); ++i)
            ASSERT_EQ(records[i], expected[i]) << "row " << i + 1;
        EXPECT_TRUE(report.out.contains(QStringLiteral("Wrote %1 rows").arg(expected.size())));
    }
}

TEST_F(ReportTest, RefusesClearlyAndWritesNothing) {
    const QString database = makeCompany({});
    const QString csv = dir.filePath(QStringLiteral("refused.csv"));
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* says;
    };
    const Case without[] = {
        {"no sign-on", {"--csv", csv}, 3, "no usable ACCPAC sign-on"},
    };
    for (const Case& c : without) {
        SCOPED_TRACE(c.name);
        const Outcome report = run(bin("quorvane-report"), c.arguments);
        EXPECT_EQ(report.exitCode, c.exitCode);
        EXPECT_TRUE(report.err.contains(QString::fromLatin1(c.says))) << report.err.toStdString();
    }
    signOn(database, QStringLiteral("TCLARK"), "TCLARK");
    const Outcome rights = run(bin("quorvane-report"), {QStringLiteral("--csv"), csv});
    EXPECT_EQ(rights.exitCode, 4);
    EXPECT_TRUE(rights.err.contains(QStringLiteral("Security Groups and User Authorizations")));

    signOn(database, QStringLiteral("ADMIN"), "ADMIN");
    const Case wrong[] = {
        {"no output", {}, 2, "--csv FILE or --xlsx FILE"},
        {"unknown module", {"--module", "ZZ", "--csv", csv}, 2, "--module must be one of: All"},
        {"unknown option", {"--bogus", "--csv", csv}, 2, "bogus"},
        {"unwritable file",
         {"--csv", dir.filePath(QStringLiteral("no/such/folder/m.csv"))},
         1,
         "Cannot"},
    };
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.name);
        const Outcome report = run(bin("quorvane-report"), c.arguments);
        EXPECT_EQ(report.exitCode, c.exitCode);
        EXPECT_TRUE(report.err.contains(QString::fromLatin1(c.says))) << report.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(csv));

    // The workbook of the Export command, beside the CSV, replacing an older one.
    const QString xlsx = dir.filePath(QStringLiteral("review.xlsx"));
    QFile old(xlsx);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older report");
    old.close();
    const Outcome both =
        run(bin("quorvane-report"), {QStringLiteral("--xlsx"), xlsx, QStringLiteral("--csv"), csv});
    ASSERT_EQ(both.exitCode, 0) << both.err.toStdString();
    QFile written(xlsx);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(2) == "PK") << "a workbook (a zip archive)";
    EXPECT_TRUE(QFile::exists(csv));
}

} // namespace

namespace {

// --who-has, --group and --user keep the rows of the oracle's matrix that hold
// exactly the asked IDs, with their own line numbers; together, all must hold.
TEST_F(ReportTest, QuestionsKeepTheRowsThatAnswerThem) {
    const QString database = makeCompany({});
    signOn(database, QStringLiteral("ADMIN"), "ADMIN");
    const QList<QStringList> matrix = expectedMatrix(database, QString(), u"ZZZZZZZZ"_qs);
    ASSERT_GT(matrix.size(), 10);
    // Columns: 0 line, 1 user, 3 group, 5 application, 8 resource.
    const QStringList& sample = matrix[matrix.size() / 2];
    const QString resource = sample[5] + u':' + sample[8];
    const QString group = sample[5] + u':' + sample[3];
    const QString user = sample[1];
    struct Case {
        const char* name;
        QStringList arguments;
        std::function<bool(const QStringList&)> keeps;
    };
    const Case cases[] = {
        {"who has",
         {u"--who-has"_qs, resource.toLower()},
         [&](const QStringList& r) { return r[5] + u':' + r[8] == resource; }},
        {"group",
         {u"--group"_qs, group},
         [&](const QStringList& r) { return r[5] + u':' + r[3] == group; }},
        {"user", {u"--user"_qs, user}, [&](const QStringList& r) { return r[1] == user; }},
        {"user and resource",
         {u"--user"_qs, user, u"--who-has"_qs, resource},
         [&](const QStringList& r) { return r[1] == user && r[5] + u':' + r[8] == resource; }},
        {"nobody", {u"--user"_qs, u"NOBODY"_qs}, [](const QStringList&) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString csv = dir.filePath(QStringLiteral("answer.csv"));
        const QString xlsx = dir.filePath(QStringLiteral("answer.xlsx"));
        const Outcome report = run(bin("quorvane-report"),
                                   c.arguments + QStringList{u"--csv"_qs, csv, u"--xlsx"_qs, xlsx});
        ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
        QList<QStringList> expected;
        for (const QStringList& row : matrix)
            if (c.keeps(row))
                expected << row;
        QList<QStringList> records = readCsv(csv);
        ASSERT_FALSE(records.isEmpty());
        records.removeFirst();
        EXPECT_EQ(records, expected);
        EXPECT_TRUE(report.out.contains(QStringLiteral("Wrote %1 rows").arg(expected.size())))
            << report.out.toStdString();
        EXPECT_TRUE(QFile::exists(xlsx));
    }
    EXPECT_GT(readCsv(dir.filePath(QStringLiteral("answer.csv"))).size(), 0);

    const Outcome bad = run(bin("quorvane-report"), {u"--group"_qs, u"GLADMIN"_qs, u"--csv"_qs,
                                                     dir.filePath(QStringLiteral("bad.csv"))});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--group needs APP:GROUP")))
        << bad.err.toStdString();
}

} // namespace
