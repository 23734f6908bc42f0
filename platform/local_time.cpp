/*
 * Formats an instant as local wall-clock time followed by its UTC offset; both formatters share
 * one conversion and one offset renderer.
 */
#include "platform/local_time.h"

namespace platform {

namespace {

QDateTime withLocalOffset(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    // Fixing the offset in force at that instant makes toString and offsetFromUtc agree on it.
    return local.toOffsetFromUtc(local.offsetFromUtc());
}

QString offsetText(int seconds) {
    // Offsets count in whole minutes. For example, 3600 seconds gives "+01:00", and -19800 seconds
    // gives 330 minutes, so "-05:30".
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString shownWithZone(const QDateTime& time) {
    const QDateTime local = withLocalOffset(time);
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm ")) + offsetText(local.offsetFromUtc());
}

QString isoWithZone(const QDateTime& time) {
    const QDateTime local = withLocalOffset(time);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           offsetText(local.offsetFromUtc());
}

} // namespace platform
