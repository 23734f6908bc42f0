// quorvane-report's history commands on a seeded random company changed by
// known edits between two snapshots, checked against the matrix computed
// independently with one SQL query, and against duty conflicts found by brute
// force over that matrix.

#include "history/history_store.h"
#include "platform/accpac/database.h"
#include "platform/testing/freezing_proxy.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Path of a built program or data file in the folder named by the binaries variable; an unset
// variable gives a path at the root.
QString bin(const char* name) {
    return qEnvironmentVariable("QUORVANE_BIN_DIR") + QLatin1Char('/') + QString::fromLatin1(name);
}

// exitCode stays -1 unless the process ended normally, so a crash or a kill never reads as a
// success or as a status the tests expect.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Input is written and the channel closed before waiting, so a program reading standard input,
// such as the sign-on with its password, sees the end of it; a program still running after two
// minutes is killed.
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

// RFC 4180 records of a CSV file, header first.
QList<QStringList> readCsv(const QString& path) {
    // A file that cannot be opened gives no records, which csvBody reports as a failure.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QList<QStringList> records;
    QStringList record;
    QString field;
    // quoted is true inside a quoted field, where commas and line ends are kept as text and a
    // doubled quote adds one quote, so the field "a""b" reads as a"b.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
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

// Maps each application ID to its name from the CSV data file beside the programs, trimming both;
// lines without a comma are skipped, and a file that cannot be opened gives an empty map, which
// leaves every AppName blank.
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

// The nine matrix columns straight from the company tables, in the report's order.
QList<QStringList> expectedMatrix(const QString& database) {
    QList<QStringList> rows;
    const QHash<QString, QString> names = moduleNames();
    {
        // A named connection keeps this database apart from any other the test opens, and the
        // block ends the query and handle before removeDatabase, which Qt requires of a connection
        // still in use.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("expected"));
        db.setDatabaseName(database);
        if (!db.open())
            return rows;
        QSqlQuery query(db);
        // Only applications with selector '00' count, at their current version; the group name
        // comes from the group's header row (empty RESOURCEID) of the lowest version; ADMIN is
        // left out; and a resource with no description row reads 'Unknown Resource', while an
        // empty description stays empty.
        if (!query.exec(QStringLiteral(
                "SELECT u.USERID, u.USERNAME, a.PROFILEID, "
                " (SELECT h.PROFDESC FROM AS0001 h WHERE h.PGMID = a.PGMID AND h.PROFILEID = "
                "a.PROFILEID AND h.RESOURCEID = '' ORDER BY h.PGMVER LIMIT 1), "
                " a.PGMID, p.APPID, g.PGMVER, g.RESOURCEID, COALESCE(r.RSCDESC, 'Unknown "
                "Resource') "
                "FROM AS0003 u JOIN APPLICATIONS p ON p.SELECTOR = '00' "
                "JOIN AS0002 a ON a.USERID = u.USERID AND a.PGMID = p.PGMID "
                "JOIN AS0001 g ON g.PGMID = a.PGMID AND g.PGMVER = p.VERSION "
                " AND g.PROFILEID = a.PROFILEID AND g.RESOURCEID <> '' "
                "LEFT JOIN AS0022 r ON r.PGMID = g.PGMID AND r.PGMVER = g.PGMVER AND r.RSCID = "
                "g.RESOURCEID WHERE u.USERID <> 'ADMIN' "
                "ORDER BY u.USERID, p.SEQ, a.PROFILEID, g.RESOURCEID"))) {
            ADD_FAILURE() << query.lastError().text().toStdString();
            return rows;
        }
        // Column 5 turns the application ID into its name from modules.dat; an ID not listed there
        // gives an empty name.
        while (query.next())
            rows << QStringList{query.value(0).toString(), query.value(1).toString(),
                                query.value(2).toString(), query.value(3).toString(),
                                query.value(4).toString(), names.value(query.value(5).toString()),
                                query.value(6).toString(), query.value(7).toString(),
                                query.value(8).toString()};
    }
    // Called after the block so no handle to the connection remains.
    QSqlDatabase::removeDatabase(QStringLiteral("expected"));
    return rows;
}

// Runs each statement in order on its own connection; a failing ASSERT returns only from this
// function, so the calling test goes on and shows the failure.
void execSql(const QString& database, const QStringList& statements) {
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(database);
        ASSERT_TRUE(db.open());
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql))
                << sql.toStdString() << ": " << q.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
}

// Rows of old missing from new as "Removed", of new missing from old as
// "Added", counted as multisets; sorted for comparing.
QList<QStringList> expectedChanges(QList<QStringList> older, QList<QStringList> newer) {
    // Both sides are sorted so set_difference can work as a multiset difference: a row twice in
    // the older matrix and once in the newer gives one Removed copy.
    std::sort(older.begin(), older.end());
    std::sort(newer.begin(), newer.end());
    QList<QStringList> out;
    std::vector<QStringList> only;
    std::set_difference(older.begin(), older.end(), newer.begin(), newer.end(),
                        std::back_inserter(only));
    // r is a copy, so appending the Change text leaves only untouched.
    for (QStringList r : only)
        out << (r << QStringLiteral("Removed"));
    only.clear();
    std::set_difference(newer.begin(), newer.end(), older.begin(), older.end(),
                        std::back_inserter(only));
    for (QStringList r : only)
        out << (r << QStringLiteral("Added"));
    // Sorted again so the result can be compared with the report's rows after they too are sorted.
    std::sort(out.begin(), out.end());
    return out;
}

// One side of a rule: an application and a resource in it, where "*" stands for any resource of
// that application.
struct Side {
    QString app, resource;
};
struct Rule {
    QString name, severity;
    QList<Side> a, b;
};

// Tests a matrix row against a side, reading the AppID from column 4 and the ResID from column 7
// in the matrix's column order.
bool matches(const QList<Side>& side, const QStringList& row) {
    return std::any_of(side.begin(), side.end(), [&](const Side& s) {
        return s.app == row[4] && (s.resource == QLatin1String("*") || s.resource == row[7]);
    });
}

// Every pair of one user's rows, one on each side of a rule, by brute force.
// A pair whose rows both sit on both sides is one conflict: it is compared
// with its two halves in a fixed order.
QList<QStringList> expectedConflicts(const QList<Rule>& rules, const QList<QStringList>& matrix) {
    QList<QStringList> out;
    for (const Rule& rule : rules)
        for (const QStringList& a : matrix)
            for (const QStringList& b : matrix) {
                // Both rows must belong to one user, the first matching side A and the second side
                // B.
                if (a[0] != b[0] || !matches(rule.a, a) || !matches(rule.b, b))
                    continue;
                // The same application and resource on both rows is one right held twice, even
                // through two groups, and so is no conflict.
                if (a[4] == b[4] && a[7] == b[7])
                    continue;
                // Each side is written as application, resource, group, the order the conflicts
                // file uses.
                QStringList sideA{a[4], a[7], a[2]}, sideB{b[4], b[7], b[2]};
                // A pair whose rows fit both sides turns up twice, as (a, b) and as (b, a); only
                // the order with side A sorting first is kept, so under R2 two apps[0] rows count
                // once.
                if (matches(rule.b, a) && matches(rule.a, b)) {
                    if (sideB < sideA)
                        continue;
                }
                out << (QStringList{rule.name, rule.severity, a[0], a[1]} + sideA + sideB);
            }
    std::sort(out.begin(), out.end());
    return out;
}

// Puts the report's conflict rows into the same form as expectedConflicts: where both halves fit
// both sides of the rule and B sorts before A, they are swapped; rows of a rule not in the list
// are left as read.
QList<QStringList> canonicalConflicts(const QList<Rule>& rules, QList<QStringList> rows) {
    for (QStringList& r : rows) {
        const auto rule =
            std::find_if(rules.begin(), rules.end(), [&](const Rule& x) { return x.name == r[0]; });
        if (rule == rules.end())
            continue;
        // The halves are read as application, resource, group, from the file's AppA, ResourceA,
        // GroupA and AppB, ResourceB, GroupB columns.
        const QStringList a{r[4], r[5], r[6]}, b{r[7], r[8], r[9]};
        // Each half is rebuilt as a short matrix-like row, user at 0, group at 2, application at
        // 4, resource at 7, so that matches can test it; the empty places are never read.
        const QStringList rowA{r[2], r[3], a[2], {}, a[0], {}, {}, a[1]};
        const QStringList rowB{r[2], r[3], b[2], {}, b[0], {}, {}, b[1]};
        if (matches(rule->b, rowA) && matches(rule->a, rowB) && b < a)
            r = QStringList{r[0], r[1], r[2], r[3]} + b + a;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Each test gets its own temporary folder, with the history database path inside it.
class HistoryCommands : public ::testing::Test {
protected:
    // The runtime folder is made readable only by its owner, the mode the XDG base directory rules
    // ask of it, and the variable set here is inherited by every program the test starts.
    void SetUp() override {
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        history = dir.filePath(QStringLiteral("history.sqlite"));
    }
    // The variable is cleared so later tests do not see a folder that is about to be removed.
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }

    // Builds the demo company with the given options, then signs on as ADMIN with the password on
    // standard input; failures are reported but the path is still returned.
    QString company(const QStringList& options) {
        const QString path = dir.filePath(QStringLiteral("company.sqlite"));
        const Outcome made = run(bin("accpac-demo"), options + QStringList{path});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        const Outcome signedOn = run(bin("accpac-signon"),
                                     {QStringLiteral("--database"), path, QStringLiteral("--user"),
                                      QStringLiteral("ADMIN"), QStringLiteral("--password-stdin")},
                                     "ADMIN\n");
        EXPECT_EQ(signedOn.exitCode, 0) << signedOn.err.toStdString();
        return path;
    }
    // Every command gets --history, so the tests use the fixture's history and never the one at
    // the default address.
    Outcome report(QStringList arguments) {
        arguments << QStringLiteral("--history") << history;
        return run(bin("quorvane-report"), arguments);
    }
    // Checks the header and strips it off, returning only the data rows; an empty or unreadable
    // file is reported and returned empty.
    QList<QStringList> csvBody(const QString& path, const QStringList& header) {
        QList<QStringList> rows = readCsv(path);
        EXPECT_FALSE(rows.isEmpty()) << path.toStdString();
        if (rows.isEmpty())
            return rows;
        EXPECT_EQ(rows.takeFirst(), header);
        return rows;
    }

    QTemporaryDir dir;
    QString history;
};

// The nine matrix columns in the report's order, then Change; mid(0, 9) of it is a matrix file's
// header.
const QStringList CompareHeader{QStringLiteral("UserID"),     QStringLiteral("UserName"),
                                QStringLiteral("SecGrpID"),   QStringLiteral("SecGrpName"),
                                QStringLiteral("AppID"),      QStringLiteral("AppName"),
                                QStringLiteral("AppVersion"), QStringLiteral("ResID"),
                                QStringLiteral("ResDesc"),    QStringLiteral("Change")};

} // namespace

TEST_F(HistoryCommands, CompareFindsExactlyTheKnownEdits) {
    const QString db =
        company({QStringLiteral("--users"), QStringLiteral("40"), QStringLiteral("--applications"),
                 QStringLiteral("7"), QStringLiteral("--groups-per-app"), QStringLiteral("3"),
                 QStringLiteral("--resources-per-group"), QStringLiteral("3-9"),
                 QStringLiteral("--auths-per-user"), QStringLiteral("1-2"),
                 QStringLiteral("--apps-per-user"), QStringLiteral("2-4"), QStringLiteral("--seed"),
                 QStringLiteral("11")});
    // The expected matrix before any edit; more than 50 rows leaves room for the edits below to
    // pick rows 10 and 20.
    const QList<QStringList> before = expectedMatrix(db);
    ASSERT_GT(before.size(), 50);
    const QString beforeCsv = dir.filePath(QStringLiteral("before.csv"));
    // This CSV of the unedited company is the older side of the file-against-snapshot case.
    ASSERT_EQ(report({QStringLiteral("--csv"), beforeCsv}).exitCode, 0);
    // In an empty history the first snapshot kept is number 1, which the cases below name.
    Outcome kept = report({QStringLiteral("--snapshot")});
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    EXPECT_TRUE(kept.out.startsWith(QLatin1String("Kept snapshot 1 "))) << kept.out.toStdString();

    // The known edits: a user leaves, one arrives, a group is renamed, a
    // granted resource loses its description, a user gains a group.
    const QStringList& renamed = before[10]; // its group
    const QStringList& undescribed = before[20];
    // The leaver is the user of the middle row, so neither the first user nor the renamed group's
    // holder is the obvious choice.
    const QString leaver = before[before.size() / 2][0];
    // The description is set to an empty string, not removed, so that row's ResDesc becomes empty
    // rather than Unknown Resource; the insert gives the first user one more group of the first
    // row's application only if one is left, and the name with a comma and quotes tests CSV
    // quoting.
    execSql(db, {QStringLiteral("DELETE FROM AS0002 WHERE USERID = '%1'").arg(leaver),
                 QStringLiteral("DELETE FROM AS0003 WHERE USERID = '%1'").arg(leaver),
                 QStringLiteral("UPDATE AS0001 SET PROFDESC = 'Renamed, \"now\"' WHERE PGMID = "
                                "'%1' AND PROFILEID = '%2' AND RESOURCEID = ''")
                     .arg(renamed[4], renamed[2]),
                 QStringLiteral("UPDATE AS0022 SET RSCDESC = '' WHERE PGMID = '%1' AND RSCID = "
                                "'%2'")
                     .arg(undescribed[4], undescribed[7]),
                 QStringLiteral("INSERT INTO AS0002 (USERID, PGMID, PROFILEID) SELECT '%1', "
                                "PGMID, PROFILEID FROM AS0001 WHERE RESOURCEID = '' AND PGMID = "
                                "'%2' AND PROFILEID NOT IN (SELECT PROFILEID FROM AS0002 WHERE "
                                "USERID = '%1' AND PGMID = '%2') LIMIT 1")
                     .arg(before[0][0], before[0][4]),
                 QStringLiteral("INSERT INTO AS0003 (USERID, USERNAME, PASSWORDHASH) VALUES "
                                "('NEWCOMER', 'New Comer', '')"),
                 QStringLiteral("INSERT INTO AS0002 (USERID, PGMID, PROFILEID) VALUES "
                                "('NEWCOMER', '%1', '%2')")
                     .arg(before[0][4], before[0][2])});
    const QList<QStringList> after = expectedMatrix(db);
    // Snapshot 2 holds the edited company, which is unchanged from here on.
    kept = report({QStringLiteral("--snapshot")});
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();

    // More than five expected changes shows the edits took effect in the database, not only in the
    // test's intent.
    const QList<QStringList> expected = expectedChanges(before, after);
    ASSERT_GT(expected.size(), 5);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    struct Case {
        const char* name;
        QStringList arguments;
        bool unchanged; // compares the second state with itself
    };
    const Case cases[] = {
        {"two snapshots",
         {QStringLiteral("--compare"), QStringLiteral("1"), QStringLiteral("2")},
         false},
        {"a CSV file and a snapshot",
         {QStringLiteral("--compare"), beforeCsv, QStringLiteral("2")},
         false},
        {"a snapshot and the company", {QStringLiteral("--compare"), QStringLiteral("1")}, false},
        {"a date and the company", {QStringLiteral("--compare"), today}, true},
    };
    // Every way of naming the older and newer states must give the same change rows; the same
    // output file is written again in each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QStringLiteral("changes.csv"));
        const Outcome compared = report(c.arguments + QStringList{QStringLiteral("--csv"), out});
        ASSERT_EQ(compared.exitCode, 0) << compared.err.toStdString();
        QList<QStringList> rows = csvBody(out, CompareHeader);
        if (c.unchanged) {
            EXPECT_TRUE(rows.isEmpty());
            continue;
        }
        // The report's order differs from the sorted expectation, so both are compared sorted.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, expected);
    }

    // Each edit shows as what it is, the removed row beside its added one.
    const QString out = dir.filePath(QStringLiteral("changes.csv"));
    ASSERT_EQ(report({QStringLiteral("--compare"), QStringLiteral("1"), QStringLiteral("2"),
                      QStringLiteral("--csv"), out})
                  .exitCode,
              0);
    const QList<QStringList> rows = csvBody(out, CompareHeader);
    int leaverRows = 0, renames = 0;
    // A rename appears as a Removed row directly followed by its Added row, equal once their group
    // names and Change texts are blanked.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i][0] == leaver) {
            ++leaverRows;
            EXPECT_EQ(rows[i][9], QStringLiteral("Removed"));
        }
        if (rows[i][9] == QLatin1String("Removed") && i + 1 < rows.size() &&
            rows[i + 1][3] == QLatin1String("Renamed, \"now\"")) {
            QStringList older = rows[i], newer = rows[i + 1];
            older[3] = newer[3] = QString();
            older[9] = newer[9] = QString();
            EXPECT_EQ(older, newer);
            ++renames;
        }
    }
    // Every row the leaver had before must be listed as removed, no more and no fewer.
    EXPECT_EQ(leaverRows, std::count_if(before.begin(), before.end(),
                                        [&](const QStringList& r) { return r[0] == leaver; }));
    EXPECT_GT(renames, 0);

    // The company is read for the snapshot's selection unless told otherwise.
    ASSERT_EQ(report({QStringLiteral("--snapshot"), QStringLiteral("--to"), leaver}).exitCode, 0);
    const QString narrow = dir.filePath(QStringLiteral("narrow.csv"));
    Outcome compared =
        report({QStringLiteral("--compare"), QStringLiteral("3"), QStringLiteral("--csv"), narrow});
    ASSERT_EQ(compared.exitCode, 0) << compared.err.toStdString();
    EXPECT_TRUE(csvBody(narrow, CompareHeader).isEmpty());
    // Naming a different --to reads the company for another selection: rows now differ, the
    // command still succeeds, and it warns that the two sides cover different users.
    compared = report({QStringLiteral("--compare"), QStringLiteral("3"), QStringLiteral("--to"),
                       QStringLiteral("ZZZZZZZZ"), QStringLiteral("--csv"), narrow});
    ASSERT_EQ(compared.exitCode, 0);
    EXPECT_FALSE(csvBody(narrow, CompareHeader).isEmpty());
    EXPECT_TRUE(compared.err.contains(QLatin1String("cover different users")))
        << compared.err.toStdString();

    // The printable comparison: the Change column and both dates on top.
    const QString book = dir.filePath(QStringLiteral("changes.xlsx"));
    ASSERT_EQ(report({QStringLiteral("--compare"), QStringLiteral("1"), QStringLiteral("2"),
                      QStringLiteral("--xlsx"), book})
                  .exitCode,
              0);
    QProcess reader;
    // The reader script prints the workbook as JSON whose cells object is keyed by cell address,
    // each value under "v".
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QUORVANE_WORKBOOK_READER), book, QStringLiteral("12")});
    ASSERT_TRUE(reader.waitForFinished(60000));
    const QJsonObject sheet = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    const QJsonObject cells = sheet.value(QStringLiteral("cells")).toObject();
    const QString dateLine =
        cells.value(QStringLiteral("B4")).toObject().value(QStringLiteral("v")).toString();
    // The date line names both snapshots, so a printed page shows which two states were compared.
    EXPECT_TRUE(dateLine.contains(QLatin1String("snapshot 1 of")) &&
                dateLine.contains(QLatin1String("snapshot 2 of")))
        << dateLine.toStdString();
    // Columns B to K hold the ten columns, so the Change caption falls in K; row 11 is the first
    // data row and must match the first CSV row.
    EXPECT_EQ(cells.value(QStringLiteral("K7")).toObject().value(QStringLiteral("v")).toString(),
              QStringLiteral("Change"));
    EXPECT_EQ(cells.value(QStringLiteral("B11")).toObject().value(QStringLiteral("v")).toString(),
              rows[0][0]);
    EXPECT_EQ(cells.value(QStringLiteral("K11")).toObject().value(QStringLiteral("v")).toString(),
              rows[0][9]);
}

// The conflicts the report finds for three rules must equal those found by brute force over the
// independently computed matrix.
TEST_F(HistoryCommands, DutiesMatchBruteForce) {
    const QString db =
        company({QStringLiteral("--users"), QStringLiteral("30"), QStringLiteral("--applications"),
                 QStringLiteral("6"), QStringLiteral("--groups-per-app"), QStringLiteral("3"),
                 QStringLiteral("--resources-per-group"), QStringLiteral("4-12"),
                 QStringLiteral("--auths-per-user"), QStringLiteral("1-2"),
                 QStringLiteral("--apps-per-user"), QStringLiteral("2-4"), QStringLiteral("--seed"),
                 QStringLiteral("5")});
    const QList<QStringList> matrix = expectedMatrix(db);
    ASSERT_GT(matrix.size(), 50);
    // Rules over what the company holds: a whole application against single
    // resources, overlapping sides, and an application the company lacks.
    QStringList apps, resources;
    // Applications are listed in the order they first appear, and the first six distinct
    // application and resource pairs are kept for single-right sides.
    for (const QStringList& r : matrix) {
        if (!apps.contains(r[4]))
            apps << r[4];
        if (resources.size() < 6 && !resources.contains(r[4] + QLatin1Char(':') + r[7]))
            resources << r[4] + QLatin1Char(':') + r[7];
    }
    // At least three applications are needed, since R2 uses apps[2].
    ASSERT_GE(apps.size(), 3);
    // R1 sets two whole applications against each other; R2's sides overlap on apps[0], so pairs
    // can fit both ways; R3 uses single rights and adds an application the company lacks and a
    // resource that does not exist, giving two warnings.
    const QList<Rule> rules = {
        {QStringLiteral("R1 whole apps"),
         QStringLiteral("High"),
         {{apps[0], QStringLiteral("*")}},
         {{apps[1], QStringLiteral("*")}}},
        {QStringLiteral("R2 overlapping"),
         QStringLiteral("Medium"),
         {{apps[0], QStringLiteral("*")}},
         {{apps[0], QStringLiteral("*")}, {apps[2], QStringLiteral("*")}}},
        {QStringLiteral("R3 single rights"),
         QStringLiteral("Low"),
         {{resources[0].section(QLatin1Char(':'), 0, 0),
           resources[0].section(QLatin1Char(':'), 1)}},
         {{resources[3].section(QLatin1Char(':'), 0, 0), resources[3].section(QLatin1Char(':'), 1)},
          {QStringLiteral("ZZ"), QStringLiteral("*")},
          {apps[0], QStringLiteral("NOPE")}}},
    };
    // Side A is joined by one space and side B, quoted, by two, so the rules reader must accept
    // either spacing.
    QString text = QStringLiteral("Rule,Severity,SideA,SideB\r\n");
    for (const Rule& rule : rules) {
        QStringList a, b;
        for (const Side& s : rule.a)
            a << s.app + QLatin1Char(':') + s.resource;
        for (const Side& s : rule.b)
            b << s.app + QLatin1Char(':') + s.resource;
        text += QStringLiteral("%1,%2,%3,\"%4\"\r\n")
                    .arg(rule.name, rule.severity, a.join(QLatin1Char(' ')),
                         b.join(QStringLiteral("  ")));
    }
    const QString rulesFile = dir.filePath(QStringLiteral("rules.csv"));
    QFile file(rulesFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();

    const QString out = dir.filePath(QStringLiteral("conflicts.csv"));
    const Outcome checked =
        report({QStringLiteral("--sod"), rulesFile, QStringLiteral("--csv"), out});
    ASSERT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    // The two unknown names are warned about by name, and exactly two warnings are given, one for
    // each.
    EXPECT_TRUE(checked.err.contains(QLatin1String("application ZZ"))) << checked.err.toStdString();
    EXPECT_TRUE(checked.err.contains(QStringLiteral("resource %1:NOPE").arg(apps[0])))
        << checked.err.toStdString();
    EXPECT_EQ(checked.err.count(QLatin1String("warning")), 2) << checked.err.toStdString();
    const QList<QStringList> rows =
        csvBody(out, {QStringLiteral("Rule"), QStringLiteral("Severity"), QStringLiteral("UserID"),
                      QStringLiteral("UserName"), QStringLiteral("AppA"),
                      QStringLiteral("ResourceA"), QStringLiteral("GroupA"), QStringLiteral("AppB"),
                      QStringLiteral("ResourceB"), QStringLiteral("GroupB")});
    // More than ten expected conflicts shows the rules really match the seeded company.
    const QList<QStringList> expected = expectedConflicts(rules, matrix);
    ASSERT_GT(expected.size(), 10);
    EXPECT_EQ(canonicalConflicts(rules, rows), expected);
}

// The example rules must flag exactly these rule and user pairs in the demo company, with no
// warnings.
TEST_F(HistoryCommands, DemoCompanyBreaksThreeExampleRules) {
    company({});
    const QString out = dir.filePath(QStringLiteral("conflicts.csv"));
    const QString book = dir.filePath(QStringLiteral("conflicts.xlsx"));
    const Outcome checked = report({QStringLiteral("--sod"), bin("sod-rules-example.csv"),
                                    QStringLiteral("--csv"), out, QStringLiteral("--xlsx"), book});
    ASSERT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    EXPECT_FALSE(checked.err.contains(QLatin1String("warning"))) << checked.err.toStdString();
    QSet<QString> broken;
    // The first word of the rule name and the user ID, so "EXAMPLE-01 Security administration" for
    // MWILSON gives "EXAMPLE-01 MWILSON"; several conflicts of one pair collapse into one entry.
    for (const QStringList& row : readCsv(out).mid(1))
        broken.insert(row[0].section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') + row[2]);
    EXPECT_EQ(
        broken,
        (QSet<QString>{QStringLiteral("EXAMPLE-01 MWILSON"), QStringLiteral("EXAMPLE-02 TCLARK"),
                       QStringLiteral("EXAMPLE-03 JSMITH"), QStringLiteral("EXAMPLE-03 JTAYLOR")}));

    // The printable sheet: the sides as merged captions, the first conflict below.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QUORVANE_WORKBOOK_READER), book, QStringLiteral("11")});
    ASSERT_TRUE(reader.waitForFinished(60000));
    const QJsonObject sheet = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    const QJsonObject cells = sheet.value(QStringLiteral("cells")).toObject();
    const auto cell = [&](const char* at) {
        return cells.value(QLatin1String(at)).toObject().value(QStringLiteral("v")).toVariant();
    };
    // B2 holds the company name, the side captions sit in F7 and I7, F7 to H7 is one merged
    // caption over the three A columns, and B11 holds the rule of the first CSV row.
    EXPECT_EQ(cell("B2").toString(), QStringLiteral("Maple Ridge Distributors Inc."));
    EXPECT_EQ(cell("F7").toString(), QStringLiteral("Side A"));
    EXPECT_EQ(cell("I7").toString(), QStringLiteral("Side B"));
    EXPECT_EQ(cell("F3").toInt(), 5); // rules
    EXPECT_EQ(cell("B11").toString(), readCsv(out).value(1).value(0));
    EXPECT_TRUE(sheet.value(QStringLiteral("merges")).toArray().contains(QStringLiteral("F7:H7")));

    // One malformed rule among good ones fails the check, naming its line.
    QFile example(bin("sod-rules-example.csv"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QString rules = dir.filePath(QStringLiteral("rules.csv"));
    QFile mended(rules);
    ASSERT_TRUE(mended.open(QIODevice::WriteOnly));
    // readLine keeps the header's line ending, so the broken rule starts its own line.
    const QByteArray header = example.readLine();
    mended.write(header + "Broken,High,AS:ASUSERS\n" + example.readAll());
    mended.close();
    // The old output is removed so its absence afterwards shows the refused check wrote nothing.
    QFile::remove(out);
    const Outcome refused = report({QStringLiteral("--sod"), rules, QStringLiteral("--csv"), out});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(QLatin1String("Line 2 of the rules file is not a rule")))
        << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// Each reading command must name the history path in its output and must not create the missing
// history; listing snapshots of a missing history still succeeds.
TEST_F(HistoryCommands, ReadingTheHistoryCreatesNothingAndShowsNoControlCharacters) {
    // Commands that only read leave a missing history missing.
    const QStringList readers[] = {
        {QStringLiteral("--snapshots")},
        {QStringLiteral("--forget"), QStringLiteral("1")},
        {QStringLiteral("--compare"), QStringLiteral("1"), QStringLiteral("2")},
        {QStringLiteral("--compare"), QStringLiteral("2026-01-01"), QStringLiteral("1")},
    };
    for (const QStringList& arguments : readers) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = report(arguments);
        EXPECT_TRUE((outcome.out + outcome.err).contains(history)) << outcome.err.toStdString();
        EXPECT_FALSE(QFile::exists(history));
    }
    EXPECT_EQ(report({QStringLiteral("--snapshots")}).exitCode, 0);

    // What the history holds is shown, never obeyed by the terminal.
    history::SnapshotInfo info;
    info.companyId = QStringLiteral("CO\x1b[2J");
    info.companyName = QStringLiteral("Company");
    info.fromUser = QStringLiteral("A\r\nFAKE");
    info.toUser = QStringLiteral("Z\u202e");
    info.module = QStringLiteral("All\a");
    info.takenBy = QStringLiteral("\x1b]0;title\x07"
                                  "ADMIN");
    history::MatrixRows matrix;
    matrix.append({QStringLiteral("U"), {}, {}, {}, QStringLiteral("GL"), {}, {}, {}, {}});
    history::HistoryStore(history).keep(info, matrix);
    const Outcome listed = report({QStringLiteral("--snapshots")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Every character of the listing must be a newline or printable and not a format character.
    for (const QChar c : listed.out)
        EXPECT_TRUE(c == u'\n' || (c.isPrint() && c.category() != QChar::Other_Format))
            << "U+" << QString::number(c.unicode(), 16).toStdString();
    // Exactly two lines, so the CR LF inside a user name started no new line; each value appears
    // in the escaped form spelled below.
    EXPECT_EQ(listed.out.count(u'\n'), 2) << listed.out.toStdString();
    for (const char* shown :
         {"CO\\x1b[2J", "A\\x0d\\x0aFAKE-Z\\u202e", "All\\x07", "\\x1b]0;title\\x07ADMIN"})
        EXPECT_TRUE(listed.out.contains(QLatin1String(shown)))
            << shown << " in " << listed.out.toStdString();
}

// Forgetting asks first: without a terminal only --yes lets it go ahead, and
// what was forgotten stays listed, with its hash, by whom and where.
TEST_F(HistoryCommands, ForgettingAsksAndLeavesARecord) {
    history::SnapshotInfo info;
    info.companyId = QStringLiteral("SAMLTD");
    info.companyName = QStringLiteral("Sample Ltd");
    info.toUser = QStringLiteral("ZZZZZZZZ");
    info.module = QStringLiteral("All");
    info.takenBy = QStringLiteral("ADMIN");
    history::MatrixRows matrix;
    matrix.append({QStringLiteral("U"), {}, {}, {}, QStringLiteral("GL"), {}, {}, {}, {}});
    history::HistoryStore(history).keep(info, matrix);
    // keep sets the new snapshot's id in info, which the forget commands use.
    const QString id = QString::number(info.id);

    const Outcome listed = report({QStringLiteral("--snapshots")});
    // The listing shows the rows' hash and a time with its zone offset.
    EXPECT_TRUE(listed.out.contains(info.rowsSha256)) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QRegularExpression(QStringLiteral(" [+-]\\d\\d:\\d\\d "))))
        << "the time with its zone: " << listed.out.toStdString();

    // The standard input is closed at once, so there is no terminal to ask: without --yes the
    // command refuses with status 2 and the snapshot stays.
    const Outcome unasked = report({QStringLiteral("--forget"), id});
    EXPECT_EQ(unasked.exitCode, 2);
    EXPECT_TRUE(unasked.err.contains(QLatin1String("--yes"))) << unasked.err.toStdString();
    EXPECT_EQ(history::HistoryStore(history).list().size(), 1);

    const Outcome forgotten = report({QStringLiteral("--forget"), id, QStringLiteral("--yes")});
    ASSERT_EQ(forgotten.exitCode, 0) << forgotten.err.toStdString();
    EXPECT_TRUE(history::HistoryStore(history).list().isEmpty());
    // With --all, forgotten snapshots are still listed with their hash and the system user who
    // forgot them.
    const Outcome all = report({QStringLiteral("--snapshots"), QStringLiteral("--all")});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_TRUE(all.out.contains(QStringLiteral("No snapshots are kept"))) << all.out.toStdString();
    EXPECT_TRUE(all.out.contains(info.rowsSha256)) << all.out.toStdString();
    // When USER is empty there is no name to look for, so the check passes.
    EXPECT_TRUE(all.out.contains(QStringLiteral(" by %1 on ").arg(qEnvironmentVariable("USER"))) ||
                qEnvironmentVariableIsEmpty("USER"))
        << all.out.toStdString();
}

TEST_F(HistoryCommands, DamagedHistoryFailsWithAReason) {
    history::SnapshotInfo info;
    info.companyId = QStringLiteral("CO");
    history::MatrixRows matrix;
    matrix.append({QStringLiteral("U"), {}, {}, {}, QStringLiteral("GL"), {}, {}, {}, {}});
    history::HistoryStore(history).keep(info, matrix);
    history::HistoryStore(history).keep(info, matrix);
    // Snapshot 1 is given an impossible row count; comparing it must fail with status 1, naming it
    // as damaged.
    execSql(history, {QStringLiteral("UPDATE snapshots SET row_count = -1 WHERE id = 1")});
    const Outcome compared =
        report({QStringLiteral("--compare"), QStringLiteral("1"), QStringLiteral("2")});
    EXPECT_EQ(compared.exitCode, 1);
    EXPECT_TRUE(compared.err.contains(QLatin1String("Snapshot 1"))) << compared.err.toStdString();
    EXPECT_TRUE(compared.err.contains(QLatin1String("damaged"))) << compared.err.toStdString();
}

// The older matrix is read while the company is: a file or snapshot that
// cannot be read still ends the command with its reason, and writes nothing.
TEST_F(HistoryCommands, AnOlderMatrixThatCannotBeReadEndsTheCompare) {
    company({QStringLiteral("--users"), QStringLiteral("20")});
    ASSERT_EQ(report({QStringLiteral("--snapshot")}).exitCode, 0);
    // The first block of the only snapshot is replaced by one zero byte, so that snapshot can no
    // longer be read.
    execSql(history,
            {QStringLiteral("UPDATE snapshot_blocks SET data = x'00' WHERE block_no = 1")});
    const QString notText = dir.filePath(QStringLiteral("not-text.csv"));
    QFile file(notText);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(CompareHeader.mid(0, 9).join(u',').toUtf8() + "\n" +
               "U,Name,G,Group,GL,Ledger,65A,R,Resource\n" +
               "U,Name,G,Group,GL,Ledger,65A,R,\xff\n");
    file.close();
    struct Case {
        const char* name;
        QString older;
        const char* reason;
        int status; // a file or snapshot named that is not there is a wrong argument
    };
    const Case cases[] = {
        {"a damaged snapshot", QStringLiteral("1"), "is damaged", 1},
        {"a file that is not UTF-8", notText, "Line 3 is not UTF-8 text", 1},
        {"a missing file", dir.filePath(QStringLiteral("gone.csv")), "gone.csv", 2},
        {"a snapshot that is not there", QStringLiteral("999"), "there is no snapshot 999", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QStringLiteral("changes.csv"));
        const Outcome compared =
            report({QStringLiteral("--compare"), c.older, QStringLiteral("--csv"), out});
        EXPECT_EQ(compared.exitCode, c.status) << compared.err.toStdString();
        EXPECT_TRUE(compared.err.contains(QLatin1String(c.reason))) << compared.err.toStdString();
        // No case may leave an output file, even one that failed after the company was read.
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(HistoryCommands, DutyConflictsAreStreamedNotHeld) {
    // Fifty rules of every application against every other: millions of
    // conflicts. They must reach the output as they are found, with the
    // program's memory at what the matrix needs, not at what they would fill.
    company({});
    const QString rulesFile = dir.filePath(QStringLiteral("wide.csv"));
    QFile rules(rulesFile);
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    rules.write("Rule,Severity,SideA,SideB\n");
    // All ten applications on both sides, fifty times over, so the conflicts run into the
    // millions.
    const QByteArray all = "GL:* AP:* AR:* BK:* AS:* CS:* TX:* IC:* OE:* PO:*";
    for (int i = 0; i < 50; ++i)
        rules.write("W" + QByteArray::number(i) + ",High," + all + ',' + all + '\n');
    rules.close();

    QProcess process;
    process.start(bin("quorvane-report"),
                  {QStringLiteral("--sod"), rulesFile, QStringLiteral("--history"), history});
    ASSERT_TRUE(process.waitForStarted());
    qint64 received = 0;
    QElapsedTimer clock;
    clock.start();
    // Output is drained as it comes until 8 MiB, 8 << 20 bytes, has arrived, two minutes have
    // passed, or the program has ended.
    while (received < (8 << 20) && clock.elapsed() < 120000 &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        received += process.readAllStandardOutput().size();
    }
    // The status file is read while the program still runs, since an ended process has none; VmHWM
    // there is the peak resident memory in kB.
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    const bool running = process.state() == QProcess::Running && status.open(QIODevice::ReadOnly);
    const QByteArray facts = running ? status.readAll() : QByteArray();
    process.kill();
    process.waitForFinished(10000);
    ASSERT_TRUE(running) << "the check ended before 8 MB of conflicts were written";
    ASSERT_GE(received, 8 << 20);
    const qsizetype at = facts.indexOf("VmHWM:");
    ASSERT_GE(at, 0);
    // The text after "VmHWM:" is trimmed and its first word taken, so "VmHWM:   51200 kB" gives
    // 51200.
    const qint64 peakKb = facts.mid(at + 6).trimmed().split(' ').first().toLongLong();
    // Holding them would take gigabytes; the matrix and its indexes take tens
    // of megabytes (more under the address sanitizer).
    EXPECT_LT(peakKb, 400 * 1024);
}

TEST_F(HistoryCommands, UnreadableSettingsFailTheCommand) {
    // A folder where the settings file belongs: what the history commands
    // read from it cannot be known, so they stop instead of using defaults.
    const QString home = dir.filePath(QStringLiteral("home"));
    // mkpath makes a folder where the settings file belongs, so the settings cannot be read as a
    // file.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Quorvane.ini")));
    // The rules command is given an empty rules path, so failing on the settings must come before
    // the rules file is looked at.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--snapshots")}, QStringList{QStringLiteral("--snapshot")},
          QStringList{QStringLiteral("--sod"), QString()}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVANE_HOME"), home);
        process.setProcessEnvironment(environment);
        process.start(bin("quorvane-report"), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("settings could not be read")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(home + QStringLiteral("/Quorvane.ini"))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/QuorvaneHistory.sqlite")));
    }
}

// --snapshot to a PostgreSQL history through a server that stops answering
// ends with a message once the history's time-out is up, wherever the server
// stops: before it has said anything, while the history is opened, or while
// the snapshot is written. A proxy cuts every connection after 60 s, so that a
// snapshot without a time-out of its own fails the test instead of hanging it.
TEST_F(HistoryCommands, SnapshotEndsWhenAPostgresHistoryStopsAnswering) {
    // Runs only when the variable names a server to test against.
    const QString url = qEnvironmentVariable("QUORVANE_TEST_PG_URL");
    if (url.isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG_URL names no server";
    company({});
    const accpac::DatabaseAddress server = accpac::DatabaseAddress::parse(url);
    const QString schema = QStringLiteral("h_stops_answering");
    // The schema is dropped before each case and at the end, so each snapshot starts with no
    // history and leaves none behind.
    const auto dropSchema = [&] {
        auto db = accpac::CompanyDatabase::open(url, accpac::CompanyDatabase::Mode::OpenExisting);
        db->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema),
                 QStringLiteral("test"));
    };
    struct Case {
        const char* name;
        QByteArray clientSends; // empty: silent from the start
        const char* message;
    };
    const Case cases[] = {
        {"silent from the start", {}, "timeout expired"},
        {"while the history is opened", "history_meta", "did not answer within 2 s"},
        {"while the snapshot is written", "INSERT INTO snapshots", "did not answer within 2 s"},
    };
    // The guard bounds every freeze, so a snapshot with no time-out of its own fails instead of
    // hanging the run.
    const std::chrono::seconds guard(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropSchema();
        // Each case gets a new proxy to the real server: freeze goes silent at once, and freezeOn
        // goes silent once the client sends the given text.
        platform::testing::FreezingProxy proxy(server.host, server.port);
        if (c.clientSends.isEmpty())
            proxy.freeze(guard);
        else
            proxy.freezeOn(c.clientSends, guard);
        // The history address is the server's URL with its port swapped for the proxy's, plus the
        // schema and a two-second time-out.
        history = url;
        history.replace(QStringLiteral(":%1/").arg(server.port),
                        QStringLiteral(":%1/").arg(proxy.port()));
        history += QStringLiteral("?schema=%1&timeout=2").arg(schema);
        const Outcome kept = report({QStringLiteral("--snapshot")});
        // The snapshot must fail with the message for where the server stopped, and never report a
        // kept snapshot.
        EXPECT_NE(kept.exitCode, 0);
        EXPECT_TRUE(kept.err.contains(QLatin1String(c.message))) << kept.err.toStdString();
        EXPECT_FALSE(kept.out.contains(QLatin1String("Kept snapshot")));
    }
    // Leaves the server without the test's schema once all cases are done.
    dropSchema();
}
