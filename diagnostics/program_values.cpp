/*
 * Keeps one shared ProgramValues record, built on the first call to program().
 */
#include "program_values.h"

#include "memory_status.h"
#include "stopwatch.h"

ProgramValues& program() {
    static ProgramValues values;
    return values;
}
