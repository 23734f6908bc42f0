/*
 * Reads segregation-of-duties rules from a bounded CSV file and finds each user whose matrix rows
 * fall on both sides of a rule. readRecords decodes the file and strips its header, and
 * parseSodRule turns one record into a checked rule. ReadSodRules runs both inside Traced steps,
 * so a failure can be retried, skipped or abandoned, and it warns about applications and resources
 * the company lacks. forEachConflict indexes the matrix once, then for each rule marks the
 * matching rows as bits in user order and pairs each user's A rows with their B rows. The table
 * functions turn those conflicts into MemoryTable rows in sodColumns order.
 */
#include "history/sod_rules.h"

#include "history/csv_reader.h"
#include "security/memory_table.h"
#include "spine/traced.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <bit>
#include <numeric>

namespace history {

namespace {

// Bounds that keep a hostile file from costing more than a real one ever would.
constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
// Caps the number of blank-separated parts in one side.
constexpr int MaxSidesPerRule = 500;
// Also the width of most result columns in defineConflictTable, because the name is copied into
// each result row.
constexpr int MaxNameLength = 60;

[[noreturn]] void malformed(int line, const QString& why) {
    throw RunError(
        err::InvalidProcedureCall,
        QStringLiteral("Line %1 of the rules file is not a rule: %2").arg(line).arg(why));
}

// Both categories are refused, so invisible format characters are caught along with control
// characters.
bool hasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
}

// Splits on any run of whitespace. Each part needs 1 to 10 letters or digits, a colon, then either
// '*' or 1 to 60 characters with no blank, colon or star. The application is uppercased and the
// resource is kept as written, so "gl:*" becomes {GL, *}. Duplicates are kept.
QList<SodSide> parseSide(const QString& text, const char* which, int line) {
    static const QRegularExpression sideRe(
        QStringLiteral("^([A-Za-z0-9]{1,10}):(\\*|[^\\s:*]{1,60})$"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = text.split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        malformed(line, QStringLiteral("side %1 is empty").arg(QLatin1String(which)));
    if (parts.size() > MaxSidesPerRule)
        malformed(line, QStringLiteral("side %1 names more than %2 resources")
                            .arg(QLatin1String(which))
                            .arg(MaxSidesPerRule));
    QList<SodSide> sides;
    for (const QString& part : parts) {
        const QRegularExpressionMatch m = sideRe.match(part);
        if (!m.hasMatch())
            malformed(line, QStringLiteral("\"%1\" in side %2 is not APP:RESOURCE or APP:*")
                                .arg(part.left(70), QLatin1String(which)));
        sides.append({m.captured(1).toUpper(), m.captured(2)});
    }
    return sides;
}

// Needs exactly four fields, compared after trimming and ignoring case.
bool isHeader(const QStringList& fields) {
    static const QStringList header{QStringLiteral("Rule"), QStringLiteral("Severity"),
                                    QStringLiteral("SideA"), QStringLiteral("SideB")};
    if (fields.size() != header.size())
        return false;
    for (int i = 0; i < header.size(); ++i)
        if (fields[i].trimmed().compare(header[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

struct Record {
    int line;
    QStringList fields;
};

// Reads at most MaxFileBytes and refuses any NUL byte. Each record is stored with the line the
// reader reports for it. A CsvReader error is rethrown with the same number and the path in front.
// The first record must be the header, which is then dropped, so the result holds rule records
// only.
QList<Record> readRecords(const QString& path) {
    const QByteArray bytes = readWholeFile(path, MaxFileBytes, QStringLiteral("rules file"));
    if (bytes.contains('\0'))
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("The rules file %1 is not text").arg(path));
    CsvReader reader(bytes);
    QList<Record> records;
    QStringList fields;
    try {
        while (reader.next(fields))
            records.append({reader.line(), fields});
    } catch (const RunError& error) {
        throw RunError(error.number(), QStringLiteral("%1: %2").arg(path, error.description()));
    }
    if (records.isEmpty() || !isHeader(records.first().fields))
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("The rules file %1 does not begin with the line "
                                      "Rule,Severity,SideA,SideB")
                           .arg(path));
    records.removeFirst();
    return records;
}

} // namespace

// The order here is the order of the values conflictRow returns.
const QStringList& sodColumns() {
    static const QStringList columns{QStringLiteral("Rule"),      QStringLiteral("Severity"),
                                     QStringLiteral("UserID"),    QStringLiteral("UserName"),
                                     QStringLiteral("AppA"),      QStringLiteral("ResourceA"),
                                     QStringLiteral("GroupA"),    QStringLiteral("AppB"),
                                     QStringLiteral("ResourceB"), QStringLiteral("GroupB")};
    return columns;
}

// Checks the fields in order: count, name, severity, then side A and side B, so the first problem
// found is the one reported.
SodRule parseSodRule(const QStringList& fields, int line) {
    if (fields.size() != 4)
        malformed(line, QStringLiteral("it has %1 fields instead of 4").arg(fields.size()));
    SodRule rule;
    rule.line = line;
    rule.name = fields[0].trimmed();
    if (rule.name.isEmpty())
        malformed(line, QStringLiteral("the rule has no name"));
    if (rule.name.size() > MaxNameLength || hasControl(rule.name))
        malformed(line, QStringLiteral("the rule name is longer than %1 characters or holds "
                                       "control characters")
                            .arg(MaxNameLength));
    // A name a spreadsheet would take for a formula is refused: the name is
    // copied into every result row.
    if (QStringLiteral("=+-@").contains(rule.name.front()))
        malformed(line, QStringLiteral("the rule name may not begin with = + - or @"));
    // Matched ignoring case and stored in its canonical spelling, so "medium" becomes "Medium";
    // any other word leaves severity empty and is refused below.
    const QString severity = fields[1].trimmed();
    for (const char* known : {"High", "Medium", "Low"})
        if (severity.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            rule.severity = QString::fromLatin1(known);
    if (rule.severity.isEmpty())
        malformed(line, QStringLiteral("the severity \"%1\" is not High, Medium or Low")
                            .arg(severity.left(20)));
    rule.sideA = parseSide(fields[2], "A", line);
    rule.sideB = parseSide(fields[3], "B", line);
    return rule;
}

// Steps run through proc, and proc.step reports whether to go on. If the first read fails, read
// stays false, so the result is nullopt. Rules keep file order, and warnings refer to their lines.
std::optional<SodRules> ReadSodRules(const QString& path, const CompanyRights& company) {
    Traced proc("modHistory.ReadSodRules");
    QList<Record> records;
    bool read = false;
    proc.step([&] {
        records = readRecords(path);
        read = true;
    });
    if (!read)
        return std::nullopt; // a file that cannot be read has no rule to go on with
    SodRules out;
    QSet<QString> names;
    const QSet<QString> known(company.applications.begin(), company.applications.end());
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The reader gives a blank line as one empty field.
        if (records[i].fields.size() == 1 && records[i].fields.first().trimmed().isEmpty())
            continue; // a blank line
        bool again = false;
        std::optional<SodRule> rule;
        const bool goOn = proc.step([&] {
            // On a rerun the file is read again, and i moves to the first record at or after the
            // line that failed. If the file now ends before that line, the rule stays empty and
            // the outer loop ends.
            if (again) { // a retry: the file may have been mended meanwhile
                const QList<Record> fresh = readRecords(path);
                const int line = records[i].line;
                records = fresh;
                i = std::find_if(records.begin(), records.end(),
                                 [&](const Record& r) { return r.line >= line; }) -
                    records.begin();
                if (i >= records.size())
                    return;
            }
            // Set before parsing, so any rerun of this lambda after a throw knows it is a retry.
            again = true;
            rule = parseSodRule(records[i].fields, records[i].line);
        });
        if (!goOn)
            return std::nullopt;
        if (!rule)
            continue; // skipped with Ignore
        // A repeated name only warns; the rule is still kept and checked.
        if (names.contains(rule->name))
            out.warnings << QStringLiteral("Line %1: the rule name %2 is used more than once")
                                .arg(rule->line)
                                .arg(rule->name);
        names.insert(rule->name);
        // What the company lacks, each once: an application, or a resource
        // of an application it has.
        QSet<QString> unknown;
        // The set makes each missing name appear once per rule: sides naming XX:A and XX:* with XX
        // unknown give one "application XX" warning.
        for (const QList<SodSide>* side : {&rule->sideA, &rule->sideB})
            for (const SodSide& s : *side) {
                const QString resource = s.app + QLatin1Char(':') + s.resource;
                if (!known.contains(s.app))
                    unknown.insert(QStringLiteral("application ") + s.app);
                else if (s.resource != QLatin1String("*") && !company.resources.contains(resource))
                    unknown.insert(QStringLiteral("resource ") + resource);
            }
        // Sorted so the warnings come out in the same order on every run.
        QStringList sorted(unknown.begin(), unknown.end());
        sorted.sort();
        for (const QString& what : sorted)
            out.warnings << QStringLiteral("Line %1: rule %2 names the %3, which this company "
                                           "does not have; it matches nothing")
                                .arg(rule->line)
                                .arg(rule->name, what);
        out.rules.append(*rule);
    }
    return out;
}

// Collects every conflict in memory; checkDuties streams them instead.
ConflictList findConflicts(const QList<SodRule>& rules, const MatrixRows& matrix) {
    ConflictList found;
    forEachConflict(rules, matrix, [&](const Conflict& c) { found.push_back(c); });
    return found;
}

// Works on text numbers throughout, and the callback gets conflicts by rule, then by user order.
void forEachConflict(const QList<SodRule>& rules, const MatrixRows& matrix,
                     const std::function<void(const Conflict&)>& found) {
    const RowList& rows = matrix.rows();
    const QStringList& texts = matrix.values();
    const size_t n = rows.size();

    // Every (application, resource) a row holds as one dense number.
    constexpr quint32 None = ~0u;
    // Numbers each application and resource in the order they first appear, so a pair gets a dense
    // index. With applications GL and AP and resources R1 and R2, GL:R2 is 0 * 2 + 1 = 1. Resource
    // numbers are shared across applications, so pairs counts every combination, held or not.
    std::vector<quint32> appSlot(size_t(texts.size()), None), resSlot(size_t(texts.size()), None);
    std::vector<quint32> apps;
    quint32 resources = 0;
    for (const Row& row : rows) {
        if (appSlot[row[AppID]] == None) {
            appSlot[row[AppID]] = quint32(apps.size());
            apps.push_back(row[AppID]);
        }
        if (resSlot[row[ResID]] == None)
            resSlot[row[ResID]] = resources++;
    }
    const auto pairOf = [&](const Row& row) {
        return size_t(appSlot[row[AppID]]) * resources + resSlot[row[ResID]];
    };
    const size_t pairs = apps.size() * resources;

    // The rows in user order (users by ID, each user's rows as they stand),
    // and the rows of each pair.
    std::vector<quint32> users;
    {
        std::vector<bool> seen(size_t(texts.size()));
        for (const Row& row : rows)
            if (!seen[row[UserID]]) {
                seen[row[UserID]] = true;
                users.push_back(row[UserID]);
            }
    }
    // Orders users by their ID text (QString comparison), not by text number.
    std::sort(users.begin(), users.end(),
              [&](quint32 a, quint32 b) { return texts[a] < texts[b]; });
    // Counting sort: a user with 2 rows followed by a user with 3 rows start at 0 and 2.
    std::vector<quint32> userStart(size_t(texts.size()) + 1, 0);
    {
        std::vector<quint32> count(size_t(texts.size()), 0);
        for (const Row& row : rows)
            ++count[row[UserID]];
        quint32 at = 0;
        for (quint32 user : users) {
            userStart[user] = at;
            at += count[user];
        }
    }
    // position maps a matrix row to its place in user order, and inUserOrder is its inverse; one
    // user's rows keep their matrix order.
    platform::LargeVector<quint32> inUserOrder(n), position(n);
    {
        std::vector<quint32> next = userStart;
        for (size_t r = 0; r < n; ++r) {
            position[r] = next[rows[r][UserID]]++;
            inUserOrder[position[r]] = quint32(r);
        }
    }
    // Counts are stored one slot ahead and then summed, so the rows of pair p occupy
    // rowsOfPair[pairStart[p], pairStart[p+1]).
    std::vector<quint32> pairStart(pairs + 1, 0);
    platform::LargeVector<quint32> rowsOfPair(n);
    for (const Row& row : rows)
        ++pairStart[pairOf(row) + 1];
    std::partial_sum(pairStart.begin(), pairStart.end(), pairStart.begin());
    {
        std::vector<quint32> next(pairStart.begin(), pairStart.end() - 1);
        for (size_t r = 0; r < n; ++r)
            rowsOfPair[next[pairOf(rows[r])]++] = quint32(r);
    }

    // Per rule, the rows of each side as bits by position in user order: a
    // walk over the bits meets each user's rows together, and costs what the
    // rule matches, not the whole matrix.
    constexpr quint8 InA = 1, InB = 2;
    // flags records which sides cover each pair for the current rule; marked lists the pairs
    // touched, so the reset below touches only those.
    std::vector<quint8> flags(pairs);
    // One bit per position in user order; the walk clears each word after reading it, so every
    // rule starts from zeros.
    std::vector<quint64> bitsA((n + 63) / 64), bitsB((n + 63) / 64);
    std::vector<size_t> marked;
    std::vector<quint32> sideA, sideB;
    for (int r = 0; r < int(rules.size()); ++r) {
        const SodRule& rule = rules[r];
        for (size_t p : marked)
            flags[p] = 0;
        marked.clear();
        // Looks up a side's application and resource as text numbers. A side whose text is
        // missing, or never appears in that role, marks nothing. '*' covers all of the
        // application's slots, from first to first + resources. A pair that already has this bit
        // is skipped, so overlapping parts do not mark its rows twice.
        const auto mark = [&](const QList<SodSide>& sides, quint8 bit, std::vector<quint64>& bits) {
            for (const SodSide& side : sides) {
                const qint64 app = matrix.find(side.app);
                if (app < 0 || appSlot[size_t(app)] == None)
                    continue;
                const bool all = side.resource == QLatin1String("*");
                const qint64 res = all ? -1 : matrix.find(side.resource);
                if (!all && (res < 0 || resSlot[size_t(res)] == None))
                    continue;
                const size_t first = size_t(appSlot[size_t(app)]) * resources;
                const size_t from = all ? first : first + resSlot[size_t(res)];
                const size_t to = all ? first + resources : from + 1;
                for (size_t p = from; p < to; ++p) {
                    if (flags[p] & bit)
                        continue;
                    // The first bit a pair gets adds it to the reset list.
                    if (!flags[p])
                        marked.push_back(p);
                    flags[p] |= bit;
                    for (quint32 i = pairStart[p]; i < pairStart[p + 1]; ++i) {
                        const quint32 at = position[rowsOfPair[i]];
                        bits[at / 64] |= quint64(1) << (at % 64);
                    }
                }
            }
        };
        mark(rule.sideA, InA, bitsA);
        mark(rule.sideB, InB, bitsB);

        // Pairs every A row of the current user with every B row, then empties both lists for the
        // next user.
        const auto flush = [&] {
            for (quint32 a : sideA)
                for (quint32 b : sideB) {
                    if (pairOf(rows[a]) == pairOf(rows[b]))
                        continue; // the same right on both sides is no conflict
                    // Rows matching both sides would otherwise be reported twice.
                    if ((flags[pairOf(rows[a])] & InB) && (flags[pairOf(rows[b])] & InA) && b < a)
                        continue;
                    // For example, rows 3 and 7 that each match both sides give (3,7) only,
                    // because (7,3) is skipped above.
                    found(Conflict{r, a, b});
                }
            sideA.clear();
            sideB.clear();
        };
        // No user yet, so the first flush has nothing to pair.
        quint32 user = None;
        // countr_zero visits set bits in ascending position, that is in user order, so each user's
        // rows arrive as one contiguous run and a change of UserID ends a run.
        for (size_t w = 0; w < bitsA.size(); ++w) {
            quint64 any = bitsA[w] | bitsB[w];
            while (any) {
                const int bit = std::countr_zero(any);
                any &= any - 1;
                const quint32 row = inUserOrder[w * 64 + size_t(bit)];
                if (rows[row][UserID] != user) {
                    flush();
                    user = rows[row][UserID];
                }
                // A row matching both sides goes into both lists.
                if (bitsA[w] >> bit & 1)
                    sideA.push_back(row);
                if (bitsB[w] >> bit & 1)
                    sideB.push_back(row);
            }
            bitsA[w] = bitsB[w] = 0;
        }
        // Pairs the last user's rows, which no change of user flushed.
        flush();
    }
}

// Clears the table first. Every column is Text: the Resource columns and UserName are 60 wide, and
// the rest are MaxNameLength wide.
void defineConflictTable(MemoryTable& result) {
    result.clear();
    for (const QString& column : sodColumns())
        result.appendField(column, MemoryTable::FieldType::Text,
                           column.startsWith(QLatin1String("Resource")) ||
                                   column == QLatin1String("UserName")
                               ? 60
                               : MaxNameLength);
    result.open();
}

// Returns views into the rule's strings and the matrix's texts, so rules and matrix must outlive
// the returned row. The user columns come from row A.
ConflictRow conflictRow(const Conflict& c, const QList<SodRule>& rules, const MatrixRows& matrix) {
    const QStringList& texts = matrix.values();
    const Row& ra = matrix.rows()[c.rowA];
    const Row& rb = matrix.rows()[c.rowB];
    return {rules[c.rule].name, rules[c.rule].severity, texts[ra[UserID]],   texts[ra[UserName]],
            texts[ra[AppID]],   texts[ra[ResID]],       texts[ra[SecGrpID]], texts[rb[AppID]],
            texts[rb[ResID]],   texts[rb[SecGrpID]]};
}

namespace {

// Fills one new record field by field in column order, then commits it with update.
void addConflictRow(MemoryTable& result, const ConflictRow& row) {
    result.addNew();
    for (int i = 0; i < int(row.size()); ++i)
        result.setText(i, row[size_t(i)]);
    result.update();
}

} // namespace

// Rebuilds the table from the start, adding one row per conflict in list order.
void fillConflictTable(const ConflictList& conflicts, const QList<SodRule>& rules,
                       const MatrixRows& matrix, MemoryTable& result) {
    defineConflictTable(result);
    for (const Conflict& c : conflicts)
        addConflictRow(result, conflictRow(c, rules, matrix));
}

// Writes each conflict as it is found, so no conflict list is held in memory.
void checkDuties(const QList<SodRule>& rules, const MatrixRows& matrix, MemoryTable& result) {
    defineConflictTable(result);
    forEachConflict(rules, matrix, [&](const Conflict& c) {
        addConflictRow(result, conflictRow(c, rules, matrix));
    });
}

} // namespace history
