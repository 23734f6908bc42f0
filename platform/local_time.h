#pragma once

#include <QDateTime>
#include <QString>

// Times as the program shows and records them: local time with its offset
// from UTC, so that a listing or a manifest read in another time zone says
// when something happened.
namespace platform {

// "2026-12-11 04:07 +01:00"
QString shownWithZone(const QDateTime& time);
// "2026-12-11T04:07:20+01:00"
QString isoWithZone(const QDateTime& time);

} // namespace platform
