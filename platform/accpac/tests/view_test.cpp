/*
 * Tests View over a scratch company on each backend, with read-ahead on and off. Each test gets a
 * fresh ScratchCompany with rows loaded out of key order into the AS0001, AS0003 and AS0022
 * tables. View::open wraps one table and the test sets its read-ahead. Calls then go through
 * browse to start a search, goTop or fetch to move, field, setField and read on the record buffer,
 * and filterCount to count matches. Errors in names and filters arrive as RunError numbers.
 */
#include "platform/accpac/view.h"
#include "platform/run_error.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <tuple>

using accpac::View;
using accpac::testing::ScratchCompany;

namespace {

// Reads each value as UTF-8, so literals such as the e-acute survive.
QStringList row(std::initializer_list<const char*> values) {
    QStringList r;
    for (const char* v : values)
        r << QString::fromUtf8(v);
    return r;
}

// Runs on every backend, with the view's read-ahead on and off: both paths
// must give the same answers.
class ViewTest : public ::testing::TestWithParam<std::tuple<std::string, bool>> {
protected:
    void SetUp() override {
        // A new company for each test, destroyed with the fixture, so no test sees another's rows.
        company = std::make_unique<ScratchCompany>(std::get<0>(GetParam()));
        // Columns PGMID, PGMVER, PROFILEID, RESOURCEID and PROFDESC. GL0002 comes before GL0001 so
        // that key order, not insert order, must decide the results.
        company->insert(QStringLiteral("AS0001"),
                        {row({"AR", "65A", "CLERK", "", "A/R Clerks"}),
                         row({"AR", "65A", "CLERK", "AR0001", ""}),
                         row({"GL", "65A", "CLERK", "", "G/L Clerks"}),
                         row({"GL", "65A", "CLERK", "GL0002", ""}),
                         row({"GL", "65A", "CLERK", "GL0001", ""}),
                         row({"GL", "65A", "CLERK", "GL0010", ""}),
                         row({"GL", "65A", "MANAGER", "", "G/L Managers"}),
                         row({"GL", "65A", "MANAGER", "GL0001", ""}),
                         row({"GL", "62A", "CLERK", "GL0099", ""})});
        company->insert(QStringLiteral("AS0003"),
                        {row({"a", "lower a", ""}), row({"Z", "upper Z", ""}),
                         row({"B", "upper B", ""}), row({"ab", "lower ab", ""}),
                         row({"\u00e9", "e acute", ""}), row({"ADMIN", "Administrator", ""})});
        company->insert(QStringLiteral("AS0022"), {row({"GL", "65A", "GL0001", "Accounts"}),
                                                   row({"GL", "65A", "GL0002", "Journals"}),
                                                   row({"GL", "62A", "GL0001", "Old accounts"}),
                                                   row({"AR", "65A", "AR0001", "Customers"}),
                                                   row({"AR", "65A", "AR0002", "Invoices"})});
    }

    View open(const char* id) {
        View v = View::open(company->shared(), QString::fromLatin1(id));
        v.setReadAhead(std::get<1>(GetParam()));
        return v;
    }

    // Fetches to the end, collecting the values of one field.
    static QStringList fetchAll(View& v, const char* field) {
        QStringList out;
        // Stops after 1000 fetches, so a group longer than that comes back cut to 1000.
        for (int guard = 0; guard < 1000 && v.fetch(); ++guard)
            out << v.field(QString::fromLatin1(field));
        return out;
    }

    std::unique_ptr<ScratchCompany> company;
};

TEST_P(ViewTest, BrowseFetchesMatchesInKeyOrderAndCountsThem) {
    struct Case {
        const char* filter;
        QStringList resources; // PGMVER/PROFILEID/RESOURCEID joined
    };
    const Case cases[] = {
        {"PGMID=\"GL\" And PGMVER = \"65A\" And PROFILEID = \"CLERK\" And RESOURCEID != \"\"",
         {QStringLiteral("65A/CLERK/GL0001"), QStringLiteral("65A/CLERK/GL0002"),
          QStringLiteral("65A/CLERK/GL0010")}},
        {"RESOURCEID = \"\"",
         {QStringLiteral("65A/CLERK/"), QStringLiteral("65A/CLERK/"),
          QStringLiteral("65A/MANAGER/")}},
        {"PGMID = \"GL\" And RESOURCEID = \"GL0001\"",
         {QStringLiteral("65A/CLERK/GL0001"), QStringLiteral("65A/MANAGER/GL0001")}},
        {"PGMID = \"GL\" And PGMVER = \"62A\" Or PGMID = \"AR\" And RESOURCEID != \"\"",
         {QStringLiteral("65A/CLERK/AR0001"), QStringLiteral("62A/CLERK/GL0099")}},
        // An equality under Or fixes nothing: the read-ahead must not narrow to it.
        {"PGMID = \"AR\" Or RESOURCEID = \"GL0001\"",
         {QStringLiteral("65A/CLERK/"), QStringLiteral("65A/CLERK/AR0001"),
          QStringLiteral("65A/CLERK/GL0001"), QStringLiteral("65A/MANAGER/GL0001")}},
        {"PGMID = \"GL\" And PROFILEID > \"CLERK\"",
         {QStringLiteral("65A/MANAGER/"), QStringLiteral("65A/MANAGER/GL0001")}},
        {"PGMID = \"XX\"", {}},
        {"PGMID = \"\"\" Or 1=1 --\"", {}},
        {"PGMID = \"GL' OR '1'='1\"", {}},
        {"PGMID = \"GL\"\" Or \"\"1\"\"=\"\"1\"", {}},
    };
    View v = open("AS0001");
    for (const auto& c : cases) {
        const QString filter = QString::fromUtf8(c.filter);
        // Counted while the search stands at its first record, and at its end.
        v.browse(filter, true);
        // filterCount is checked with the search at its first record, and again after fetching to
        // the end.
        v.goTop();
        EXPECT_EQ(v.filterCount(filter, 1), c.resources.size()) << c.filter;
        v.browse(filter, true);
        QStringList got;
        for (int guard = 0; guard < 100 && v.fetch(); ++guard)
            got << v.field(QStringLiteral("PGMVER")) + QLatin1Char('/') +
                       v.field(QStringLiteral("PROFILEID")) + QLatin1Char('/') +
                       v.field(QStringLiteral("RESOURCEID"));
        EXPECT_EQ(got, c.resources) << c.filter;
        EXPECT_EQ(v.filterCount(filter, 1), c.resources.size()) << c.filter;
    }
    // The hostile values harmed nothing.
    EXPECT_EQ(v.filterCount(QString(), 1), 9);
    // A search positioned by a key holds fewer records than its filter matches.
    v.browse(QString(), true);
    v.setField(QStringLiteral("PGMID"), QStringLiteral("AR"));
    ASSERT_TRUE(v.goTop());
    EXPECT_EQ(v.filterCount(QString(), 1), 9);
}

// Read-ahead reads batches of records: a group longer than a batch, a group
// cut by the end of a batch, a value with no records and a value past the
// last one must each come back whole, before and after it is released.
TEST_P(ViewTest, SearchesInKeyOrderGetEveryGroupWholeAcrossBatches) {
    if (!std::get<1>(GetParam()))
        GTEST_SKIP() << "only the read-ahead reads batches";
    QList<QStringList> auths;
    // Zero-padded profile IDs such as G00042 sort in numeric order, so each user's first record is
    // G00000.
    const auto add = [&](const QString& user, int count) {
        for (int i = 0; i < count; ++i)
            auths << QStringList{user, QStringLiteral("GL"),
                                 QStringLiteral("G%1").arg(i, 5, 10, QLatin1Char('0'))};
    };
    add(QStringLiteral("BIG"), 5000); // longer than a batch
    QStringList users{QStringLiteral("BIG")};
    for (int u = 0; u < 1500; ++u) {
        const QString user = QStringLiteral("U%1").arg(u, 4, 10, QLatin1Char('0'));
        // User U0007 gets 1 + 7 % 5 = 3 records, so group sizes cycle from 1 to 5.
        add(user, 1 + u % 5); // the groups fall across batch ends
        users << user;
    }
    // Goes between U0000 and U0001, a value inside the key range that has no records.
    users.insert(2, QStringLiteral("U0000A")); // no records
    users << QStringLiteral("ZZZ");            // past the last record
    company->insert(QStringLiteral("AS0002"), auths);

    View v = open("AS0002");
    const auto expected = [](const QString& user) {
        if (user == QLatin1String("BIG"))
            return 5000;
        if (!user.startsWith(QLatin1Char('U')) || user.size() != 5)
            return 0;
        // Only U followed by four digits has records: U0000A is six characters long and gives 0,
        // ZZZ does not start with U and gives 0, and U0012 gives 3.
        return 1 + user.mid(1).toInt() % 5;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& user : users) {
            const QString filter = QStringLiteral("USERID = \"%1\" And PGMID = \"GL\"").arg(user);
            v.browse(filter, true);
            QStringList profiles = fetchAll(v, "PROFILEID");
            // The count is capped at 1000 by the guard in fetchAll, while filterCount below must
            // report the full 5000 for BIG.
            ASSERT_EQ(profiles.size(), std::min(expected(user), 1000))
                << user.toStdString() << " pass " << pass;
            if (!profiles.isEmpty()) {
                EXPECT_EQ(profiles.front(), QStringLiteral("G00000")) << user.toStdString();
                EXPECT_EQ(v.filterCount(filter, 1), expected(user)) << user.toStdString();
            }
            v.releaseReadAhead(user);
        }
    }
}

TEST_P(ViewTest, OrderIsByCharacterCodeBothWays) {
    View users = open("AS0003");
    users.browse(QString(), true);
    // Order by character code: upper case before lower case, a before ab, and the e-acute after
    // every ASCII value.
    const QStringList ascending{QStringLiteral("ADMIN"), QStringLiteral("B"),
                                QStringLiteral("Z"),     QStringLiteral("a"),
                                QStringLiteral("ab"),    QStringLiteral("\u00e9")};
    EXPECT_EQ(fetchAll(users, "USERID"), ascending);
    // A backward search, also filtered.
    users.browse(QStringLiteral("USERID != \"ADMIN\""), false);
    EXPECT_EQ(fetchAll(users, "USERID"),
              (QStringList{QStringLiteral("\u00e9"), QStringLiteral("ab"), QStringLiteral("a"),
                           QStringLiteral("Z"), QStringLiteral("B")}));
    // Range comparisons follow the same order: "Z" < "a".
    EXPECT_EQ(users.filterCount(QStringLiteral("USERID >= \"Z\" And USERID <= \"a\""), 1), 2);
    // Without a browse, fetch walks every record in key order.
    View fresh = open("AS0003");
    // A fresh view with no browse.
    EXPECT_EQ(fetchAll(fresh, "USERID"), ascending);
}

// The record fetched last stays in the buffer when the search ends, and
// setting one field keeps the others it had.
TEST_P(ViewTest, TheBufferKeepsTheLastRecordPastTheSearchAndAcrossASet) {
    View users = open("AS0003");
    // Only ab and the e-acute match, so the third fetch fails and the buffer keeps the e-acute's
    // record.
    users.browse(QStringLiteral("USERID >= \"ab\""), true);
    ASSERT_TRUE(users.fetch());
    ASSERT_TRUE(users.fetch());
    EXPECT_FALSE(users.fetch());
    EXPECT_EQ(users.field(QStringLiteral("USERID")), QStringLiteral("\u00e9"));
    EXPECT_EQ(users.field(QStringLiteral("USERNAME")), QStringLiteral("e acute"));
    users.setField(QStringLiteral("USERNAME"), QStringLiteral("renamed"));
    EXPECT_EQ(users.field(QStringLiteral("USERID")), QStringLiteral("\u00e9"));
    EXPECT_EQ(users.field(QStringLiteral("USERNAME")), QStringLiteral("renamed"));
    // A new search over other records leaves a field set meanwhile alone until
    // a record is fetched.
    users.browse(QString(), true);
    ASSERT_TRUE(users.fetch());
    EXPECT_EQ(users.field(QStringLiteral("USERID")), QStringLiteral("ADMIN"));
    users.setField(QStringLiteral("USERID"), QStringLiteral("B"));
    // read looks the record up by the key set in the buffer, here USERID B.
    ASSERT_TRUE(users.read());
    EXPECT_EQ(users.field(QStringLiteral("USERNAME")), QStringLiteral("upper B"));
}

TEST_P(ViewTest, FirstRecordCallDoesNotSkipTheFirstRecord) {
    View groups = open("AS0001");
    const QString filter =
        QStringLiteral("PGMID=\"GL\" And PGMVER = \"65A\" And PROFILEID = \"CLERK\" And "
                       "RESOURCEID != \"\"");
    groups.browse(filter, true);
    // goTop loads the first match into the buffer. The fetch loop that follows still starts from
    // that record, so GL0001 is not skipped.
    EXPECT_TRUE(groups.goTop());
    EXPECT_EQ(groups.field(QStringLiteral("RESOURCEID")), QStringLiteral("GL0001"));
    EXPECT_EQ(groups.filterCount(filter, 1), 3);
    EXPECT_EQ(fetchAll(groups, "RESOURCEID"),
              (QStringList{QStringLiteral("GL0001"), QStringLiteral("GL0002"),
                           QStringLiteral("GL0010")}));
    EXPECT_FALSE(groups.fetch());

    groups.browse(QStringLiteral("PGMID = \"NONE\""), true);
    EXPECT_FALSE(groups.goTop());
    EXPECT_FALSE(groups.fetch());
}

TEST_P(ViewTest, ReadLoadsTheRecordOfTheKeySet) {
    View users = open("AS0003");
    users.setField(QStringLiteral("USERID"), QStringLiteral("Z"));
    EXPECT_TRUE(users.read());
    EXPECT_EQ(users.field(QStringLiteral("USERNAME")), QStringLiteral("upper Z"));
    // The lower-case field name is accepted, while the value "z" matches no key.
    users.setField(QStringLiteral("userid"), QStringLiteral("z")); // key values are exact
    EXPECT_FALSE(users.read());

    View groups = open("AS0001");
    groups.setField(QStringLiteral("PGMID"), QStringLiteral("GL"));
    groups.setField(QStringLiteral("PGMVER"), QStringLiteral("65A"));
    groups.setField(QStringLiteral("PROFILEID"), QStringLiteral("MANAGER"));
    // An empty RESOURCEID selects the group's header row, the only one with PROFDESC filled.
    groups.setField(QStringLiteral("RESOURCEID"), QString());
    EXPECT_TRUE(groups.read());
    EXPECT_EQ(groups.field(QStringLiteral("PROFDESC")), QStringLiteral("G/L Managers"));
}

TEST_P(ViewTest, FetchAfterSettingLeadingKeysYieldsThatApplicationVersion) {
    View resources = open("AS0022");
    struct Case {
        const char* pgmId;
        const char* pgmVer;
        QStringList expected;
    };
    const Case cases[] = {{"GL", "65A", {QStringLiteral("GL0001"), QStringLiteral("GL0002")}},
                          {"AR", "65A", {QStringLiteral("AR0001"), QStringLiteral("AR0002")}},
                          {"GL", "62A", {QStringLiteral("GL0001")}},
                          {"AP", "65A", {}}};
    for (const auto& c : cases) {
        resources.setField(QStringLiteral("PGMID"), QString::fromLatin1(c.pgmId));
        resources.setField(QStringLiteral("PGMVER"), QString::fromLatin1(c.pgmVer));
        QStringList got;
        // Without a browse, fetch after setting PGMID and PGMVER returns only records with those
        // leading key values. AP has none.
        for (int guard = 0; guard < 100 && resources.fetch(); ++guard) {
            EXPECT_EQ(resources.field(QStringLiteral("PGMID")), QString::fromLatin1(c.pgmId));
            got << resources.field(QStringLiteral("RSCID"));
        }
        EXPECT_EQ(got, c.expected) << c.pgmId << " " << c.pgmVer;
    }
    // Only the first key set: every version of that application.
    resources.setField(QStringLiteral("PGMID"), QStringLiteral("GL"));
    EXPECT_EQ(fetchAll(resources, "PGMVER"),
              (QStringList{QStringLiteral("62A"), QStringLiteral("65A"), QStringLiteral("65A")}));
}

TEST_P(ViewTest, BadNamesAndFiltersAreRunErrors) {
    View users = open("AS0003");
    // Gives the RunError number, or 0 when the call succeeds, so a call that should fail but does
    // not makes the check fail.
    auto number = [](auto&& call) {
        try {
            call();
        } catch (const RunError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(number([&] { users.field(QStringLiteral("PGMID")); }), err::UnknownField);
    EXPECT_EQ(number([&] { users.setField(QStringLiteral("NOPE"), QString()); }),
              err::UnknownField);
    EXPECT_EQ(number([&] { users.browse(QStringLiteral("NOPE = \"1\""), true); }),
              err::UnknownField);
    // An unquoted value is rejected outright rather than read as a comparison.
    EXPECT_EQ(number([&] { users.browse(QStringLiteral("USERID = 1 Or 1=1"), true); }),
              err::MalformedFilter);
    // A value pasted into a filter without doubling its quotes.
    EXPECT_EQ(number([&] { users.browse(QStringLiteral("USERID=\"\" Or 1=1 --\""), true); }),
              err::MalformedFilter);
    EXPECT_EQ(number([&] { users.filterCount(QStringLiteral("USERID ="), 1); }),
              err::MalformedFilter);
    // Only known view IDs open.
    EXPECT_EQ(number([&] { View::open(company->shared(), QStringLiteral("COMPANY")); }),
              err::UnknownView);
    EXPECT_EQ(number([&] { View::open(company->shared(), QStringLiteral("AS0003; --")); }),
              err::UnknownView);
    // The number check above already requires the throw. Here the message must name both the field
    // and the view.
    try {
        users.field(QStringLiteral("PGMID"));
    } catch (const RunError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("PGMID")));
        EXPECT_TRUE(e.description().contains(QStringLiteral("AS0003")));
    }
    // The field names in table column order.
    EXPECT_EQ(users.fields(), (QStringList{QStringLiteral("USERID"), QStringLiteral("USERNAME"),
                                           QStringLiteral("PASSWORDHASH")}));
}

// Each backend is paired with read-ahead on and off, so both paths run against the same data.
std::vector<std::tuple<std::string, bool>> combinations() {
    std::vector<std::tuple<std::string, bool>> all;
    for (const auto& backend : accpac::testing::backends()) {
        all.emplace_back(backend, true);
        all.emplace_back(backend, false);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Backends, ViewTest, ::testing::ValuesIn(combinations()),
                         [](const auto& info) {
                             // Test names end in _readahead or _direct after the backend name,
                             // such as sqlite_direct.
                             return std::get<0>(info.param) +
                                    (std::get<1>(info.param) ? "_readahead" : "_direct");
                         });

} // namespace
