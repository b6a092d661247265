// One getmove call on a thread of its own with a search thread's stack, for
// callers whose own stack may be too small for the deepest search (the tools,
// the book builder).
#pragma once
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
};

// Runs the search to its end; 0, or 1 when no thread could be started.
int run_search_job(SearchJob& job);
