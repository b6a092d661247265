// The databases' choice of the root move: in a won position the move with the
// fastest conversion among those that keep the win, in a lost one the move
// that resists longest; and the check of the search's move against the WLD
// database.
#pragma once
#include "base/board.h"
#include "engine/movegen.h"

struct EgdbRootMove {
    u16 move;  // index into the root move list
    i16 mtc;   // moves to conversion of the position after the move
    u16 wld;   // its WLD value for the opponent
    u16 flag;  // 1 for a capture or a man's move
};

// True when the databases choose the root move: `best_move`, `value` and
// `text` are then set.
int egdb_root_move(const Position* pos, i32 side, MoveList* moves, i32* best_move, i32* value, char* text);
// True when the WLD database corrects the search's choice `chosen` to `new_move`.
int egdb_correct_best_move(i32 side, const Position* pos, MoveList* moves, i32 chosen, i32* new_move);

// Moves that leave the opponent lost first, the smallest mtc first among them.
int cmp_root_mtc_by_result(const void* a, const void* b);
// King moves first, then the largest mtc.
int cmp_root_mtc_by_flag(const void* a, const void* b);

// The last depth a root move's WLD value is sought at, in a won and in a lost
// root: at least the depth at which the root itself settled.
int egdb_root_win_depth_limit(int root_depth);
int egdb_root_loss_depth_limit(int root_depth);
