// What the search benchmarks share: engine set-up with a weights file and a
// table size, and one fixed-depth search of a position on the search job's
// big-stack thread, timed from after the table's ageing pass.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "base/board.h"
#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/repetition.h"
#include "engine/search.h"
#include "engine/search_job.h"
#include "engine/weights.h"

// Returns false (after a message naming `tool`) when the weights cannot be loaded.
inline bool init_timed_search_engine(const char* tool, const char* weights_path, int hash_mb) {
    init_popcount();
    init_search_threads();
    if (load_weights_file(weights_path) != 0) {
        fprintf(stderr, "%s: cannot load the weights file %s\n", tool, weights_path);
        return false;
    }
    set_hashtable_mb((u32)hash_mb);
    return true;
}

// Searches job.root to `depth` (0: until the time) with no repetition history
// and no shortcut for forced moves, so every position measures the search.
// Returns the milliseconds of the search itself.
inline u32 run_timed_search(const char* tool, SearchJob& job, int depth, f64 seconds) {
    search_depth_limit = depth;
    search_mintime = 0;
    search_maxtime = seconds;
    search_hardtime = seconds;
    repetition_history = {RepetitionRecord{job.root, job.side, 0, nullptr}};
    link_repetition_history();
    job.flags = GETMOVE_NO_LOG | GETMOVE_NO_FORCED_SHORTCUT;
    if (run_search_job(job) != 0) {
        fprintf(stderr, "%s: cannot start the search thread\n", tool);
        exit(1);
    }
    return elapsed_ms();
}
