/*
 * Tests CStopWatch against a clock the test drives: where Reset starts a measurement, its give-up
 * on a frozen clock, HH:MM:SS formatting with wrap-around, and the overflow error. A final test
 * then runs it once against the real steady clock.
 */
#include "platform/run_error.h"
#include "spine/stopwatch.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace {

// A millisecond clock the test drives: it hands out the queued readings
// first, then reads `now` on every call.
struct FakeClock {
    std::deque<std::int64_t> queued;
    std::int64_t now = 0;

    CStopWatch::Clock reader() {
        // The lambda keeps a pointer to the FakeClock, so the clock must outlive any stopwatch
        // using its reader.
        return [this] {
            if (queued.empty())
                return now;
            const std::int64_t reading = queued.front();
            queued.pop_front();
            return reading;
        };
    }
};

// A stopwatch whose measurement starts at clock reading 0.
struct StartedAtZero {
    // Construction runs Reset, which reads -1 as the start, sees 0 as the next tick and starts
    // from the third reading, 0. Declared first, the clock is built before the watch that reads
    // it.
    FakeClock clock{{-1, 0, 0}, 0};
    CStopWatch watch{clock.reader()};
};

TEST(StopWatch, ResetStartsWithTheReadingAfterTheNextTick) {
    // Reset reads 100, waits through the repeated 100s for the tick to 101,
    // and starts from the reading after that.
    FakeClock clock{{100, 100, 100, 101, 102}, 1102};
    CStopWatch watch(clock.reader());
    EXPECT_EQ(watch.Elapsed(), 1000);

    // Reset reads 5000, waits past the repeated 5000 to 5001 and starts at 5003, so a clock now at
    // 5010 shows 7 ms.
    clock.queued = {5000, 5000, 5001, 5003};
    clock.now = 5010;
    watch.Reset();
    EXPECT_EQ(watch.Elapsed(), 7);
}

TEST(StopWatch, ResetGivesUpOnAClockThatNeverMoves) {
    FakeClock clock{{}, 42};
    const auto before = std::chrono::steady_clock::now();
    CStopWatch watch(clock.reader());
    // The constructor and this Reset each wait out the 50 ms tick limit, well inside the
    // two-second bound.
    watch.Reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(watch.Elapsed(), 0);
}

TEST(StopWatch, FormatHMS) {
    struct Case {
        std::int64_t ms;
        bool showDecimal;
        const char* expected;
    };
    const Case cases[] = {
        {0, false, "00:00:00"},
        {0, true, "00:00:00.000"},
        {999, true, "00:00:00.999"},
        {999, false, "00:00:00"},
        {3'723'045, true, "01:02:03.045"},
        {86'399'999, true, "23:59:59.999"},
        {86'400'000, true, "00:00:00.000"},             // a full day wraps
        {(25 * 60 + 3) * 60 * 1000, false, "01:03:00"}, // 25 h 3 min
    };
    // 3,723,045 ms is 3,723 s, or 1 h 2 min 3 s and 45 ms; 25 h 3 min is 90,180 s, which less one
    // day of 86,400 s leaves 1 h 3 min.
    for (const Case& c : cases) {
        StartedAtZero s;
        s.clock.now = c.ms;
        EXPECT_EQ(s.watch.FormatHMS(c.showDecimal), QString::fromLatin1(c.expected))
            << c.ms << " ms, decimal " << c.showDecimal;
    }
}

TEST(StopWatch, FormatElapsedShowsMillisecondsUnlessTheReadingIsZero) {
    StartedAtZero s;
    EXPECT_EQ(s.watch.FormatElapsed(), QStringLiteral("00:00:00"));
    s.clock.now = 2345;
    EXPECT_EQ(s.watch.FormatElapsed(), QStringLiteral("00:00:02.345"));
}

TEST(StopWatch, SpanBeyondThirtyTwoBitsIsOverflow) {
    constexpr std::int64_t max = std::numeric_limits<int>::max();
    constexpr std::int64_t min = std::numeric_limits<int>::min();
    StartedAtZero s;

    s.clock.now = max;
    EXPECT_EQ(s.watch.Elapsed(), max);
    s.clock.now = min;
    EXPECT_EQ(s.watch.Elapsed(), min);

    // One past either end of the int range throws err::Overflow, and FormatHMS throws too because
    // it reads Elapsed.
    for (const std::int64_t reading : {max + 1, min - 1}) {
        s.clock.now = reading;
        try {
            s.watch.Elapsed();
            ADD_FAILURE() << "no overflow at " << reading;
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), err::Overflow);
        }
        EXPECT_THROW(s.watch.FormatHMS(true), RunError);
    }
}

TEST(StopWatch, MeasuresTheSteadyClock) {
    CStopWatch watch;
    EXPECT_EQ(watch.MinimumResolution(), 1);
    EXPECT_GE(watch.MaximumResolution(), watch.MinimumResolution());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int elapsed = watch.Elapsed();
    // Only the floor set by the sleep is exact; the upper bound allows for a slow machine.
    EXPECT_GE(elapsed, 30);
    EXPECT_LT(elapsed, 30'000);
}

} // namespace
