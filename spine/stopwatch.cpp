#include "spine/stopwatch.h"

#include "platform/run_error.h"

#include <chrono>
#include <limits>

// The clock is std::chrono::steady_clock read in whole milliseconds. Its
// resolution is fixed by the system, so there is no timer period to request
// or give back: the minimum period is reported as 1 ms (one clock unit) and
// the maximum as 1,000,000 ms, and the construction only has to start the
// first measurement.

namespace {

std::int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// How long Reset waits for the next tick at most. A real clock ticks within a
// millisecond; a clock that never moves must not hang the program.
constexpr auto TickWaitLimit = std::chrono::milliseconds(50);

} // namespace

CStopWatch::CStopWatch(Clock clock) : clock_(clock ? std::move(clock) : Clock(steadyMilliseconds)) {
    Reset();
}

int CStopWatch::Elapsed() const {
    const std::int64_t span = clock_() - start_;
    if (span > std::numeric_limits<int>::max() || span < std::numeric_limits<int>::min())
        raiseError(err::Overflow);
    return static_cast<int>(span);
}

QString CStopWatch::FormatHMS(bool ShowDecimal) const {
    constexpr int SecondsPerDay = 24 * 60 * 60;
    const int ms = Elapsed();
    // Only the time of day counts; a negative span (a clock that went back)
    // shows as the time of day before midnight.
    int timeOfDay = (ms / 1000) % SecondsPerDay;
    if (timeOfDay < 0)
        timeOfDay += SecondsPerDay;
    const QLatin1Char zero('0');
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(timeOfDay / 3600, 2, 10, zero)
                       .arg(timeOfDay / 60 % 60, 2, 10, zero)
                       .arg(timeOfDay % 60, 2, 10, zero);
    if (ShowDecimal) {
        int fraction = ms % 1000;
        if (fraction < 0)
            fraction += 1000;
        text += QLatin1Char('.') + QStringLiteral("%1").arg(fraction, 3, 10, zero);
    }
    return text;
}

QString CStopWatch::FormatElapsed() const {
    return FormatHMS(Elapsed() != 0);
}

void CStopWatch::Reset() {
    // Start just after a tick, so that a measurement never begins part-way
    // through a clock unit.
    start_ = clock_();
    const auto giveUp = std::chrono::steady_clock::now() + TickWaitLimit;
    while (clock_() == start_) {
        if (std::chrono::steady_clock::now() >= giveUp)
            break;
    }
    start_ = clock_();
}
