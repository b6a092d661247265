// Perft: the number of move sequences of a given length, the standard check of
// a move generator and a measure of its speed. Single-threaded.
#pragma once
#include "engine/movegen.h"

// Leaves at `depth` plies from the position with `side` to move (1 at depth 0).
u64 perft(const Position& pos, Color side, int depth);

// The number of legal moves, the same as gen_legal_moves but without building
// a list of non-captures.
int count_legal_moves(const Position& pos, Color side);
