/*
 * Splits the trimmed text at dots and compares the groups as decimal strings. No group is ever
 * converted to an integer, so a group can have any length.
 */
#include "version_compare.h"

#include <QStringList>
#include <algorithm>

namespace updates {
namespace {

QStringList groupsOf(const QString& text) {
    return text.trimmed().split(QLatin1Char('.'));
}

bool allDigits(const QString& group) {
    // An empty group, as in "2019..2" or "2019.2.", fails this test, so the whole text is not a
    // release number.
    return !group.isEmpty() && std::all_of(group.begin(), group.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// Compares two groups of digits as numbers of any length: without their
// leading zeros, the longer is larger, and equal lengths compare digit by digit.
int compareGroups(QString left, QString right) {
    auto strip = [](QString& digits) {
        qsizetype zeros = 0;
        while (zeros < digits.size() && digits.at(zeros) == QLatin1Char('0'))
            ++zeros;
        digits.remove(0, zeros);
    };
    strip(left);
    strip(right);
    // After stripping, "0010" and "9" become "10" and "9", and the longer one wins. "000" strips
    // to empty and equals "0".
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return left.compare(right);
}

} // namespace

bool isVersionNumber(const QString& text) {
    const QStringList groups = groupsOf(text);
    return std::all_of(groups.begin(), groups.end(), allDigits);
}

int compareVersions(const QString& left, const QString& right) {
    const QStringList a = groupsOf(left);
    const QStringList b = groupsOf(right);
    const qsizetype count = std::max(a.size(), b.size());
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < count; ++i) {
        // Padding the shorter list with "0" makes "2019.1" equal to "2019.1.0.0".
        const int order =
            compareGroups(i < a.size() ? a.at(i) : zero, i < b.size() ? b.at(i) : zero);
        if (order != 0)
            return order;
    }
    return 0;
}

bool isNewerVersion(const QString& installed, const QString& available) {
    if (!isVersionNumber(installed) || !isVersionNumber(available))
        return false;
    return compareVersions(installed, available) < 0;
}

} // namespace updates
