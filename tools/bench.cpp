// bench [--depth D] [--hash MB] [--weights FILE]
// Fixed-depth searches of a suite of positions from play on one thread, each
// from an empty hashtable, printing nodes, time and speed per position and in
// total; then the depth the start position reaches in one second. The node
// counts are the same on every run: a change shows a change in the search.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/control/time_allocation.h"
#include "app/game/fen_read.h"
#include "engine/getmove.h"
#include "engine/notation.h"
#include "tools/tool_engine.h"

static const char* const SUITE[] = {
    "W:W31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20",
    "W:W30,31,33,35,36,37,38,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,10,11,12,13,14,15,16,17,18,20",
    "W:W25,27,28,31,33,35,36,38,40,41,43,44,45,46,47,48,50:B1,2,4,5,6,7,8,10,12,13,14,15,16,17,18,20,23",
    "W:W25,27,31,34,35,36,37,39,42,43,45,46,47,50:B1,5,6,7,9,10,11,13,14,15,16,17,20,30",
    "B:WK2,28,30,34,36,39,47,50:B5,6,13,16,19,20,21,23",
    "W:W32,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,8,9,10,11,13,14,15,16,18,19,20,21",
    "W:W31,32,34,35,36,37,39,40,41,43,44,45,46,47,48,49:B1,4,5,6,7,8,9,10,11,13,14,15,16,19,21,28",
    "W:W26,32,35,36,37,38,39,40,41,43,44,45,46,49:B1,4,5,6,9,10,11,14,15,16,17,19,21,28,34",
    "W:W26,30,35,38,45,46,49:B5,6,10,11,15,16,K48",
    "W:W27,29,32,33,35,36,37,38,39,40,41,42,43,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,11,12,13,14,15,16,17,18,19,20",
    "W:W27,30,31,32,33,34,35,37,38,41,43,44,45,46,47,48,50:B1,2,3,5,6,7,9,10,11,14,15,16,17,18,19,23,25",
    "W:W27,29,31,32,34,35,36,37,39,42,43,45,46,48,50:B1,6,7,8,9,11,13,14,15,16,18,20,21,25,30",
    "B:WK5,28,33,34,36,41,44:B13,24,25,26,27,31",
    "W:W31,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,19,29,32",
    "W:W27,31,32,34,35,36,39,42,44,45,46,47,48,49,50:B1,3,4,5,6,7,8,10,11,12,14,15,16,17,20,24",
    "W:W27,31,32,33,34,35,36,37,39,40,41,43,44,45,49:B1,5,6,7,8,10,11,12,14,16,17,18,19,20,24,25",
    "W:W12,15,24:B9,26,K46,K50",
    "W:W24,31,32,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,10,11,12,13,15,16,18,19,21",
    "W:W28,29,35,36,39,41,42,43,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,10,11,13,15,16,17,30",
    "W:W25,29,31,36,42,43,45,46,47,48,49,50:B1,3,4,5,6,7,8,15,16,19,22,24",
    "B:WK3,26,36,42,46,47,50:B1,5,6,7,10,13,22,35",
    "W:WK7,13,33:B10,17,K46",
    "W:W27,29,30,32,34,35,36,37,38,39,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,10,11,12,14,15,16,18,19,21,23,24",
    "W:W26,27,29,30,31,32,34,35,36,39,40,41,43,45,46,47,48,49,50:B3,4,5,6,7,8,9,11,12,13,14,15,16,17,18,19,21,25,28",
    "W:W26,28,29,30,31,33,34,35,36,40,41,43,44,45,46,48:B3,4,6,7,8,9,11,12,13,14,16,18,19,20,21,25",
    "B:WK3,15,34,36,37,40,41,46:B4,8,16,22,25,26,27,38",
    "W:WK46,K50:BK5",
    "B:WK28,33,38:BK3,12,17",
    "W:WK1,36,41,47:BK49,14,19,24",
    "W:W31,36,37,K50:BK5,16,17",
    "B:WK10,K40:BK1,K23,14",
};
constexpr int SUITE_SIZE = sizeof SUITE / sizeof SUITE[0];

int main(int argc, char** argv) {
    int depth = 15;
    int hash_mb = 32;
    const char* weights_path = "data/weights.bin";
    for (int i = 1; i < argc; ++i) {
        bool has_value = i + 1 < argc;
        if (!strcmp(argv[i], "--depth") && has_value)
            depth = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--hash") && has_value)
            hash_mb = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--weights") && has_value)
            weights_path = argv[++i];
        else {
            fprintf(stderr, "usage: bench [--depth D] [--hash MB] [--weights FILE]\n");
            return 2;
        }
    }
    if (!init_tool_engine("bench", weights_path, hash_mb)) return 1;

    // Each search starts from an empty table, so every count stands alone: the
    // copy of the options asks its own search, and no other, for a new table.
    auto with_new_table = [] {
        EngineOptions options = take_engine_options();
        options.egdb_reinit = 1;
        return options;
    };
    static SearchJob job;
    u64 total_nodes = 0;
    u32 total_ms = 0;
    printf("%3s %12s %9s %10s %6s  %s\n", "pos", "nodes", "ms", "kN/s", "value", "move");
    for (int i = 0; i < SUITE_SIZE; ++i) {
        if (parse_fen(SUITE[i], job.root, job.side) != 0) {
            fprintf(stderr, "bench: bad suite position %d\n", i + 1);
            return 1;
        }
        u32 ms = run_tool_search("bench", job, measuring_limits(depth, 1e9), with_new_table());
        u64 nodes = sum_thread_nodes();
        total_nodes += nodes;
        total_ms += ms;
        char move[MOVE_TEXT_SIZE];
        printf("%3d %12llu %9u %10.0f %6d  %s\n", i + 1, (unsigned long long)nodes, ms,
               nodes / (ms ? ms : 1) * 1.0, job.value, move_text_from_positions(move, job.root, job.result));
        fflush(stdout);
    }
    printf("total: %d positions, depth %d, %llu nodes, %.2f s, %.0f kN/s\n", SUITE_SIZE, depth,
           (unsigned long long)total_nodes, total_ms / 1000.0, total_nodes / (total_ms ? total_ms : 1) * 1.0);

    // Depth reached from the start position within one second.
    job.root = start_position();
    job.side = WHITE;
    u32 ms = run_tool_search("bench", job, measuring_limits(0, 1.0), with_new_table());
    printf("start position, 1 s: depth %d, %llu nodes, %u ms\n", completed_search_depth(),
           (unsigned long long)sum_thread_nodes(), ms);
    return 0;
}
