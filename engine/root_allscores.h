// The root driver that gives every root move an exact value at every depth
// and lists them all, best first; each move's principal variation is kept
// apart from the others' between its searches.
#pragma once
#include <vector>

#include "engine/hashtable.h"
#include "engine/movegen.h"
#include "engine/root_search.h"

struct SavedHashEntry {
    u32 lock;
    u32 data;  // pv flag set, lock made to match
    u32 key_low;
    u32 key_high;
};

struct RootMove {
    Position position;
    i32 value;       // Black's view, this iteration
    i32 prev_value;  // at the end of the last completed iteration
    i32 move_index;  // in the root's generation order
    std::vector<SavedHashEntry> saved;
};

// The driver's latest list is root_search_state.last_allscores.

// Returns the chosen move's score in Black's view; `text` holds
// GETMOVE_TEXT_SIZE characters; `scored` is 1 once the search passed depth 7
// (and for a book or database move or a position without moves).
int search_root_allscores(Position* pos, i32 side, char* text, Position* result, i32* scored);

// Walks the move's line in the table (at most min(plies, 63) positions),
// collects its slots with the pv flag into `move.saved` and clears the flag
// in the table, so that only the move being searched carries its line.
void save_root_move_pv(RootMove& move, Color root_side, int plies);
// Writes every collected slot back, pv flag included.
void restore_root_move_pv(const RootMove& move);
