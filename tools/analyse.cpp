// analyse --fen FEN|start (--time S | --depth D) [--weights FILE] [--hash MB]
// Runs one engine search and prints the chosen move, the score (Black's point
// of view), the depth, the nodes, the time and the principal variation, one
// "name value" line each, for tests and scripts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/control/time_allocation.h"
#include "app/game/fen_read.h"
#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/search.h"
#include "engine/search_job.h"
#include "engine/weights.h"
#include "os/clock.h"

// Returns the exit status 2 so that main can pass it straight on; an unreadable FEN ends with 2 as
// well, while a failed weights load or search start ends with 1.
static int usage() {
    fprintf(stderr, "usage: analyse --fen FEN|start (--time S | --depth D) [--weights FILE] [--hash MB]\n");
    return 2;
}

// Opens the file only to see whether it is there. The fallback path is not tested, so a missing
// file shows up when main loads the weights.
static const char* default_weights() {
    FILE* f = fopen("weights.bin", "rb");
    if (f) {
        fclose(f);
        return "weights.bin";
    }
    return "data/weights.bin";
}

int main(int argc, char** argv) {
    const char* fen = nullptr;
    const char* weights_path = default_weights();
    double seconds = 0;
    int depth = 0;
    int hash_mb = 64;
    for (int i = 1; i < argc; ++i) {
        // An option given as the last argument has no value, matches no branch below and ends in
        // the usage text.
        bool has_value = i + 1 < argc;
        if (!strcmp(argv[i], "--fen") && has_value)
            fen = argv[++i];
        else if (!strcmp(argv[i], "--time") && has_value)
            seconds = atof(argv[++i]);
        else if (!strcmp(argv[i], "--depth") && has_value)
            depth = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--weights") && has_value)
            weights_path = argv[++i];
        else if (!strcmp(argv[i], "--hash") && has_value)
            hash_mb = atoi(argv[++i]);
        else
            return usage();
    }
    // atof and atoi give 0 for text that is not a number, so "--depth x" counts as no depth at
    // all.
    if (!fen || (seconds <= 0 && depth <= 0)) return usage();

    static SearchJob job;
    if (!strcmp(fen, "start")) {
        job.root = start_position();
        job.side = WHITE;
    } else if (parse_fen(fen, job.root, job.side) != 0) {
        fprintf(stderr, "analyse: cannot read the FEN \"%s\"\n", fen);
        return 2;
    }

    init_popcount();
    init_search_threads();
    if (load_weights_file(weights_path) != 0) {
        fprintf(stderr, "analyse: cannot load the weights file %s\n", weights_path);
        return 1;
    }
    set_hashtable_mb((u32)hash_mb);
    // Depth wins when both limits are given: with "--time 5 --depth 12" the seconds are not used.
    if (depth > 0) {
        job.limits = depth_limits(depth, 0, GETMOVE_NO_LOG);
    } else {
        job.limits = fixed_search_budget(seconds, false).limits;
        // Replaces the flags that came with the budget instead of adding to them.
        job.limits.flags = GETMOVE_NO_LOG;
        adapt_hashtable_size(seconds, 1);
    }

    u32 start = os_tick_ms();
    if (run_search_job(job, take_engine_options()) != 0) {
        fprintf(stderr, "analyse: cannot start the search thread\n");
        return 1;
    }
    // Unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10 is 16
    // ms.
    u32 ms = os_tick_ms() - start;

    char move[MOVE_TEXT_SIZE] = "";
    // A result equal to the root means no move was made; the text then stays empty, "none" is
    // printed and no variation is formatted.
    if (!(job.result == job.root)) move_to_text(job.root, job.result, job.side, move);
    char pv[PV_TEXT_SIZE] = "";
    if (move[0]) format_pv(job.side, job.root, job.result, pv, 0, pv_walk_plies(completed_search_depth()), "pv");
    printf("move %s\n", move[0] ? move : "none");
    printf("score %d\n", job.value);
    printf("scored %d\n", job.scored);
    printf("depth %d\n", completed_search_depth());
    printf("nodes %llu\n", (unsigned long long)sum_thread_nodes());
    printf("time %.3f\n", ms / 1000.0);
    // This format adds no name of its own, so an empty variation still prints the bare "pv" and
    // scripts find the line.
    printf("%s\n", pv[0] ? pv : "pv");
    printf("info %s\n", job.text);
    return 0;
}
