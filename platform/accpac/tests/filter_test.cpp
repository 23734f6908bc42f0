/*
 * Tests Filter, which parses the filter text views are browsed with and evaluates it. The tests
 * cover matching against an in-memory record, the doubled-quote escape, error numbers and
 * positions for malformed text, unknown fields, and translation to SQL with bound values. Every
 * parse gets the field list of the AS0001 view and the view's name, and error descriptions must
 * carry that name. compareByCode is checked on its own for code-point order.
 */
#include "platform/accpac/filter.h"
#include "platform/run_error.h"

#include <gtest/gtest.h>

using accpac::Filter;

namespace {

const QStringList fields{QStringLiteral("PGMID"), QStringLiteral("PGMVER"),
                         QStringLiteral("PROFILEID"), QStringLiteral("RESOURCEID")};

// Parses against the four fields and evaluates on record, whose entries must be in the same order
// as fields.
bool matches(const char* filter, const QStringList& record) {
    return Filter::parse(QString::fromUtf8(filter), fields, QStringLiteral("AS0001"))
        .matches(record.constData());
}

struct MatchCase {
    const char* filter;
    bool expected;
};

// Record: PGMID "GL", PGMVER "65A", PROFILEID "CLERK", RESOURCEID "" (a header).
TEST(Filter, ParsesTheFormsViewsAreBrowsedWith) {
    const QStringList record{QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("CLERK"),
                             QString()};
    // Precedence is shown by two cases. Unbracketed, the text reads as (PGMID="AP" And
    // PGMVER="65A") Or PROFILEID="CLERK", which is true through the Or. Bracketed, the And applies
    // to the false PGMID="AP", so it is false. The range cases hold because CLERK sorts strictly
    // between BOSS and MANAGER.
    const MatchCase cases[] = {
        {"", true},
        {"   ", true},
        {"RESOURCEID = \"\"", true},
        {"RESOURCEID != \"\"", false},
        {"RESOURCEID<>\"\"", false},
        {"PGMID=\"GL\" And PGMVER = \"65A\" And PROFILEID = \"CLERK\" And RESOURCEID != \"\"",
         false},
        {"PGMID=\"GL\" And PGMVER = \"65A\" And PROFILEID = \"CLERK\"", true},
        {"pgmid = \"GL\" aNd pgmver = \"65A\"", true}, // names and keywords in any case
        {"PGMID = \"gl\"", false},                     // values are case-sensitive
        {"PGMID=\"AP\" Or PGMID=\"GL\"", true},
        {"PGMID=\"AP\" OR PGMID=\"AR\"", false},
        {"PGMID=\"AP\" And PGMVER=\"65A\" Or PROFILEID=\"CLERK\"", true}, // And binds tighter
        {"PGMID=\"AP\" And (PGMVER=\"65A\" Or PROFILEID=\"CLERK\")", false},
        {"((PGMID = \"GL\"))", true},
        {"PROFILEID > \"BOSS\" And PROFILEID < \"MANAGER\"", true},
        {"PROFILEID >= \"CLERK\" And PROFILEID <= \"CLERK\"", true},
        {"PROFILEID > \"CLERK\"", false},
        {"PGMVER < \"65a\"", true}, // "A" sorts before "a" by character code
        {"\tPGMID\t=\t\"GL\"\t", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches(c.filter, record), c.expected) << c.filter;
}

TEST(Filter, DoubledQuotesStandForOneQuote) {
    // Inside a quoted value two quotes stand for one. So "6""5" is the three characters 6"5, and
    // """" is a single quote character, which the empty PGMID fails to match.
    const QStringList record{QStringLiteral("GL"), QStringLiteral("6\"5"), QString(), QString()};
    EXPECT_TRUE(matches("PGMVER = \"6\"\"5\"", record));
    EXPECT_TRUE(matches("PGMVER = \"6\"\"5\" Or PGMID = \"\"\"\"", record));
    EXPECT_FALSE(matches("PGMVER = \"6\"", record));
}

TEST(Filter, MalformedFiltersAreRunErrorsWithThePosition) {
    // Each text must give MalformedFilter, with a position and the view name. A trailing statement
    // after a complete condition is refused, not ignored. A keyword fused with other letters, as
    // in Andy, is not read as And.
    const char* malformed[] = {
        "PGMID",                        // no operator
        "PGMID =",                      // no value
        "PGMID = GL",                   // value without quotes
        "PGMID = \"GL",                 // unterminated value
        "PGMID == \"GL\"",              // doubled operator
        "PGMID = \"GL\" And",           // dangling keyword
        "PGMID = \"GL\" PGMVER = \"\"", // missing And/Or
        "(PGMID = \"GL\"",              // unbalanced parenthesis
        "PGMID = \"GL\")",
        "= \"GL\"",
        "PGMID = \"GL\" Andy PGMVER = \"1\"",
        "PGMID = \"GL\"; DROP TABLE AS0001",
    };
    for (const char* text : malformed) {
        try {
            Filter::parse(QString::fromUtf8(text), fields, QStringLiteral("AS0001"));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), err::MalformedFilter) << text;
            EXPECT_TRUE(e.description().contains(QStringLiteral("position"))) << text;
            EXPECT_TRUE(e.description().contains(QStringLiteral("AS0001"))) << text;
        }
    }
}

TEST(Filter, UnknownFieldNamesTheFieldAndTheView) {
    try {
        Filter::parse(QStringLiteral("PGMID = \"GL\" And USERID = \"X\""), fields,
                      QStringLiteral("AS0001"));
        FAIL() << "accepted an unknown field";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::UnknownField);
        EXPECT_TRUE(e.description().contains(QStringLiteral("USERID")));
        EXPECT_TRUE(e.description().contains(QStringLiteral("AS0001")));
    }
}

TEST(Filter, SqlCarriesValuesOnlyAsBoundParameters) {
    // The first value tries to close a single-quoted SQL literal. The second starts with an
    // escaped quote and ends in an SQL comment. The SQL must contain neither quote character nor a
    // comment marker, and the two values must come back unescaped as bound parameters.
    const Filter f =
        Filter::parse(QStringLiteral("PGMID = \"x' OR '1'='1\" Or PGMVER <> \"\"\" Or 1=1 --\""),
                      fields, QStringLiteral("AS0001"));
    std::vector<QString> values;
    const QString sql = f.toSql(fields, QString(), values);
    EXPECT_FALSE(sql.contains(QLatin1Char('\'')));
    EXPECT_FALSE(sql.contains(QLatin1Char('"')));
    EXPECT_FALSE(sql.contains(QStringLiteral("--")));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(values[1], QStringLiteral("\" Or 1=1 --"));
}

TEST(Filter, CompareByCodeOrdersByCodePoint) {
    using accpac::compareByCode;
    EXPECT_LT(compareByCode(QStringLiteral("Z"), QStringLiteral("a")), 0);
    EXPECT_LT(compareByCode(QStringLiteral("a"), QStringLiteral("ab")), 0);
    // é is U+00E9, above z at U+007A, so it sorts after every ASCII letter.
    EXPECT_LT(compareByCode(QStringLiteral("z"), QStringLiteral("\u00e9")), 0);
    // A character above U+FFFF sorts after U+FFFD, as in UTF-8 byte order.
    EXPECT_LT(compareByCode(QStringLiteral("\ufffd"), QString::fromUcs4(U"\U0001F600")), 0);
    EXPECT_EQ(compareByCode(QStringLiteral("AB"), QStringLiteral("AB")), 0);
}

} // namespace
