/*
 * Keeps the trace names in a file-wide vector shared by every function here. Push appends and Pop
 * removes the last entry, both doing nothing while Suspended is set. Trace prints the whole stack
 * with each entry numbered from the top, and Depth counts the entries.
 */
#include "spine/call_stack.h"

#include <QStringList>
#include <vector>

namespace modStack {
namespace {

std::vector<QString> entries;

// Zero-padded to five digits, e.g. 3 gives 00003.
QString number(qsizetype value) {
    return QStringLiteral("%1").arg(value, 5, 10, QLatin1Char('0'));
}

} // namespace

void Push(const QString& name) {
    if (Suspended)
        return;
    entries.push_back(name);
}

void Pop() {
    // A Pop with nothing on the stack does nothing rather than fail.
    if (Suspended || entries.empty())
        return;
    entries.pop_back();
    if (entries.empty())
        std::vector<QString>().swap(entries); // an empty stack holds no storage
}

QString Trace() {
    if (entries.empty())
        return {};
    const qsizetype top = static_cast<qsizetype>(entries.size()) - 1;
    const QString topText = number(top);
    QString text;
    for (qsizetype i = 0; i <= top; ++i) {
        const QString label =
            QStringLiteral("[Stack %1 of %2] ").arg(number(top - i), topText) + entries[i];
        if (i == 0) {
            text += label;
        } else {
            // Every line after the first is indented 19 spaces and names the entry below it as its
            // caller.
            text += QStringLiteral("\r\n") + QString(19, QLatin1Char(' ')) + label +
                    QStringLiteral(" was called by ") + entries[i - 1];
        }
    }
    return text;
}

int Depth() {
    return static_cast<int>(entries.size());
}

} // namespace modStack
