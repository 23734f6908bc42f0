// The duty rules: each record of the rules file read as a rule, the rules
// that read checked against a small matrix. A malformed rule is a RunError;
// every conflict found is one user holding a right of each side.
#include "history/csv_reader.h"
#include "history/sod_rules.h"
#include "platform/run_error.h"

#include <QSet>
#include <cstdint>
#include <cstdlib>

namespace {

using history::MatrixRows;

// Three users holding rights of the applications the seed rules name, some
// through two groups, so that wildcards, repeats and both sides meet.
const MatrixRows& sampleMatrix() {
    static const MatrixRows matrix = [] {
        MatrixRows m;
        const char* rights[][4] = {
            {"ADMIN", "ADMINS", "AS", "ASGROUPS"},  {"ADMIN", "ADMINS", "AS", "ASAUTH"},
            {"ADMIN", "LEDGER", "GL", "GLBATCH"},   {"ADMIN", "ADMINS", "GL", "GLBATCH"},
            {"CLERK", "PAYABLES", "AP", "APMAINT"}, {"CLERK", "PAYABLES", "AS", "ASBANK"},
            {"CLERK", "TAX", "TX", "TXAUTH"},       {"CLERK", "TAX", "AS", "ASTAX"},
            {"BOB", "ADMINS", "AS", "ASUSERS"},     {"BOB", "ADMINS", "AS", "ASCALNDR"},
            {"BOB", "ADMINS", "AS", "ASUSERS"},     {"BOB", "REPORTS", "AS", "ASREPORT"},
        };
        for (const auto& right : rights) {
            const QString user = QString::fromLatin1(right[0]);
            const QString group = QString::fromLatin1(right[1]);
            const QString app = QString::fromLatin1(right[2]);
            const QString resource = QString::fromLatin1(right[3]);
            m.append({user, user + QStringLiteral(" Name"), group, group, app, app,
                      QStringLiteral("70A"), resource, resource});
        }
        return m;
    }();
    return matrix;
}

bool matches(const QList<history::SodSide>& sides, const MatrixRows& m, const history::Row& row) {
    for (const history::SodSide& side : sides)
        if (m.text(row, history::AppID) == side.app &&
            (side.resource == QLatin1String("*") || m.text(row, history::ResID) == side.resource))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    history::CsvReader reader(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    QList<history::SodRule> rules;
    QStringList fields;
    try {
        while (reader.next(fields)) {
            try {
                rules.append(history::parseSodRule(fields, reader.line()));
            } catch (const RunError&) {
            }
        }
    } catch (const RunError&) { // an unterminated quote ends the file
    }

    const MatrixRows& m = sampleMatrix();
    const history::RowList& rows = m.rows();
    // Which rows each rule's sides take in, as the rule reads.
    std::vector<std::vector<bool>> inA(size_t(rules.size())), inB(size_t(rules.size()));
    for (int r = 0; r < rules.size(); ++r)
        for (const history::Row& row : rows) {
            inA[size_t(r)].push_back(matches(rules[r].sideA, m, row));
            inB[size_t(r)].push_back(matches(rules[r].sideB, m, row));
        }

    const history::ConflictList conflicts = history::findConflicts(rules, m);
    QSet<QPair<int, quint32>> found; // rule and user of each conflict
    for (const history::Conflict& c : conflicts) {
        if (c.rule < 0 || c.rule >= rules.size() || c.rowA >= rows.size() || c.rowB >= rows.size())
            std::abort();
        if (rows[c.rowA][history::UserID] != rows[c.rowB][history::UserID] ||
            !inA[size_t(c.rule)][c.rowA] || !inB[size_t(c.rule)][c.rowB])
            std::abort();
        found.insert({c.rule, rows[c.rowA][history::UserID]});
    }
    // A user holding a right of each side, two different rights, is found.
    for (int r = 0; r < rules.size(); ++r)
        for (size_t a = 0; a < rows.size(); ++a)
            for (size_t b = 0; b < rows.size(); ++b)
                if (inA[size_t(r)][a] && inB[size_t(r)][b] &&
                    rows[a][history::UserID] == rows[b][history::UserID] &&
                    (rows[a][history::AppID] != rows[b][history::AppID] ||
                     rows[a][history::ResID] != rows[b][history::ResID]) &&
                    !found.contains({r, rows[a][history::UserID]}))
                    std::abort();
    return 0;
}
