/*
 * Holds the single program-wide ProgramValues, created on first call.
 */
#include "spine/program_values.h"

#include "spine/memory_status.h"
#include "spine/stopwatch.h"

ProgramValues& program() {
    static ProgramValues values;
    return values;
}
