// The position on the board with its side to move, and the legal moves there.
#pragma once
#include "engine/movegen.h"

extern Position current_position;
extern Color side_to_move;

// The toolbar's side-to-move button follows it.
void set_side_to_move(Color side);
// Captures of the side to move, else its non-captures; returns the count.
int generate_legal_moves(MoveList& list);
void clear_current_position();
