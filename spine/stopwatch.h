#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// Elapsed wall-clock time in milliseconds on the steady clock, formatted as
// hours, minutes and seconds. The program keeps one instance (program()).
class CStopWatch {
public:
    // A millisecond clock; the default reads std::chrono::steady_clock.
    using Clock = std::function<std::int64_t()>;

    explicit CStopWatch(Clock clock = {});

    // Milliseconds since the last Reset. A span beyond the 32-bit range is a
    // run error 6 (overflow).
    int Elapsed() const;
    int MaximumResolution() const { return maximumPeriod_; }
    int MinimumResolution() const { return minimumPeriod_; }

    // "HH:MM:SS" of the time of day that many seconds after midnight (spans of
    // a day or more wrap), plus "." and three digits of milliseconds when
    // showDecimal is true.
    QString FormatHMS(bool ShowDecimal) const;

    // FormatHMS the way every caller asks for it: with milliseconds unless
    // the stopwatch reads exactly 0.
    QString FormatElapsed() const;

    // Restarts the measurement just after the next clock tick.
    void Reset();

private:
    Clock clock_;
    std::int64_t start_ = 0;
    int minimumPeriod_ = 1;
    int maximumPeriod_ = 1000000;
};
