// An independent check of the solver's output: every position's value and
// distance recomputed from its successors with forward move generation only.
#pragma once
#include "egdb/egdb_raw.h"

struct CheckStats {
    u64 positions;
    u64 wrong_values;     // win without a losing successor, loss with a non-winning one, ...
    u64 wrong_distances;  // plies to conversion not one more than the best successor's
    Position first_wrong;
    int first_wrong_color;
};

// Checks every stored position of the material; store holds the WLD values
// of it and of every material it reaches, and its distances when
// check_distances is set. Returns the number of wrong positions.
u64 check_material(const RawStore* store, int bm, int bk, int wm, int wk, int threads, int check_distances,
                   CheckStats* stats);
