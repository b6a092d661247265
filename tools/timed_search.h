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

// The tools' rule for a time per move: deepen by two while under 40% of it,
// start no iteration after 65%, stop the search at four times it.
inline SearchLimits move_time_limits(f64 seconds, u32 flags) {
    return SearchLimits{0.4 * seconds, 0.65 * seconds, 4.0 * seconds, 0, 0, flags, nullptr};
}

// Searches job.root to `depth` (0: until the time) with no repetition history
// and no shortcut for forced moves, so every position measures the search.
// Returns the milliseconds of the search itself.
inline u32 run_timed_search(const char* tool, SearchJob& job, int depth, f64 seconds) {
    job.limits = SearchLimits{0, seconds, seconds, depth, 0, GETMOVE_NO_LOG | GETMOVE_NO_FORCED_SHORTCUT, nullptr};
    repetition_history = {RepetitionRecord{job.root, job.side, 0, nullptr}};
    link_repetition_history();
    if (run_search_job(job) != 0) {
        fprintf(stderr, "%s: cannot start the search thread\n", tool);
        exit(1);
    }
    return elapsed_ms();
}
