#pragma once

#include <QString>

// The system's words for an errno value ("No such file or directory"), as
// every message about a failed system call gives them.
QString systemErrorText(int errnoValue);
