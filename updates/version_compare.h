#pragma once

#include <QString>

// Release numbers such as "2019.1.0.0": dot-separated whole numbers.
namespace updates {

// Whether text is a release number: one or more groups of digits joined by
// dots, blanks around the whole allowed.
bool isVersionNumber(const QString& text);

// Compares two release numbers group by group as numbers, a missing group
// counting as 0: "2019.10" > "2019.9", "2019.1.0" == "2019.1.0.0".
// Returns a negative, zero or positive value. Both must be release numbers.
int compareVersions(const QString& left, const QString& right);

// True when available is a release number later than installed. Anything that
// is not a release number (an empty text included) is never newer.
bool isNewerVersion(const QString& installed, const QString& available);

} // namespace updates
