#pragma once

#include <QString>

// The program-wide call stack of trace names. Traced procedures push their
// name on entry and pop it on every way out; the error handler prints it.
namespace modStack {

// While true, Push and Pop do nothing (set around the writing of an error log).
inline bool Suspended = false;

void Push(const QString& name);
void Pop();

// The stack as printable text, bottom entry first, the running procedure last
// and numbered 00000; empty text when the stack is empty.
QString Trace();

int Depth();

} // namespace modStack
