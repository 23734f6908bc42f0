/*
 * Turns filter text into an ordered list of field and value conditions by walking one index
 * through the string. Any syntax fault raises an InvalidProcedureCall run error that quotes the
 * whole expression. A local helper skips spaces and reports how many it skipped, which the parser
 * uses to require blanks around the joining keyword. raiseBadFilter is the only way an error
 * leaves, and table code calls it too for faults the parser cannot see.
 */
#include "security/table_filter.h"

#include "platform/run_error.h"

#include <QStringView>

namespace table_filter {

// The reason follows a colon and is closed with a period, so reasons are written in lower case
// without a final stop. For example, "Name=BOB" gives: The filter "Name=BOB" is not valid: the
// value of Name must be in single quotes.
void raiseBadFilter(const QString& expression, const QString& reason) {
    raiseError(err::InvalidProcedureCall,
               QStringLiteral("The filter \"%1\" is not valid: %2.").arg(expression, reason));
}

std::vector<Condition> parse(const QString& expression) {
    const QStringView s(expression);
    qsizetype i = 0;
    // Only the space character counts as a blank, so a tab is a syntax error. The returned count
    // lets callers tell "no blank here" (zero) from "some blanks".
    const auto skipBlanks = [&] {
        const qsizetype start = i;
        while (i < s.size() && s[i] == u' ')
            ++i;
        return i - start;
    };
    std::vector<Condition> conditions;
    skipBlanks();
    // An empty or all-blank expression yields no conditions rather than an error.
    if (i == s.size())
        return conditions;
    for (;;) {
        const qsizetype nameStart = i;
        // A name is any run of letters, digits or underscores, and it may start with a digit.
        // Whether the field exists is not checked here.
        while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == u'_'))
            ++i;
        // Positions in messages are 1-based: for "='BOB'" nothing is read and the error names
        // position 1.
        if (i == nameStart)
            raiseBadFilter(expression,
                           QStringLiteral("a field name was expected at position %1").arg(i + 1));
        Condition condition;
        condition.field = s.sliced(nameStart, i - nameStart).toString();
        skipBlanks();
        // Blanks may surround '=', so "Name = 'BOB'" parses, but "Name 'BOB'" and "Name<>'BOB'"
        // fail here.
        if (i == s.size() || s[i] != u'=')
            raiseBadFilter(expression,
                           QStringLiteral("'=' was expected after %1").arg(condition.field));
        ++i;
        skipBlanks();
        if (i == s.size() || s[i] != u'\'')
            raiseBadFilter(
                expression,
                QStringLiteral("the value of %1 must be in single quotes").arg(condition.field));
        ++i;
        bool closed = false;
        // Everything between the quotes is kept as written, blanks included, so "A And B" inside
        // quotes is one value and is not split.
        while (i < s.size()) {
            if (s[i] == u'\'') {
                // A doubled quote is one literal quote and scanning goes on: 'O''HARA' gives
                // O'HARA.
                if (i + 1 < s.size() && s[i + 1] == u'\'') {
                    condition.value += u'\'';
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            condition.value += s[i++];
        }
        // Reached when the text ends inside the value, as in "Name='BOB"; a trailing doubled quote
        // is content, not a close.
        if (!closed)
            raiseBadFilter(
                expression,
                QStringLiteral("the value of %1 has no closing quote").arg(condition.field));
        conditions.push_back(std::move(condition));

        // Trailing blanks after the last value are skipped before the end test, so they are
        // accepted.
        const qsizetype blanks = skipBlanks();
        if (i == s.size())
            return conditions;
        // Requires at least one blank, then the three letters of And in any case. "Name='BOB'And
        // Grp='USERS'" fails on the blank count, and "Name='BOB' Or ..." fails on the compare.
        if (blanks == 0 || s.size() - i < 3 ||
            s.sliced(i, 3).compare(u"And", Qt::CaseInsensitive) != 0)
            raiseBadFilter(expression,
                           QStringLiteral("\" And \" was expected at position %1").arg(i + 1));
        i += 3;
        // Also catches an expression ending in "And": i is then at the end, no blank is skipped,
        // and the parse fails instead of looping back for a field name.
        if (skipBlanks() == 0)
            raiseBadFilter(
                expression,
                QStringLiteral("a blank was expected after \"And\" at position %1").arg(i + 1));
    }
}

} // namespace table_filter
