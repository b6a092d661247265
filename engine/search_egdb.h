// Where the search may ask the endgame database, and how its answers become
// scores: a win is worth less the more material is left, a draw is odd.
#pragma once
#include "engine/egdb_state.h"
#include "engine/eval.h"

// The search's use of the database, shared by every search thread: the
// margin is set at the start of every search and read at each probe; the
// probes are counted by all threads without locks (relaxed atomics, a lost
// update is tolerated) and cleared by the root driver.
struct SearchEgdbState {
    i32 egdb_probe_margin;  // plies of remaining depth at or below which search probes cache-only
    u32 db_lookups;
};
extern SearchEgdbState search_egdb_state;
inline void clear_db_lookups() { search_egdb_state.db_lookups = 0; }
extern const i8 draw_score_table[41];

bool egdb_counts_in_range(const EgdbInfo& info, const EvalRecord& er);
bool egdb_probe_needs_no_capture_test(const EgdbInfo& info, const EvalRecord& er);
bool egdb_probe_allowed(const EgdbInfo& info, const Position& pos, Color side, const EvalRecord& er);
void set_egdb_probe_margin(const Position& root);

// One lookup through the driver in use; conditional 1 answers from memory only.
int egdb_probe(const Position& pos, Color side, int conditional);

int db_result_score(const Position& pos, Color side, int result, EvalRecord& er);
int db_draw_score(Color side, const EvalRecord& er);
int db_win_score_black(const EvalRecord& er);
int db_win_score_white(const EvalRecord& er);
