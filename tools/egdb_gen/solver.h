// The retrograde solver: win, loss or draw and the plies to conversion of
// every position of one material (both sides to move), from the solved
// materials that its captures and promotions reach. Moves come from the
// engine's generator; the result does not depend on the thread count.
#pragma once
#include "egdb/egdb_raw.h"
#include "os/file_write.h"

struct SolveStats {
    u64 positions;
    u64 wins, losses, draws;
    int max_dtc;   // longest conversion in plies
    int levels;    // retrograde passes
};

// Solves the material (which must be stored: see raw_material_stored) with
// every material it depends on loaded in store, writes its raw files into
// raw_dir (under temporary names ".part", which take the files' places
// together when both are complete) and loads its values into store. 0 on
// success; 1 when a dependency is missing (said on stderr) or a file cannot
// be written, with `why` naming it and the reason and the old files as they
// were.
int solve_material(RawStore* store, const char* raw_dir, int bm, int bk, int wm, int wk, int threads,
                   int write_dtc, SolveStats* stats, OsWriteFailure* why = nullptr);

// The stored materials of a piece count in the order they can be solved:
// fewer men first, since a promotion trades a man for a king.
int solve_order(int pieces, int (*materials)[4], int max_count);
