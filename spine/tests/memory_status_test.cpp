/*
 * Tests CMemoryStatus: parsing /proc sample text into a snapshot, reading this machine, figures
 * and changes by memory kind, the zeros left by a failed or throwing query, and byte formatting in
 * two locales. Scripted sources hand out known snapshots, so each expected figure follows from the
 * test's own numbers.
 */
#include "spine/memory_status.h"

#include <QLocale>
#include <deque>
#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t KiB = 1024;

// Figures handed out in turn, one per Refresh; nullopt is a failed query.
CMemoryStatus::Source scripted(std::deque<std::optional<CMemoryStatus::Snapshot>> snapshots) {
    // The lambda owns the moved queue, and mutable lets each call pop it.
    return [queue = std::move(snapshots)]() mutable {
        std::optional<CMemoryStatus::Snapshot> next = queue.front();
        // The last entry is never popped, so every Refresh after the script runs out repeats it; a
        // script needs at least one entry, because front() is read on every call.
        if (queue.size() > 1)
            queue.pop_front();
        return next;
    };
}

// Totals and load are fixed, so tests vary only the three available figures.
CMemoryStatus::Snapshot snapshot(std::uint64_t availPhys, std::uint64_t availPageFile,
                                 std::uint64_t availVirtual) {
    CMemoryStatus::Snapshot s;
    s.memoryLoad = 40;
    s.totalPhys = 8000 * KiB;
    s.availPhys = availPhys;
    s.totalPageFile = 10000 * KiB;
    s.availPageFile = availPageFile;
    s.totalVirtual = std::uint64_t{1} << 47;
    s.availVirtual = availVirtual;
    return s;
}

// Sets the default QLocale for one scope and puts the earlier one back on destruction.
class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(saved_); }

private:
    // Initialised before the constructor body runs, so it holds the default locale from before
    // setDefault.
    QLocale saved_;
};

const char* const Meminfo = R"(MemTotal:        8000000 kB
MemFree:          500000 kB
MemAvailable:    2032000 kB
Buffers:          100000 kB
SwapTotal:       2000000 kB
SwapFree:        1500000 kB
HugePages_Total:       0
)";

const char* const SelfStatus = R"(Name:	spine_tests
VmPeak:	  300000 kB
VmSize:	  250000 kB
VmRSS:	   20000 kB
Threads:	1
)";

TEST(MemoryStatus, ParsesMeminfoAndTheProcessSize) {
    const auto s =
        CMemoryStatus::parse(QString::fromLatin1(Meminfo), QString::fromLatin1(SelfStatus));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->totalPhys, 8000000 * KiB);
    EXPECT_EQ(s->availPhys, 2032000 * KiB);
    // Page-file figures add swap to physical memory: 8,000,000 + 2,000,000 kB in total, and
    // MemAvailable 2,032,000 + SwapFree 1,500,000 kB available.
    EXPECT_EQ(s->totalPageFile, (8000000 + 2000000) * KiB);
    EXPECT_EQ(s->availPageFile, (2032000 + 1500000) * KiB);
    EXPECT_GE(s->totalVirtual, std::uint64_t{1} << 32);
    // Available virtual space is the address-space size less the process's VmSize of 250,000 kB.
    EXPECT_EQ(s->availVirtual, s->totalVirtual - 250000 * KiB);
    // In use is MemTotal less MemAvailable, 5,968,000 of 8,000,000 kB.
    EXPECT_EQ(s->memoryLoad, 75u); // 74.6 % in use, rounded
}

TEST(MemoryStatus, ParseFailsWithoutTheFiguresItNeeds) {
    const QString meminfo = QString::fromLatin1(Meminfo);
    const QString status = QString::fromLatin1(SelfStatus);
    EXPECT_FALSE(CMemoryStatus::parse(QString(), status));
    EXPECT_FALSE(CMemoryStatus::parse(meminfo, QString()));
    // Removing only the label leaves an unnamed line, and without MemAvailable the text is
    // rejected.
    EXPECT_FALSE(
        CMemoryStatus::parse(QString(meminfo).remove(QStringLiteral("MemAvailable")), status));
}

TEST(MemoryStatus, ReadsThisMachine) {
    const auto s = CMemoryStatus::systemMemory();
    ASSERT_TRUE(s);
    EXPECT_GT(s->totalPhys, 0u);
    EXPECT_LE(s->availPhys, s->totalPhys);
    EXPECT_GE(s->totalPageFile, s->totalPhys);
    EXPECT_GT(s->availVirtual, 0u);
    EXPECT_LE(s->memoryLoad, 100u);

    CMemoryStatus status;
    EXPECT_GT(*status.Total(Physical), 0u);
}

TEST(MemoryStatus, FiguresByKind) {
    CMemoryStatus status(scripted({snapshot(3000 * KiB, 5000 * KiB, 7000 * KiB),
                                   snapshot(2500 * KiB, 5100 * KiB, 7000 * KiB)}));
    // The constructor takes the first scripted snapshot, so the figures can be read without a
    // Refresh.
    EXPECT_EQ(status.Total(Physical), 8000 * KiB);
    EXPECT_EQ(status.Total(PageFile), 10000 * KiB);
    EXPECT_EQ(status.Total(Virtual), std::uint64_t{1} << 47);
    EXPECT_EQ(status.Available(Physical), 3000 * KiB);
    EXPECT_EQ(status.Available(PageFile), 5000 * KiB);
    EXPECT_EQ(status.Available(Virtual), 7000 * KiB);
    EXPECT_EQ(status.Load(), 40u);

    // Only one snapshot so far: no change to report.
    EXPECT_FALSE(status.Change(Physical));

    ASSERT_TRUE(status.Refresh());
    // Each change is the second snapshot's available figure less the first's: 2500 - 3000 = -500
    // KiB physical, and 5100 - 5000 = +100 KiB page file.
    EXPECT_EQ(status.Change(Physical), -500 * static_cast<std::int64_t>(KiB));
    EXPECT_EQ(status.Change(PageFile), 100 * static_cast<std::int64_t>(KiB));
    EXPECT_EQ(status.Change(Virtual), 0);

    // Kinds other than Physical, PageFile and Virtual give nullopt from all three queries, not
    // zero.
    for (const int unknown : {-1, 3, 42}) {
        EXPECT_FALSE(status.Total(unknown)) << unknown;
        EXPECT_FALSE(status.Available(unknown)) << unknown;
        EXPECT_FALSE(status.Change(unknown)) << unknown;
    }
}

TEST(MemoryStatus, FailedQueryReadsAsZero) {
    CMemoryStatus status(scripted({std::nullopt, snapshot(3000 * KiB, 5000 * KiB, 7000 * KiB)}));
    EXPECT_EQ(status.Total(Physical), 0u);
    EXPECT_EQ(status.Available(Virtual), 0u);
    EXPECT_EQ(status.Load(), 0u);
    // A failed query leaves the page-file total at zero, which formats as plain bytes.
    EXPECT_EQ(status.FormatBytes(*status.Total(PageFile)), QStringLiteral("0 bytes"));

    // The failed snapshot before it has nothing available, so still no change.
    ASSERT_TRUE(status.Refresh());
    EXPECT_FALSE(status.Change(Physical));
    EXPECT_EQ(status.Available(Physical), 3000 * KiB);

    // A source that throws counts as a failed query: Refresh returns false and the figures stay
    // zero.
    CMemoryStatus throwing(
        []() -> std::optional<CMemoryStatus::Snapshot> { throw std::runtime_error("no /proc"); });
    EXPECT_FALSE(throwing.Refresh());
    EXPECT_EQ(throwing.Total(Physical), 0u);
}

TEST(MemoryStatus, FormatBytes) {
    struct Case {
        std::uint64_t bytes;
        const char* c;      // C locale
        const char* german; // "." groups, "," is the decimal separator
    };
    // Below 1024 a grouped count of bytes, singular for 1; above that, three significant digits in
    // KB, MB, GB or TB, rounded half away from zero, and whole values of 100 or more ungrouped.
    // The unit is picked before rounding, so 1,048,575 bytes shows as 1024 KB.
    const Case cases[] = {
        {0, "0 bytes", "0 bytes"},
        {1, "1 byte", "1 byte"},
        {2, "2 bytes", "2 bytes"},
        {1023, "1,023 bytes", "1.023 bytes"},
        {1024, "1.00 KB", "1,00 KB"},
        {1536, "1.50 KB", "1,50 KB"},
        {10'239, "10.0 KB", "10,0 KB"}, // 9.999 rounds to 10.00, cut to four characters
        {10'240, "10.0 KB", "10,0 KB"},
        {1152, "1.13 KB", "1,13 KB"},       // 1.125: ties away from zero
        {10'496, "10.3 KB", "10,3 KB"},     // 10.25
        {102'912, "101 KB", "101 KB"},      // 100.5
        {10'538'150, "10.1 MB", "10,1 MB"}, // 10.049963 is 10.0500 at four places first
        {102'400, "100 KB", "100 KB"},
        {1'048'575, "1024 KB", "1024 KB"}, // no grouping in whole units
        {1'048'576, "1.00 MB", "1,00 MB"},
        {123'456'789, "118 MB", "118 MB"},
        {std::uint64_t{1} << 30, "1.00 GB", "1,00 GB"},
        {8'589'934'592, "8.00 GB", "8,00 GB"},
        {std::uint64_t{1} << 40, "1.00 TB", "1,00 TB"},
        {(std::uint64_t{1} << 40) * 1536, "1536 TB", "1536 TB"},
        {18'446'744'073'709'551'615u, "16777216 TB", "16777216 TB"},
    };
    // FormatBytes needs no figures, so a source that always fails is enough.
    CMemoryStatus status(scripted({std::nullopt}));
    {
        LocaleGuard c(QLocale::c());
        for (const Case& k : cases)
            EXPECT_EQ(status.FormatBytes(k.bytes), QString::fromLatin1(k.c)) << k.bytes;
    }
    {
        LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
        for (const Case& k : cases)
            EXPECT_EQ(status.FormatBytes(k.bytes), QString::fromLatin1(k.german)) << k.bytes;
    }
}

} // namespace
