// bench-history: the audit history on a large matrix.
//
//   bench-history [--rows N] [--runs N] [--history DATABASE]
//                 (default: 750000 rows, 3 runs, a SQLite file in a temporary folder)
//
// Builds a matrix shaped like a company's (users with a few applications, one
// or two groups each, 20 to 40 resources a group) and a second one changed by
// leavers, renamed groups and new authorisations. Measures, as medians:
// keeping a snapshot, reading one back, comparing the two snapshots, and
// checking 50 duty rules against one; prints compare and check as multiples
// of the read, and the snapshot's size against the CSV the report writes.
// Then writes both as the report's CSV files and times quorvane-report
// --compare of the two, the whole process, against cut | sort | comm.
#include "history/compare.h"
#include "history/history_store.h"
#include "history/sod_rules.h"
#include "security/matrix_columns.h"
#include "security/matrix_csv.h"
#include "security/memory_table.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace history;

namespace {

// Shared standard output stream that every report line in main goes through; it is flushed once,
// just before main returns.
QTextStream out(stdout);

// Bounds of the made-up company: makeMatrix builds apps × groupsPerApp grant lists (120 by
// default) and draws applications and groups within these bounds.
struct Shape {
    int apps = 20;
    int groupsPerApp = 6;
};

// Both generators are seeded, so the same seed and shape give the same matrix. All rows of one
// user are appended together, which changed() relies on. The last user may be cut short once rows
// is reached.
MatrixRows makeMatrix(int rows, quint32 seed, const Shape& shape) {
    QRandomGenerator rng(seed);
    // Each group of each application grants a fixed list of resources.
    QList<QList<QList<int>>> grants(shape.apps);
    for (int a = 0; a < shape.apps; ++a)
        for (int g = 0; g < shape.groupsPerApp; ++g) {
            QList<int> res;
            // bounded(21) yields 0 to 20, so each group draws 20 to 40 resource numbers out of 60.
            const int n = 20 + int(rng.bounded(21));
            for (int r = 0; r < n; ++r)
                res << int(rng.bounded(60));
            // Sorting and then removing neighbours drops repeated draws, so a group may grant
            // fewer than n resources but never the same one twice.
            std::sort(res.begin(), res.end());
            res.erase(std::unique(res.begin(), res.end()), res.end());
            grants[a] << res;
        }
    MatrixRows m;
    QRandomGenerator users(seed + 1);
    // Users are numbered without limit; each inner loop also checks the count, so generation stops
    // at exactly rows rows.
    for (int u = 0; m.rowCount() < rows; ++u) {
        // Zero-padded to five digits, so user 42 becomes USER00042 and IDs sort in creation order.
        const QString id = QStringLiteral("USER%1").arg(u, 5, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("Person %1").arg(u);
        // Three to six applications per user. Draws may repeat, so a user can get the same
        // application or group more than once.
        const int apps = 3 + int(users.bounded(4));
        for (int k = 0; k < apps && m.rowCount() < rows; ++k) {
            const int a = int(users.bounded(shape.apps));
            const QString app = QStringLiteral("A%1").arg(a, 2, 10, QLatin1Char('0'));
            const int groups = 1 + int(users.bounded(2));
            for (int j = 0; j < groups && m.rowCount() < rows; ++j) {
                const int g = int(users.bounded(shape.groupsPerApp));
                for (int r : grants[a][g]) {
                    if (m.rowCount() >= rows)
                        break;
                    // Fields in column order. The resource ID is padded to four digits, so
                    // resource 7 of A03 becomes A03R0007.
                    m.append({id, name, QStringLiteral("GROUP%1").arg(g),
                              QStringLiteral("%1 group %2").arg(app).arg(g), app,
                              QStringLiteral("Application %1").arg(app), QStringLiteral("65A"),
                              QStringLiteral("%1R%2").arg(app).arg(r, 4, 10, QLatin1Char('0')),
                              QStringLiteral("Resource %1 of %2").arg(r).arg(app)});
                }
            }
        }
    }
    return m;
}

// The same matrix a quarter later: 2 % of the users gone, one group renamed,
// and a new group for every 50th user.
MatrixRows changed(const MatrixRows& m) {
    // Holds the texts of the current row and is edited in place before being appended.
    MatrixRows next;
    std::array<QString, ColumnCount> v;
    QString lastUser;
    // Counts users from 1 as the UserID changes. Users 7, 57, 107 and so on leave (userNo % 50 ==
    // 7), and users 9, 59 and so on gain the new group.
    int userNo = 0;
    for (const Row& row : m.rows()) {
        for (int c = 0; c < ColumnCount; ++c)
            v[c] = m.text(row[c]);
        if (v[UserID] != lastUser) {
            lastUser = v[UserID];
            ++userNo;
        }
        if (userNo % 50 == 7)
            continue; // left
        // Only the group's name changes; its ID stays, so the same users keep the same grants
        // under a new name.
        if (v[AppID] == QLatin1String("A03") && v[SecGrpID] == QLatin1String("GROUP1"))
            v[SecGrpName] = QStringLiteral("Renamed group");
        next.append(v);
        // Checked after the row itself is appended, so the user keeps the A00 row and gains a copy
        // under NEWGRP.
        if (userNo % 50 == 9 && v[AppID] == QLatin1String("A00")) {
            v[SecGrpID] = QStringLiteral("NEWGRP");
            next.append(v);
        }
    }
    return next;
}

// The matrix in the security table's layout, line numbers and all.
void fillTable(const MatrixRows& m, MemoryTable& table) {
    // Field 0 takes the line number, and column c of the matrix goes to field c + 1.
    for (const security::MatrixColumnInfo& c : security::matrixColumns())
        table.appendField(QString::fromLatin1(c.field), c.type, c.size);
    table.open();
    // Line numbers start at 1, in the order of the matrix's rows.
    int line = 0;
    for (const Row& row : m.rows()) {
        table.addNew();
        table.setInt(0, ++line);
        for (int c = 0; c < ColumnCount; ++c)
            table.setText(c + 1, m.text(row[c]));
        table.update();
    }
}

qint64 csvBytes(const MatrixRows& m) {
    MemoryTable table;
    fillTable(m, table);
    QBuffer buffer;
    // The CSV is written to a memory buffer that is then dropped; only the value writeCsv returns
    // is kept, and main reports it in KiB.
    buffer.open(QIODevice::WriteOnly);
    return security::writeCsv(table, buffer);
}

// The matrix as the report's --csv writes it.
void writeCsvFile(const MatrixRows& m, const QString& path) {
    MemoryTable table;
    fillTable(m, table);
    security::saveCsv(table, path);
}

// A process run to its end with its standard output into a file; seconds,
// or -1 when it failed.
double processSeconds(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, const QString& outputPath) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard output goes to the file, and standard error stays separate so it can be printed on
    // failure.
    process.setStandardOutputFile(outputPath);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    // The timer starts before start(), so the process's own start-up counts in its time.
    timer.start();
    process.start(program, arguments);
    // Waits with no time limit. A crash or a non-zero exit code both count as failure.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        QTextStream(stderr) << "bench-history: " << program << ": "
                            << process.readAllStandardError() << Qt::endl;
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Each side either covers a whole application ("*", one time in four) or names three resources of
// one application. The drawn applications A00–A19 and resources 0–59 match the default Shape, so
// rules can meet real grants.
QList<SodRule> fiftyRules(quint32 seed) {
    QRandomGenerator rng(seed);
    QList<SodRule> rules;
    const auto side = [&] {
        QList<SodSide> s;
        const QString app = QStringLiteral("A%1").arg(rng.bounded(20), 2, 10, QLatin1Char('0'));
        if (rng.bounded(4) == 0)
            return QList<SodSide>{{app, QStringLiteral("*")}};
        for (int i = 0; i < 3; ++i)
            s.append({app, QStringLiteral("%1R%2").arg(app).arg(rng.bounded(60), 4, 10,
                                                                QLatin1Char('0'))});
        return s;
    };
    for (int i = 0; i < 50; ++i)
        rules.append(
            {i + 2, QStringLiteral("R%1").arg(i + 1), QStringLiteral("High"), side(), side()});
    return rules;
}

// Takes the upper middle element when the count is even. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times each call of work on its own and returns the median, so runs = 1 gives that single time.
double timeIt(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 750000, runs = 3;
    QString address;
    const QStringList args = app.arguments();
    // Reads options in pairs and silently ignores unknown names.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--history"))
            address = args[i + 1];
    }
    // The program name plus whole pairs makes an odd count, so an even count means a stray
    // argument. A non-numeric value parses as 0 and is rejected.
    if (rows <= 0 || runs <= 0 || (args.size() % 2) == 0) {
        QTextStream(stderr) << "usage: bench-history [--rows N] [--runs N] [--history DATABASE]\n";
        return 2;
    }
    QTemporaryDir dir;
    // Without --history, the history lives in the temporary folder, and only then are the file and
    // block sizes measured.
    const bool sqlite = address.isEmpty();
    if (sqlite)
        address = dir.filePath(QStringLiteral("bench.sqlite"));

    out << "Building two matrices of " << rows << " rows ..." << Qt::endl;
    const MatrixRows first = makeMatrix(rows, 42, {});
    const MatrixRows second = changed(first);
    const qint64 csv = csvBytes(first);

    HistoryStore store(address);
    SnapshotInfo a, b;
    a.companyId = b.companyId = QStringLiteral("BENCH");
    a.module = b.module = QStringLiteral("All");
    // Keeping is timed once. The ids of a and b are read back later, so keep is what gives them.
    const double keepSeconds = timeIt(1, [&] { store.keep(a, first); });
    store.keep(b, second);
    const qint64 fileBytes = sqlite ? QFileInfo(address).size() : 0;
    qint64 blockBytes = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), QStringLiteral("size"));
        if (sqlite) {
            db.setDatabaseName(address);
            db.open();
            QSqlQuery q(db);
            // Sums the stored blocks of the first snapshot only, to set against the first matrix's
            // CSV.
            q.exec(QStringLiteral("SELECT SUM(LENGTH(data)) FROM snapshot_blocks WHERE "
                                  "snapshot_id = %1")
                       .arg(a.id));
            if (q.next())
                blockBytes = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("size"));

    Snapshot older, newer;
    // After the runs, older holds the last read. The second snapshot is read once, untimed.
    const double readSeconds = timeIt(runs, [&] { older = store.read(a.id); });
    newer = store.read(b.id);
    Comparison comparison;
    const double compareSeconds =
        timeIt(runs, [&] { comparison = compareMatrices(older.matrix, newer.matrix); });
    const QList<SodRule> rules = fiftyRules(7);
    ConflictList conflicts;
    const double checkSeconds =
        timeIt(runs, [&] { conflicts = findConflicts(rules, older.matrix); });
    // Counts across every run, so main divides by runs to report one run's conflicts.
    qint64 streamed = 0;
    const double streamSeconds = timeIt(
        runs, [&] { forEachConflict(rules, older.matrix, [&](const Conflict&) { ++streamed; }); });
    MemoryTable table;
    const double tableSeconds =
        timeIt(1, [&] { fillConflictTable(conflicts, rules, older.matrix, table); });

    out << Qt::fixed;
    out.setRealNumberPrecision(3);
    out << "History database:        " << store.display() << "\n"
        << "Rows:                    " << first.rowCount() << " and " << second.rowCount() << " ("
        << first.values().size() << " distinct texts)\n"
        << "CSV of one matrix:       " << csv / 1024 << " KiB\n";
    if (sqlite)
        out << "Snapshot blocks:         " << blockBytes / 1024 << " KiB ("
            << double(blockBytes) / double(csv)
            << " of the CSV); file with both: " << fileBytes / 1024 << " KiB\n";
    // --compare of two CSV files, the whole process, against the shell's
    // pipeline on the same files (line numbers cut off, both sorted, comm),
    // paired run by run.
    const QString oldCsv = dir.filePath(QStringLiteral("old.csv"));
    const QString newCsv = dir.filePath(QStringLiteral("new.csv"));
    writeCsvFile(first, oldCsv);
    writeCsvFile(second, newCsv);
    // Points QUORVANE_HOME into the temporary folder for the report process.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVANE_HOME"), dir.filePath(QStringLiteral("home")));
    // LC_ALL=C gives sort and comm one byte order, which comm needs for its sorted inputs.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    std::vector<double> reportCompare, pipeline, compareRatios;
    for (int i = 0; i < runs; ++i) {
        const double report = processSeconds(
            QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-report"),
            {QStringLiteral("--compare"), oldCsv, newCsv}, environment,
            dir.filePath(QStringLiteral("compare.csv")));
        const double shell = processSeconds(
            QStringLiteral("/bin/bash"),
            {QStringLiteral("-c"),
             QStringLiteral("comm -3 <(cut -d, -f2- \"$1\" | sort) <(cut -d, -f2- \"$2\" | sort)"),
             QStringLiteral("bench"), oldCsv, newCsv},
            environment, dir.filePath(QStringLiteral("comm.txt")));
        // Stops at the first failed pair and keeps the pairs measured before it.
        if (report < 0 || shell < 0)
            break;
        reportCompare.push_back(report);
        pipeline.push_back(shell);
        // Each ratio pairs two processes of the same run, so both share that moment's machine
        // load.
        compareRatios.push_back(report / shell);
    }

    out << "Keep one snapshot:       " << keepSeconds << " s\n"
        << "Read one back:           " << readSeconds << " s\n"
        << "Compare the two:         " << compareSeconds << " s (" << compareSeconds / readSeconds
        << " x the read); " << comparison.added << " added, " << comparison.removed << " removed\n"
        << "Check 50 rules:          " << checkSeconds << " s (" << checkSeconds / readSeconds
        << " x the read); " << conflicts.size() << " conflicts\n"
        << "The same, streamed:      " << streamSeconds << " s, none held (" << streamed / runs
        << " conflicts)\n"
        << "Conflicts as a table:    " << tableSeconds << " s\n";
    if (!compareRatios.empty()) {
        // Sorted so that front and back give the smallest and largest ratio.
        std::sort(compareRatios.begin(), compareRatios.end());
        out << "--compare of two CSVs:   " << median(reportCompare)
            << " s, the whole process; cut | sort | comm " << median(pipeline)
            << " s; ratio min/median/max " << compareRatios.front() << " / "
            << median(compareRatios) << " / " << compareRatios.back() << " (target <= 1.0)\n";
    }
    out << Qt::flush;
    return 0;
}
