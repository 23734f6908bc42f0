// quorvane-report against demo companies, checked against the matrix computed
// independently with one SQL query over the company database.

#include "platform/testing/env_guard.h"
#include "report_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace tools_test;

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
    // A record ends only at CR LF outside quotes. A lone CR or LF stays in the field, and text
    // after the last CR LF never becomes a record. Inside quotes a doubled quote stands for one
    // quote, so "a,""b""",c followed by CR LF gives the fields a,"b" and c.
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

// Maps the first field of each line of the modules.dat beside the programs to its second, both
// trimmed. Lines are split at CR LF and lines without a comma are skipped, so an unreadable file
// gives an empty map.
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
    // Names are looked up by application ID; an ID without a line gives an empty name in the
    // expected row.
    const QHash<QString, QString> names = moduleNames();
    {
        // The enclosing braces end the database and query handles before removeDatabase, which Qt
        // wants done with no handle to the connection still alive.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("expected"));
        db.setDatabaseName(database);
        if (!db.open())
            return rows;
        QSqlQuery query(db);
        // Users other than ADMIN in the range, each application of selector '00' in sequence
        // order, the user's groups in it and every non-empty resource of that group at the
        // application's version. The group's description comes from its row with an empty resource
        // at the lowest version, and a resource without a description reads 'Unknown Resource'.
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
        // An empty lower bound keeps every user, because every ID sorts at or after the empty
        // string.
        query.addBindValue(from.isNull() ? QString::fromLatin1("") : from); // null binds as NULL
        query.addBindValue(to);
        if (!query.exec()) {
            // A failing query is reported as a test failure, and the empty result then fails the
            // size checks too.
            ADD_FAILURE() << query.lastError().text().toStdString();
            return rows;
        }
        while (query.next()) {
            // Line numbers run from 1 in query order, as in the report.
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

TEST_F(ReportTest, MatchesTheMatrixComputedFromTheTables) {
    struct Case {
        const char* name;
        QStringList company;
        QString from, to;
    };
    // The demo company over the whole range, and a seeded random company over part of it, so both
    // bounds of the range are tested.
    const Case cases[] = {
        {"demo company", {}, QString(), QStringLiteral("ZZZZZZZZ")},
        {"random company, part of the range",
         {QStringLiteral("--users"), QStringLiteral("60"), QStringLiteral("--applications"),
          QStringLiteral("8"), QStringLiteral("--groups-per-app"), QStringLiteral("3"),
          QStringLiteral("--resources-per-group"), QStringLiteral("3-9"),
          QStringLiteral("--auths-per-user"), QStringLiteral("1-2"),
          QStringLiteral("--apps-per-user"), QStringLiteral("2-5"), QStringLiteral("--seed"),
          QStringLiteral("7")},
         QStringLiteral("USER0010"),
         QStringLiteral("USER0040")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString database = makeCompany(c.company);
        signOn(database, QStringLiteral("ADMIN"), "ADMIN");
        const QString csv = dir.filePath(QStringLiteral("matrix.csv"));
        QStringList arguments{QStringLiteral("--csv"), csv, QStringLiteral("--to"), c.to};
        // Without --from the report's own lower bound is tested, and the oracle gets a null bound,
        // which means all users.
        if (!c.from.isEmpty())
            arguments << QStringLiteral("--from") << c.from;
        const Outcome report = run(bin("quorvane-report"), arguments);
        ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();

        QList<QStringList> records = readCsv(csv);
        ASSERT_FALSE(records.isEmpty());
        EXPECT_EQ(records.takeFirst(),
                  (QStringList{QStringLiteral("LineNo"), QStringLiteral("UserID"),
                               QStringLiteral("UserName"), QStringLiteral("SecGrpID"),
                               QStringLiteral("SecGrpName"), QStringLiteral("AppID"),
                               QStringLiteral("AppName"), QStringLiteral("AppVersion"),
                               QStringLiteral("ResID"), QStringLiteral("ResDesc")}));
        const QList<QStringList> expected = expectedMatrix(database, c.from, c.to);
        // More than ten rows, so the comparison cannot pass on a nearly empty matrix.
        ASSERT_GT(expected.size(), 10);
        EXPECT_EQ(records.size(), expected.size());
        // The ASSERT stops at the first differing row and names its line, instead of flooding the
        // log.
        for (qsizetype i = 0; i < std::min(records.size(), expected.size()); ++i)
            ASSERT_EQ(records[i], expected[i]) << "row " << i + 1;
        // The summary on standard output must give the oracle's row count.
        EXPECT_TRUE(report.out.contains(QStringLiteral("Wrote %1 rows").arg(expected.size())));

        // A workbook is refused by a count made before the retrieval: one row
        // over the sheet's limit is refused, a matrix that fits exactly is not.
        const QString xlsx = dir.filePath(QStringLiteral("matrix.xlsx"));
        QStringList workbook{QStringLiteral("--xlsx"), xlsx, QStringLiteral("--to"), c.to};
        if (!c.from.isEmpty())
            workbook << QStringLiteral("--from") << c.from;
        const qsizetype n = expected.size();
        // The child inherits the test's environment, so the limit reaches the report. With n rows,
        // a limit of n-1 must refuse, saying "has n rows" and leaving no file, and a limit of n
        // must write the workbook; for 40 rows, 39 refuses and 40 fits.
        qputenv("QUORVANE_SHEET_ROWS", QByteArray::number(n - 1));
        const Outcome refused = run(bin("quorvane-report"), workbook);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("has %1 rows").arg(n)))
            << refused.err.toStdString();
        EXPECT_FALSE(QFile::exists(xlsx));
        qputenv("QUORVANE_SHEET_ROWS", QByteArray::number(n));
        const Outcome fits = run(bin("quorvane-report"), workbook);
        // Unset at once, so no later case or test sees the limit.
        qunsetenv("QUORVANE_SHEET_ROWS");
        EXPECT_EQ(fits.exitCode, 0) << fits.err.toStdString();
        EXPECT_TRUE(QFile::exists(xlsx));
        QFile::remove(xlsx);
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
    // Before any sign-on the report must end with status 3.
    const Case without[] = {
        {"no sign-on", {QStringLiteral("--csv"), csv}, 3, "no usable ACCPAC sign-on"},
    };
    for (const Case& c : without) {
        SCOPED_TRACE(c.name);
        const Outcome report = run(bin("quorvane-report"), c.arguments);
        EXPECT_EQ(report.exitCode, c.exitCode);
        EXPECT_TRUE(report.err.contains(QString::fromLatin1(c.says))) << report.err.toStdString();
    }
    // A signed-on user without the rights named in the message gets status 4.
    signOn(database, QStringLiteral("TCLARK"), "TCLARK");
    const Outcome rights = run(bin("quorvane-report"), {QStringLiteral("--csv"), csv});
    EXPECT_EQ(rights.exitCode, 4);
    EXPECT_TRUE(rights.err.contains(QStringLiteral("Security Groups and User Authorizations")));

    signOn(database, QStringLiteral("ADMIN"), "ADMIN");
    // Usage errors end with status 2, and a file that cannot be made ends with status 1.
    const Case wrong[] = {
        {"no output", {}, 2, "--csv FILE or --xlsx FILE"},
        {"unknown module",
         {QStringLiteral("--module"), QStringLiteral("ZZ"), QStringLiteral("--csv"), csv},
         2,
         "--module must be one of: All"},
        {"unknown option", {QStringLiteral("--bogus"), QStringLiteral("--csv"), csv}, 2, "bogus"},
        {"unwritable file",
         {QStringLiteral("--csv"), dir.filePath(QStringLiteral("no/such/folder/m.csv"))},
         1,
         "Cannot"},
    };
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.name);
        const Outcome report = run(bin("quorvane-report"), c.arguments);
        EXPECT_EQ(report.exitCode, c.exitCode);
        EXPECT_TRUE(report.err.contains(QString::fromLatin1(c.says))) << report.err.toStdString();
    }
    // None of the refused runs may have made the CSV.
    EXPECT_FALSE(QFile::exists(csv));

    // A modules.dat without a line for an application a user holds rights in.
    {
        const QString home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        QFile modules(home + QStringLiteral("/modules.dat"));
        ASSERT_TRUE(modules.open(QIODevice::WriteOnly));
        // Only two applications are listed, so rights held in any other must end the report with
        // status 1 and a message naming the file.
        modules.write("AS,Administrative Services\r\nCS,Common Services\r\n");
        modules.close();
        const Outcome unlisted = [&] {
            // The guard lives only inside this lambda, so it is held for this one run and the
            // later runs read the usual modules.dat.
            const platform::testing::EnvGuard guard("QUORVANE_HOME", home);
            return run(bin("quorvane-report"), {QStringLiteral("--csv"), csv});
        }();
        EXPECT_EQ(unlisted.exitCode, 1);
        EXPECT_TRUE(unlisted.err.contains(QStringLiteral("has no line in")) &&
                    unlisted.err.contains(QStringLiteral("modules.dat")))
            << unlisted.err.toStdString();
    }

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
    // A workbook is a zip archive and starts with PK, while the old text started differently.
    EXPECT_TRUE(written.read(2) == "PK") << "a workbook (a zip archive)";
    EXPECT_TRUE(QFile::exists(csv));
}

// A company another program holds locked is waited for the same while by every
// command, which then ends with a status of its own (not "no usable sign-on")
// and the same words, having written and kept nothing.
TEST_F(ReportTest, EveryCommandWaitsOutALockAlike) {
    const QString database = makeCompany({});
    signOn(database, QStringLiteral("ADMIN"), "ADMIN");
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString history = dir.filePath(QStringLiteral("history.sqlite"));
    const QString rules = dir.filePath(QStringLiteral("rules.txt"));
    const QStringList commands[] = {
        {QStringLiteral("--csv"), out},
        {QStringLiteral("--xlsx"), out},
        {QStringLiteral("--user"), QStringLiteral("MWILSON"), QStringLiteral("--csv"), out},
        {QStringLiteral("--snapshot"), QStringLiteral("--history"), history},
        {QStringLiteral("--compare"), QStringLiteral("2020-01-01"), QStringLiteral("--history"),
         history},
        {QStringLiteral("--sod"), rules, QStringLiteral("--csv"), out},
    };
    // A connection of the test's own holds an exclusive transaction while all six commands run;
    // the inner braces end the query handle before the connection is removed.
    QSqlDatabase locker =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
    locker.setDatabaseName(database);
    ASSERT_TRUE(locker.open());
    {
        QSqlQuery lock(locker);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QString firstMessage;
        for (const QStringList& arguments : commands) {
            SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
            QElapsedTimer waited;
            waited.start();
            const Outcome locked = run(bin("quorvane-report"), arguments);
            // Each command must spend at least 2900 milliseconds before giving up with status 5.
            EXPECT_GE(waited.elapsed(), 2900) << "gave up before the lock wait was over";
            EXPECT_EQ(locked.exitCode, 5);
            EXPECT_TRUE(locked.err.contains(QStringLiteral("locked"))) << locked.err.toStdString();
            if (firstMessage.isEmpty())
                firstMessage = locked.err;
            // Every command's standard error must equal the first one's word for word.
            EXPECT_EQ(locked.err, firstMessage);
        }
        // Rolling back releases the lock before the connection closes.
        lock.exec(QStringLiteral("ROLLBACK"));
    }
    locker.close();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(QFile::exists(history));
}

} // namespace

TEST_F(ReportTest, TextASpreadsheetWouldRunIsNeutralised) {
    const QString database = makeCompany({});
    // The names begin with characters a spreadsheet may take as the start of a formula or as a
    // control character.
    const std::pair<const char*, QString> names[] = {
        {"MWILSON", QStringLiteral("=HYPERLINK(\"http://example.invalid\",\"x\")")},
        {"JSMITH", QStringLiteral("+1")},
        {"APATEL", QStringLiteral("-1")},
        {"BNGUYEN", QStringLiteral("@SUM(A1)")},
        {"CROBERTS", QStringLiteral("\tTab")},
        {"DLEE", QStringLiteral("\rReturn")},
        {"EGARCIA", QStringLiteral("a=b")},     // only the first character counts
        {"FMULLER", QStringLiteral("'Quoted")}, // the guard itself
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("n"));
        db.setDatabaseName(database);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const auto& [user, name] : names) {
            // The names are written straight into the users' table, so the report reads them like
            // any stored name.
            query.prepare(QStringLiteral("UPDATE AS0003 SET USERNAME = ? WHERE USERID = ?"));
            query.addBindValue(name);
            query.addBindValue(QString::fromLatin1(user));
            ASSERT_TRUE(query.exec());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("n"));
    signOn(database, QStringLiteral("ADMIN"), "ADMIN");

    const QString csv = dir.filePath(QStringLiteral("m.csv"));
    const QString raw = dir.filePath(QStringLiteral("raw.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("m.xlsx"));
    ASSERT_EQ(
        run(bin("quorvane-report"), {QStringLiteral("--csv"), csv, QStringLiteral("--xlsx"), xlsx})
            .exitCode,
        0);
    ASSERT_EQ(
        run(bin("quorvane-report"), {QStringLiteral("--csv"), raw, QStringLiteral("--csv-raw")})
            .exitCode,
        0);
    // Both CSVs are mapped from the user ID in column 1 to the name in column 2; a user on several
    // rows gives the same name each time.
    QHash<QString, QString> safe, asItStands;
    for (const QStringList& record : readCsv(csv))
        safe.insert(record.value(1), record.value(2));
    for (const QStringList& record : readCsv(raw))
        asItStands.insert(record.value(1), record.value(2));
    for (const auto& [user, name] : names) {
        SCOPED_TRACE(user);
        // Every name except "a=b" must get a leading quote in the default CSV, so "+1" becomes
        // "'+1" and "'Quoted" becomes "''Quoted"; with --csv-raw every name stays as stored.
        const bool guarded = !name.startsWith(QLatin1Char('a'));
        EXPECT_EQ(safe.value(QString::fromLatin1(user)), guarded ? QLatin1Char('\'') + name : name);
        EXPECT_EQ(asItStands.value(QString::fromLatin1(user)), name);
    }

    // Our own CSV compares with the company it came from as unchanged.
    const QString changes = dir.filePath(QStringLiteral("changes.csv"));
    // For the guarded CSV to compare as unchanged, the comparison has to read the quoted names
    // back as the stored ones.
    const Outcome compared =
        run(bin("quorvane-report"),
            {QStringLiteral("--compare"), csv, QStringLiteral("--csv"), changes,
             QStringLiteral("--history"), dir.filePath(QStringLiteral("history.sqlite"))});
    ASSERT_EQ(compared.exitCode, 0) << compared.err.toStdString();
    EXPECT_EQ(readCsv(changes).size(), 1) << "only the header";
    EXPECT_TRUE(compared.err.contains(QLatin1String("0 rows added, 0 removed")))
        << compared.err.toStdString();

    // The workbook stores such names as text, never as formulas.
    QProcess python;
    // The worksheet XML must hold no formula element, while the formula-like names must appear in
    // it as plain text.
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "x = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml')\n"
                        "print('formula' if b'<f>' in x or b'<f ' in x else 'text',\n"
                        "      b'=HYPERLINK(' in x, b'@SUM(A1)' in x)"),
         xlsx});
    ASSERT_TRUE(python.waitForFinished(30000));
    // The script prints "text" or "formula" and then the two membership results, hence "text True
    // True".
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), "text True True");
}

TEST_F(ReportTest, EveryCompanyTheDemoMakesCanBeRead) {
    // With 23 applications the demo refuses with a usage error that mentions modules.dat; 22, made
    // next, must be accepted.
    const Outcome tooMany =
        run(bin("accpac-demo"), {QStringLiteral("--applications"), QStringLiteral("23"),
                                 dir.filePath(QStringLiteral("x"))});
    EXPECT_EQ(tooMany.exitCode, 2);
    EXPECT_TRUE(tooMany.err.contains(QStringLiteral("modules.dat"))) << tooMany.err.toStdString();

    const QString database = makeCompany({QStringLiteral("--applications"), QStringLiteral("22"),
                                          QStringLiteral("--users"), QStringLiteral("30")});
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("w"));
        db.setDatabaseName(database);
        ASSERT_TRUE(db.open());
        // The widths of the program's tables: IDs are at most ten characters.
        for (const char* column : {"AS0003.USERID", "AS0001.PGMID", "AS0001.PROFILEID",
                                   "AS0001.RESOURCEID", "AS0022.RSCID", "APPLICATIONS.APPID"}) {
            // The table is the part of the name before the dot; both parts go into the SQL text
            // through arg.
            const QString table = QString::fromLatin1(column).section(QLatin1Char('.'), 0, 0);
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QStringLiteral("SELECT MAX(LENGTH(%1)) FROM %2")
                                       .arg(QString::fromLatin1(column), table)));
            ASSERT_TRUE(query.next());
            EXPECT_LE(query.value(0).toInt(), 10) << column;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("w"));
    signOn(database, QStringLiteral("ADMIN"), "ADMIN");
    // The largest company made here must still give a report with status 0.
    const Outcome report = run(bin("quorvane-report"),
                               {QStringLiteral("--csv"), dir.filePath(QStringLiteral("all.csv"))});
    EXPECT_EQ(report.exitCode, 0) << report.err.toStdString();
}

namespace {

// --who-has, --group and --user keep the rows of the oracle's matrix that hold
// exactly the asked IDs, with their own line numbers; together, all must hold.
TEST_F(ReportTest, QuestionsKeepTheRowsThatAnswerThem) {
    const QString database = makeCompany({});
    signOn(database, QStringLiteral("ADMIN"), "ADMIN");
    // The oracle's full matrix; each case keeps the rows that its predicate accepts.
    const QList<QStringList> matrix = expectedMatrix(database, QString(), u"ZZZZZZZZ"_qs);
    ASSERT_GT(matrix.size(), 10);
    // Columns: 0 line, 1 user, 3 group, 5 application, 8 resource.
    const QStringList& sample = matrix[matrix.size() / 2];
    // Resources and groups are asked for as APP:ID, so an application AB with resource 12 is asked
    // for as "AB:12".
    const QString resource = sample[5] + u':' + sample[8];
    const QString group = sample[5] + u':' + sample[3];
    const QString user = sample[1];
    struct Case {
        const char* name;
        QStringList arguments;
        std::function<bool(const QStringList&)> keeps;
    };
    // The first case gives the resource in lower case, while the kept rows compare in the matrix's
    // case, so --who-has must match regardless of case.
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
        {"module in lower case",
         {u"--module"_qs, sample[5].toLower(), u"--user"_qs, user},
         [&](const QStringList& r) { return r[1] == user && r[5] == sample[5]; }},
        // Selections that match nothing write the header and say so.
        {"nobody", {u"--user"_qs, u"NOBODY"_qs}, [](const QStringList&) { return false; }},
        {"nothing has", {u"--who-has"_qs, u"GL:NOPE"_qs}, [](const QStringList&) { return false; }},
        {"reversed range",
         {u"--from"_qs, u"ZZ"_qs, u"--to"_qs, u"AA"_qs, u"--user"_qs, user},
         [](const QStringList&) { return false; }},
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
        // A module numbers its own lines: compare the rows without LineNo.
        for (QList<QStringList>* rows : {&records, &expected})
            for (QStringList& row : *rows)
                row.removeFirst();
        EXPECT_EQ(records.size(), expected.size());
        EXPECT_TRUE(records == expected);
        EXPECT_TRUE(report.out.contains(QStringLiteral("Wrote %1 rows").arg(expected.size())))
            << report.out.toStdString();
        // "no row matched" must appear exactly when the oracle keeps no row.
        EXPECT_EQ(report.err.contains(QLatin1String("no row matched")), expected.isEmpty())
            << report.err.toStdString();
        // A workbook is written even when it has no rows.
        EXPECT_TRUE(QFile::exists(xlsx));
    }
    // The CSV alone is written as the rows come: a range with no user says so too.
    const Outcome empty =
        run(bin("quorvane-report"), {u"--from"_qs, u"ZZ"_qs, u"--to"_qs, u"AA"_qs, u"--csv"_qs,
                                     dir.filePath(QStringLiteral("empty.csv"))});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(readCsv(dir.filePath(QStringLiteral("empty.csv"))).size(), 1);
    EXPECT_TRUE(empty.err.contains(QLatin1String("--from comes after --to")))
        << empty.err.toStdString();
    // answer.csv from the last case, the reversed range, must still hold at least its header.
    EXPECT_GT(readCsv(dir.filePath(QStringLiteral("answer.csv"))).size(), 0);

    // Without an output named, a question is answered on standard output.
    const Outcome onStdout = run(bin("quorvane-report"), {u"--who-has"_qs, resource});
    EXPECT_EQ(onStdout.exitCode, 0) << onStdout.err.toStdString();
    EXPECT_TRUE(onStdout.out.startsWith(QStringLiteral("LineNo,"))) << onStdout.out.toStdString();
    // The resource part after the colon must appear in the printed rows.
    EXPECT_TRUE(onStdout.out.contains(resource.section(u':', 1))) << onStdout.out.toStdString();
    // What --module takes, for people and for the shell's completion.
    const Outcome modules = run(bin("quorvane-report"), {u"--modules"_qs});
    EXPECT_EQ(modules.exitCode, 0) << modules.err.toStdString();
    // The list starts with All and has the sample's application ID on a line of its own.
    EXPECT_TRUE(modules.out.startsWith(QStringLiteral("All\n"))) << modules.out.toStdString();
    EXPECT_TRUE(modules.out.split(u'\n').contains(sample[5])) << modules.out.toStdString();

    // A group given without its APP: part is a usage error with status 2.
    const Outcome bad = run(bin("quorvane-report"), {u"--group"_qs, u"GLADMIN"_qs, u"--csv"_qs,
                                                     dir.filePath(QStringLiteral("bad.csv"))});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--group needs APP:GROUP")))
        << bad.err.toStdString();
}

} // namespace

// Printed pages without a display: the matrix, and the result of --sod, as PDF
// files with the header band and page numbers; and a byte-order mark on the
// CSV only when asked for.
TEST_F(ReportTest, WritesPdfPagesAndAMarkedCsvOnRequest) {
    signOn(makeCompany({}), QStringLiteral("ADMIN"), "ADMIN");
    // The guard keeps DISPLAY empty for the rest of the test.
    const platform::testing::EnvGuard noDisplay("DISPLAY", QString());
    const QString pdf = dir.filePath(QStringLiteral("m.pdf"));
    const QString duties = dir.filePath(QStringLiteral("d.pdf"));
    ASSERT_EQ(run(bin("quorvane-report"), {QStringLiteral("--pdf"), pdf}).exitCode, 0);
    ASSERT_EQ(run(bin("quorvane-report"), {QStringLiteral("--sod"), bin("sod-rules-example.csv"),
                                           QStringLiteral("--pdf"), duties})
                  .exitCode,
              0);
    for (const QString& file : {pdf, duties}) {
        SCOPED_TRACE(file.toStdString());
        // With -layout, pdftotext marks page breaks with form feeds, so splitting on them gives
        // one string per page, and empty pieces such as the one after the last feed are dropped.
        const Outcome text = run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), file, QStringLiteral("-")});
        ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
        const QStringList pages = text.out.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        // More than one page, so the band and the numbering are checked past the first page.
        ASSERT_GT(pages.size(), 1);
        if (file == duties) {
            EXPECT_TRUE(pages[0].contains(QStringLiteral("Module A"))) << "the sides' captions";
        }
        for (qsizetype p = 0; p < pages.size(); ++p) {
            EXPECT_TRUE(pages[p].contains(QStringLiteral("User ID"))) << "band on page " << p + 1;
            // Pages count from 1 and the total is the number of pages found, as in "Page 2 of 3".
            EXPECT_TRUE(
                pages[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())));
        }
    }

    const QString plain = dir.filePath(QStringLiteral("plain.csv"));
    const QString marked = dir.filePath(QStringLiteral("marked.csv"));
    ASSERT_EQ(run(bin("quorvane-report"), {QStringLiteral("--csv"), plain}).exitCode, 0);
    ASSERT_EQ(
        run(bin("quorvane-report"), {QStringLiteral("--csv"), marked, QStringLiteral("--csv-bom")})
            .exitCode,
        0);
    QFile a(plain), b(marked);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray withoutMark = a.readAll();
    EXPECT_FALSE(withoutMark.startsWith("\xEF\xBB\xBF"));
    // The marked file must equal the plain one with the three-byte UTF-8 byte-order mark in front
    // and nothing else changed.
    EXPECT_EQ(b.readAll(), "\xEF\xBB\xBF" + withoutMark);
}
