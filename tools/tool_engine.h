// What the tools that search share: the engine set up with a weights file and
// a table size, and one search of a position with no game before it on the
// search job's big-stack thread, timed from after the table's ageing pass.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "base/board.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/search.h"
#include "engine/search_job.h"
#include "engine/weights.h"

// Returns false (after a message naming `tool`) when the weights cannot be loaded.
inline bool init_tool_engine(const char* tool, const char* weights_path, int hash_mb) {
    init_popcount();
    init_search_threads();
    if (load_weights_file(weights_path) != 0) {
        fprintf(stderr, "%s: cannot load the weights file %s\n", tool, weights_path);
        return false;
    }
    set_hashtable_mb((u32)hash_mb);
    return true;
}

// Searches job.root with `limits` and `options`; returns the milliseconds of
// the search itself. A search thread that cannot start ends the tool.
inline u32 run_tool_search(const char* tool, SearchJob& job, const SearchLimits& limits, const EngineOptions& options) {
    job.limits = limits;
    job.repetition_history.clear();
    if (run_search_job(job, options) != 0) {
        fprintf(stderr, "%s: cannot start the search thread\n", tool);
        exit(1);
    }
    return elapsed_ms();
}
