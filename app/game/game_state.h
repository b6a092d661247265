// The position on the board with its side to move, and the legal moves there.
#pragma once
#include "engine/movegen.h"

extern Position current_position;
extern Color side_to_move;

// Set by the window layer: the toolbar's side-to-move button, and the board
// repaint after the current position changed. Null hooks do nothing.
extern void (*side_to_move_shown_hook)(Color side);
extern void (*repaint_board_hook)();

void set_side_to_move(Color side);
// Captures of the side to move, else its non-captures; returns the count.
int generate_legal_moves(MoveList& list);
void clear_current_position();
