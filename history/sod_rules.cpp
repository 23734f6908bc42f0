#include "history/sod_rules.h"

#include "diagnostics/traced.h"
#include "history/csv_reader.h"
#include "security/memory_table.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <numeric>

namespace history {

namespace {

// Bounds that keep a hostile file from costing more than a real one ever would.
constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
constexpr int MaxSidesPerRule = 500;
constexpr int MaxNameLength = 60;

[[noreturn]] void malformed(int line, const QString& why) {
    throw RunError(
        err::InvalidProcedureCall,
        QStringLiteral("Line %1 of the rules file is not a rule: %2").arg(line).arg(why));
}

bool hasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
}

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

QList<Record> readRecords(const QString& path) {
    const QByteArray bytes = readWholeFile(path);
    if (bytes.size() > MaxFileBytes)
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("The rules file %1 is larger than %2 MB; it cannot be a "
                                      "rules file")
                           .arg(path)
                           .arg(MaxFileBytes / 1024 / 1024));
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

const QStringList& sodColumns() {
    static const QStringList columns{QStringLiteral("Rule"),      QStringLiteral("Severity"),
                                     QStringLiteral("UserID"),    QStringLiteral("UserName"),
                                     QStringLiteral("AppA"),      QStringLiteral("ResourceA"),
                                     QStringLiteral("GroupA"),    QStringLiteral("AppB"),
                                     QStringLiteral("ResourceB"), QStringLiteral("GroupB")};
    return columns;
}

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

std::optional<SodRules> ReadSodRules(const QString& path, const QStringList& knownApplications) {
    Traced proc("modHistory.ReadSodRules");
    QList<Record> records;
    if (!proc.step([&] { records = readRecords(path); }))
        return std::nullopt;
    SodRules out;
    QSet<QString> names;
    const QSet<QString> known(knownApplications.begin(), knownApplications.end());
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records[i].fields.size() == 1 && records[i].fields.first().trimmed().isEmpty())
            continue; // a blank line
        bool again = false;
        std::optional<SodRule> rule;
        const bool goOn = proc.step([&] {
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
            again = true;
            rule = parseSodRule(records[i].fields, records[i].line);
        });
        if (!goOn)
            return std::nullopt;
        if (!rule)
            continue; // skipped with Ignore
        if (names.contains(rule->name))
            out.warnings << QStringLiteral("Line %1: the rule name %2 is used more than once")
                                .arg(rule->line)
                                .arg(rule->name);
        names.insert(rule->name);
        QSet<QString> unknown;
        for (const QList<SodSide>* side : {&rule->sideA, &rule->sideB})
            for (const SodSide& s : *side)
                if (!known.contains(s.app))
                    unknown.insert(s.app);
        QStringList sorted(unknown.begin(), unknown.end());
        sorted.sort();
        for (const QString& app : sorted)
            out.warnings << QStringLiteral("Line %1: rule %2 names the application %3, which "
                                           "this company does not have; it matches nothing")
                                .arg(rule->line)
                                .arg(rule->name, app);
        out.rules.append(*rule);
    }
    return out;
}

std::vector<Conflict> findConflicts(const QList<SodRule>& rules, const MatrixRows& matrix) {
    std::vector<Conflict> found;
    const std::vector<Row>& rows = matrix.rows();
    // Each row's (application, resource) as a small number.
    QHash<quint64, quint32> pairIds;
    std::vector<quint32> pairOf(rows.size());
    std::vector<quint32> pairApp;
    std::vector<quint32> pairRes;
    for (size_t r = 0; r < rows.size(); ++r) {
        const quint64 key = quint64(rows[r][AppID]) << 32 | rows[r][ResID];
        auto it = pairIds.constFind(key);
        if (it == pairIds.constEnd()) {
            it = pairIds.insert(key, quint32(pairApp.size()));
            pairApp.push_back(rows[r][AppID]);
            pairRes.push_back(rows[r][ResID]);
        }
        pairOf[r] = it.value();
    }

    // Rows by user, users in the order of their IDs.
    const QStringList& texts = matrix.values();
    std::vector<quint32> userStart(size_t(texts.size()) + 1, 0);
    for (const Row& row : rows)
        ++userStart[row[UserID] + 1];
    std::partial_sum(userStart.begin(), userStart.end(), userStart.begin());
    std::vector<quint32> byUser(rows.size());
    {
        std::vector<quint32> next(userStart.begin(), userStart.end() - 1);
        for (size_t r = 0; r < rows.size(); ++r)
            byUser[next[rows[r][UserID]]++] = quint32(r);
    }
    std::vector<quint32> users;
    for (size_t u = 0; u + 1 < userStart.size(); ++u)
        if (userStart[u + 1] > userStart[u])
            users.push_back(quint32(u));
    std::sort(users.begin(), users.end(),
              [&](quint32 a, quint32 b) { return texts[a] < texts[b]; });

    constexpr quint8 InA = 1, InB = 2;
    std::vector<quint8> flags(pairApp.size());
    std::vector<quint32> sideA, sideB;
    for (int r = 0; r < int(rules.size()); ++r) {
        const SodRule& rule = rules[r];
        std::fill(flags.begin(), flags.end(), 0);
        bool any[2] = {false, false};
        const auto mark = [&](const QList<SodSide>& sides, quint8 bit) {
            for (const SodSide& side : sides) {
                const qint64 app = matrix.find(side.app);
                if (app < 0)
                    continue;
                const bool all = side.resource == QLatin1String("*");
                const qint64 res = all ? -1 : matrix.find(side.resource);
                if (!all && res < 0)
                    continue;
                for (size_t p = 0; p < pairApp.size(); ++p)
                    if (pairApp[p] == app && (all || pairRes[p] == res)) {
                        flags[p] |= bit;
                        any[bit - 1] = true;
                    }
            }
        };
        mark(rule.sideA, InA);
        mark(rule.sideB, InB);
        if (!any[0] || !any[1])
            continue; // nobody holds one of the sides
        for (quint32 user : users) {
            sideA.clear();
            sideB.clear();
            for (quint32 i = userStart[user]; i < userStart[user + 1]; ++i) {
                const quint8 f = flags[pairOf[byUser[i]]];
                if (f & InA)
                    sideA.push_back(byUser[i]);
                if (f & InB)
                    sideB.push_back(byUser[i]);
            }
            for (quint32 a : sideA)
                for (quint32 b : sideB) {
                    if (pairOf[a] == pairOf[b])
                        continue; // the same right on both sides is no conflict
                    // Rows matching both sides would otherwise be reported twice.
                    if ((flags[pairOf[a]] & InB) && (flags[pairOf[b]] & InA) && b < a)
                        continue;
                    found.push_back({r, a, b});
                }
        }
    }
    return found;
}

void fillConflictTable(const std::vector<Conflict>& conflicts, const QList<SodRule>& rules,
                       const MatrixRows& matrix, MemoryTable& result) {
    result.clear();
    for (const QString& column : sodColumns())
        result.appendField(column, MemoryTable::FieldType::Text,
                           column.startsWith(QLatin1String("Resource")) ||
                                   column == QLatin1String("UserName")
                               ? 60
                               : MaxNameLength);
    result.open();
    const QStringList& texts = matrix.values();
    for (const Conflict& c : conflicts) {
        const Row& ra = matrix.rows()[c.rowA];
        const Row& rb = matrix.rows()[c.rowB];
        result.addNew();
        result.setText(0, rules[c.rule].name);
        result.setText(1, rules[c.rule].severity);
        result.setText(2, texts[ra[UserID]]);
        result.setText(3, texts[ra[UserName]]);
        result.setText(4, texts[ra[AppID]]);
        result.setText(5, texts[ra[ResID]]);
        result.setText(6, texts[ra[SecGrpID]]);
        result.setText(7, texts[rb[AppID]]);
        result.setText(8, texts[rb[ResID]]);
        result.setText(9, texts[rb[SecGrpID]]);
        result.update();
    }
}

void checkDuties(const QList<SodRule>& rules, const MatrixRows& matrix, MemoryTable& result) {
    fillConflictTable(findConflicts(rules, matrix), rules, matrix, result);
}

} // namespace history
