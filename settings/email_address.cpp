/*
 * Judges text as one e-mail address through a fixed sequence of checks, and returns the phrase of
 * the first check that fails. The text is trimmed, and empty text passes. Each character is then
 * checked for blanks, control characters and the forbidden punctuation. After that come exactly
 * one "@", a non-empty name and domain, dots that do not start, end or double up a part, and a
 * domain made only of letters, digits, hyphens and dots.
 */
#include "email_address.h"

namespace settings {
namespace {

// Characters that never belong in a plain address outside quotes; a list of
// addresses ("a@x.com; b@y.com") or a display name ("Support <a@x.com>")
// is caught by them.
const QString Forbidden = QStringLiteral("<>()[],;:\\\"");

// "a.", ".a" and "a..b" are refused; "a.b" passes.
bool hasEmptyLabel(const QString& dotted) {
    return dotted.startsWith(QLatin1Char('.')) || dotted.endsWith(QLatin1Char('.')) ||
           dotted.contains(QStringLiteral(".."));
}

} // namespace

QString emailAddressProblem(const QString& text) {
    const QString address = text.trimmed();
    if (address.isEmpty())
        return {};
    // The text is already trimmed, so any blank found here lies inside the address. Blanks are
    // checked before the forbidden characters, so "a b@x" is reported as containing a blank.
    for (const QChar c : address) {
        if (c.isSpace())
            return QStringLiteral("it contains a blank");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("it contains a control character");
        if (Forbidden.contains(c))
            return QStringLiteral("it contains \"%1\"; give one address only, without a name")
                .arg(c);
    }
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at < 0)
        return QStringLiteral("it has no \"@\"");
    if (address.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return QStringLiteral("it has more than one \"@\"");
    // "@x.org" gives an empty name part, and "a@" gives an empty domain.
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);
    if (local.isEmpty())
        return QStringLiteral("there is no name before the \"@\"");
    if (domain.isEmpty())
        return QStringLiteral("there is no domain after the \"@\"");
    if (hasEmptyLabel(local))
        return QStringLiteral("the name before the \"@\" has a misplaced \".\"");
    if (hasEmptyLabel(domain))
        return QStringLiteral("the domain after the \"@\" has a misplaced \".\"");
    for (const QChar c : domain)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return QStringLiteral("the domain after the \"@\" contains \"%1\"").arg(c);
    return {};
}

} // namespace settings
