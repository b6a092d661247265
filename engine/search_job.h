// One getmove call on a thread of its own with a search thread's stack, for
// callers whose own stack may be too small for the deepest search (the tools,
// the book builder). The job's thread hands getmove the whole request, as
// the program's search thread does: the job's limits and earlier positions,
// and the options its caller took for it.
#pragma once
#include <vector>

#include "engine/getmove.h"

struct SearchJob {
    Position root;
    Color side;
    SearchLimits limits;
    u32 stop;  // cleared when the job starts
    char text[GETMOVE_TEXT_SIZE];
    Position result;
    i32 scored;
    i32 value;
    // Record 0 is the root; empty searches the root alone.
    std::vector<RepetitionRecord> repetition_history;
    EngineOptions options;  // as handed to run_search_job
};

// Runs the search to its end with `options` (take_engine_options(), or a
// copy changed for this search alone); 0, or 1 when no thread could be
// started.
int run_search_job(SearchJob& job, const EngineOptions& options);
