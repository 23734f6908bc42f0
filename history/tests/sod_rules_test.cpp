// Reading a rules file: malformed rules are asked about and skipped (or the
// reading is left), hostile files cost nothing and reach no result row.

#include "history/sod_rules.h"
#include "platform/testing/scripted_dialogs.h"
#include "security/memory_table.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace history;
using platform::testing::ScriptedDialogs;

namespace {

// The rights the rules are checked against: the known applications, then the known resources
// written as APP:RESOURCE. A side naming anything outside these lists warns rather than asks. The
// warnings for GL:glpost and GL:GLNOPE show that GL:GLPOST is matched exactly, letter case
// included.
const CompanyRights Known{
    {QStringLiteral("AS"), QStringLiteral("GL"), QStringLiteral("AP")},
    {QStringLiteral("AS:ASUSERS"), QStringLiteral("AS:ASAUTH"), QStringLiteral("GL:GLPOST")}};

// Each test gets its own temporary directory, which is removed with its contents when the fixture
// goes. Every write uses the same rules.csv and truncates it, so a loop can rewrite the file case
// after case.
class RulesFile : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("rules.csv"));
        QFile file(path);
        // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros only work in
        // functions returning void. A failed open is still reported and the path is returned.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

// The rule names in the order they were read, so one comparison checks both which rules were kept
// and their order.
QStringList names(const SodRules& rules) {
    QStringList out;
    for (const SodRule& r : rules.rules)
        out << r.name;
    return out;
}

} // namespace

TEST_F(RulesFile, MalformedRulesNameTheirLineAndAreSkippedOnIgnore) {
    struct Case {
        QByteArray line;
        const char* reason;
    };
    // Each case is one malformed line, paired with a fragment the question about it must contain.
    const Case cases[] = {
        {"Bad1,High,AS:ASUSERS", "3 fields instead of 4"},
        {"Bad2,Severe,AS:ASUSERS,GL:*", "not High, Medium or Low"},
        {"Bad3,High,ASUSERS,GL:*", "\"ASUSERS\" in side A"},
        {"Bad4,High,AS:ASUSERS,", "side B is empty"},
        {",High,AS:ASUSERS,GL:*", "no name"},
        {"Bad6,High,AS:ASUSERS,GL:* :X", "\":X\" in side B"},
        {"Bad7,High,AS:ASUSERS,GL:A*B", "not APP:RESOURCE"},
    };
    QByteArray text = "Rule,Severity,SideA,SideB\r\nGood1,high,AS:ASUSERS  AS:ASAUTH,GL:*\r\n";
    for (const Case& c : cases)
        text += c.line + "\r\n";
    // The blank line is passed over without a question. Good2's side B is a quoted field holding
    // two resources split by a line break.
    text += "\r\nGood2,Low,AP:APMAINT,\"GL:GLPOST\nGL:GLENTRY\"\r\n";
    const QString path = write(text);

    ScriptedDialogs dialogs;
    // One Ignore is queued per malformed line and none for the blank line, so the question count
    // below proves that the blank line asked nothing.
    for (size_t i = 0; i < std::size(cases); ++i)
        dialogs.answer(platform::Ignore);
    const std::optional<SodRules> rules = ReadSodRules(path, Known);
    ASSERT_TRUE(rules);
    EXPECT_EQ(names(*rules), (QStringList{QStringLiteral("Good1"), QStringLiteral("Good2")}));
    // The severity is stored in its canonical spelling, so "high" in the file reads as "High".
    EXPECT_EQ(rules->rules[0].severity, QStringLiteral("High"));
    EXPECT_EQ(rules->rules[0].sideA.size(), 2);
    EXPECT_EQ(rules->rules[1].sideB.size(), 0 + 2) << "a line break separates sides too";
    ASSERT_EQ(dialogs.asked.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString text = dialogs.asked[qsizetype(i)].text;
        EXPECT_TRUE(text.contains(QStringLiteral("Line %1 of the rules file").arg(i + 3)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(cases[i].reason))) << text.toStdString();
    }
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(RulesFile, AbortLeavesAndRetryReadsTheMendedFile) {
    // R1's side B is "GL" with no colon, so reading stops at a question. Answering Abort makes the
    // whole read return nothing rather than the rules read so far.
    const QString path = write("Rule,Severity,SideA,SideB\nR1,High,AS:X,GL\nR2,Low,AS:Y,GL:*\n");
    {
        ScriptedDialogs dialogs;
        dialogs.answer(platform::Abort);
        EXPECT_FALSE(ReadSodRules(path, Known));
    }
    // The user mends the file while the question is open, then answers Retry.
    struct Mender final : platform::Dialogs {
        QString path;
        int ask(const platform::Message&) override {
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write("Rule,Severity,SideA,SideB\nR1,High,AS:X,GL:*\nR2,Low,AS:Y,GL:*\n");
            return platform::Retry;
        }
        QString saveFileName(const platform::SaveFileRequest&) override { return {}; }
        bool open(const QUrl&) override { return false; }
    } mender;
    mender.path = path;
    // The guard puts the mender in place of the dialogs for this scope, so the question asked
    // during the next read reaches it.
    platform::DialogsGuard guard(&mender);
    const std::optional<SodRules> rules = ReadSodRules(path, Known);
    ASSERT_TRUE(rules);
    EXPECT_EQ(names(*rules), (QStringList{QStringLiteral("R1"), QStringLiteral("R2")}));
}

TEST_F(RulesFile, HostileFilesAreRefusedOrHarmless) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* question;            // empty: no question
        std::optional<QStringList> kept; // nullopt: nothing is read
    };
    const QByteArray header = "Rule,Severity,SideA,SideB\n";
    // Six hundred resources in one side, past the limit of 500 the question names.
    QByteArray manySides = header + "Many,High,";
    for (int i = 0; i < 600; ++i)
        manySides += "GL:R" + QByteArray::number(i) + ' ';
    manySides += ",AS:*\n";
    const Case cases[] = {
        {"not a rules file", "id,name\n1,2\n", "does not begin with the line", std::nullopt},
        {"binary", header + QByteArray("R1,High,AS:\0X,GL:*\n", 20), "is not text", std::nullopt},
        {"too large", header + QByteArray(5 * 1024 * 1024, 'x'), "larger than", std::nullopt},
        {"unclosed quote", header + "R1,High,\"AS:X,GL:*\n", "not closed", std::nullopt},
        {"formula name", header + "=HYPERLINK(\"http://x\"),High,AS:X,GL:*\nOk,Low,AS:X,GL:*\n",
         "may not begin with", QStringList{QStringLiteral("Ok")}},
        {"control characters", header + "R\x1b[2J,High,AS:X,GL:*\n", "control characters",
         QStringList{}},
        {"overlong name", header + QByteArray(200, 'N') + ",High,AS:X,GL:*\n", "longer than",
         QStringList{}},
        {"too many sides", manySides, "more than 500", QStringList{}},
        {"sql and paths in sides", header + "R1,High,AS:';DROP,GL:../../etc\n", nullptr,
         QStringList{QStringLiteral("R1")}},
    };
    // Each case rewrites the same file and queues one Ignore. For the cases whose kept is nullopt
    // the read still returns nothing, since the whole file is refused. In the others Ignore only
    // skips the offending rule.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.bytes);
        ScriptedDialogs dialogs;
        dialogs.answer(platform::Ignore);
        const std::optional<SodRules> rules = ReadSodRules(path, Known);
        // A result must exist exactly when the case expects rules, an empty list included.
        ASSERT_EQ(rules.has_value(), c.kept.has_value());
        if (rules) {
            EXPECT_EQ(names(*rules), *c.kept);
        }
        if (c.question) {
            ASSERT_EQ(dialogs.asked.size(), 1);
            EXPECT_TRUE(dialogs.asked[0].text.contains(QLatin1String(c.question)))
                << dialogs.asked[0].text.toStdString();
        } else {
            EXPECT_TRUE(dialogs.asked.isEmpty());
        }
    }
}

TEST_F(RulesFile, UnknownApplicationOrResourceIsAWarningAndMatchesNothing) {
    const QString path = write("Rule,Severity,SideA,SideB\nR1,High,XX:*,GL:*\nR1,Low,AS:*,GL:*\n"
                               "R3,Low,AS:ASUSERS GL:GLNOPE XX:Y,GL:glpost GL:GLNOPE\n");
    ScriptedDialogs dialogs;
    const std::optional<SodRules> rules = ReadSodRules(path, Known);
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->rules.size(), 3);
    const QStringList expected{
        QStringLiteral("Line 2: rule R1 names the application XX"),
        QStringLiteral("Line 3: the rule name R1 is used more than once"),
        QStringLiteral("Line 4: rule R3 names the application XX"),
        QStringLiteral("Line 4: rule R3 names the resource GL:GLNOPE"),
        QStringLiteral("Line 4: rule R3 names the resource GL:glpost"),
    };
    // The warnings come in this order, with GL:GLNOPE warned once though named twice. startsWith
    // leaves room for further text after each.
    ASSERT_EQ(rules->warnings.size(), expected.size()) << rules->warnings.join(u'\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(rules->warnings[i].startsWith(expected[i])) << rules->warnings[i].toStdString();
    EXPECT_TRUE(dialogs.asked.isEmpty());

    // U1 holds GLPOST in application GL through group G1 and ASUSERS in application AS through
    // group G2.
    MatrixRows matrix;
    matrix.append({QStringLiteral("U1"), QStringLiteral("User"), QStringLiteral("G1"),
                   QStringLiteral("Group"), QStringLiteral("GL"), QStringLiteral("Ledger"),
                   QStringLiteral("65A"), QStringLiteral("GLPOST"), QStringLiteral("Post")});
    matrix.append({QStringLiteral("U1"), QStringLiteral("User"), QStringLiteral("G2"),
                   QStringLiteral("Group"), QStringLiteral("AS"), QStringLiteral("Admin"),
                   QStringLiteral("62A"), QStringLiteral("ASUSERS"), QStringLiteral("Users")});
    MemoryTable result;
    // The first R1 names only XX:*, which no row has, so it adds nothing. The second R1, AS:*
    // against GL:*, finds U1 holding both sides. Its row, the table's only one, carries ASUSERS in
    // column 5 and GLPOST in column 8.
    checkDuties({rules->rules[0]}, matrix, result);
    EXPECT_EQ(result.rowCount(), 0);
    checkDuties({rules->rules[1]}, matrix, result);
    ASSERT_EQ(result.rowCount(), 1);
    EXPECT_EQ(result.valueAt(0, 5).toString(), QStringLiteral("ASUSERS"));
    EXPECT_EQ(result.valueAt(0, 8).toString(), QStringLiteral("GLPOST"));
}
