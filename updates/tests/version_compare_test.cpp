/*
 * Table tests for comparing release numbers and for two pieces of download arithmetic, progress
 * percentages and Content-Length parsing. Each case is traced by its inputs, so a failure names
 * the row.
 */
#include "updates/installer_download.h"
#include "updates/version_compare.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionCompareTest, LaterReleasesAreFoundNumberByNumber) {
    struct Case {
        const char* installed;
        const char* available;
        bool newer;
    };
    // The rows cover numeric rather than text order, missing groups counted as 0, leading zeros,
    // blanks, and a group too long for any integer type. They also cover texts that are not
    // release numbers, which are never newer on either side.
    const Case cases[] = {
        {"2019.1.0.0", "2019.1.0.1", true},
        {"2019.1.0.0", "2019.1.0.0", false},
        {"2019.1.0.1", "2019.1.0.0", false},
        {"2019.9.0.0", "2019.10.0.0", true}, // not text order
        {"2019.10.0.0", "2019.9.0.0", false},
        {"2019.1.0.0", "2019.1.0", false}, // a missing group is 0
        {"2019.1.0", "2019.1.0.1", true},
        {"2019.1.0.0", "2020", true},
        {"2019.01.0.0", "2019.1.0.0", false}, // leading zeros
        {"2019.1.0.0", " 2019.2.0.0\n", true},
        {"2019.1.0.0", "99999999999999999999999.0", true}, // beyond any integer type
        {"2019.1.0.0", "", false},
        {"2019.1.0.0", "2019.2.0.0-beta", false},
        {"2019.1.0.0", "2019..2", false},
        {"2019.1.0.0", "2019.2.", false},
        {"2019.1.0.0", "v2019.2", false},
        {"", "2019.2.0.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " -> " + c.available);
        EXPECT_EQ(updates::isNewerVersion(QString::fromLatin1(c.installed),
                                          QString::fromLatin1(c.available)),
                  c.newer);
    }
    EXPECT_EQ(updates::compareVersions(QStringLiteral("2019.1"), QStringLiteral("2019.1.0.0")), 0);
    EXPECT_GT(updates::compareVersions(QStringLiteral("2019.10"), QStringLiteral("2019.9")), 0);
}

TEST(DownloadArithmeticTest, ProgressRoundsHalvesToEven) {
    struct Case {
        qint64 received;
        qint64 total;
        int percent;
    };
    // Halves go to even: 1/8 is 12.5 and gives 12, 3/8 is 37.5 and gives 38, and 1/40 is 2.5 and
    // gives 2. A zero total gives 0 instead of a division.
    const Case cases[] = {
        {1024, 2500, 41}, {2048, 2500, 82}, {2500, 2500, 100}, {0, 2500, 0}, {1, 8, 12},
        {3, 8, 38},       {5, 8, 62},       {1, 40, 2},        {10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.received) + "/" + std::to_string(c.total));
        EXPECT_EQ(updates::progressPercent(c.received, c.total), c.percent);
    }
}

TEST(DownloadArithmeticTest, ContentLengthIsItsLeadingDigits) {
    struct Case {
        QByteArray value;
        qint64 length;
    };
    // Only leading digits after blanks count, so "12abc" gives 12. A sign, no digits, or a value
    // too large for qint64 gives 0.
    const Case cases[] = {
        {"2500", 2500}, {" 2500 ", 2500}, {"12abc", 12}, {"abc", 0},
        {"", 0},        {"0", 0},         {"-5", 0},     {"99999999999999999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(updates::contentLength(c.value), c.length);
    }
}

} // namespace
