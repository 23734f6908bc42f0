/*
 * Turns an errno value into the system's message text as a QString.
 */
#include "platform/system_error.h"

#include <cstring>

QString systemErrorText(int errnoValue) {
    // strerror gives the message in the locale's encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(errnoValue));
}
