// The small search that settles positions the WLD database cannot answer
// directly (a capture to play, or one the opponent threatens where the
// database leaves such positions out): iterative deepening over an
// alpha-beta search on win/loss/draw values, the database probed at every
// quiet node, a repetition test over the line and a node budget that
// abandons the whole search once spent. Runs in the thread of getmove only.
#pragma once
#include "engine/egdb_state.h"

// The ordering of WLD values for the side to move, worst to best: loss, draw
// or loss, draw, win or draw, win; unknown (0) and unavailable (-2) stand
// for a value not known.
int wld_negate(int v);
int wld_max(int v, int best);
int wld_improves(int new_best, int old_best);
int wld_cutoff(int v, int bound);

// The WLD value of the position, or 0 when the search did not settle it or
// ran out of nodes; max_depth of at most 65 (the history's plies).
int egdb_lookup_with_search(EgdbInfo* info, const Position* pos, int color, int max_depth);
// The same, and the depth limit at which it settled (0 when it did not): the
// depth d of the first call egdb_lookup_with_search(..., d) of d = 2, 3, ...
// that would settle, found without searching the shallower depths again.
int egdb_lookup_with_search_depth(EgdbInfo* info, const Position* pos, int color, int max_depth, int* settled);
int egdb_search_wld(EgdbInfo* info, const Position* pos, int color, int ply, int max_ply, int bound, int cut);
bool egdb_excludes_opp_captures(const EgdbInfo* info, const Position* pos);
bool lookup_search_repetition(const Position* history, const Position* pos, int ply);
void set_egdb_node_limit(EgdbInfo* info, int limit);
