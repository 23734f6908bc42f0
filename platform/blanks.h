#pragma once

#include <QStringView>

namespace platform {

// The text without its leading and trailing blanks (spaces only: the tables
// pad their text with them, and other white space is data).
inline QStringView trimBlanks(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.sliced(first, last - first);
}

} // namespace platform
