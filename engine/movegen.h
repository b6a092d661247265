// Legal moves under the international rules: majority capture, flying kings,
// captured pieces removed when the sequence ends. A move is the Position it
// leads to; lists keep a fixed generation order that stored move indices
// (hashtable, opening book, ballots) rely on.
#pragma once
#include "engine/move_list.h"

int gen_noncaptures(const Position& pos, MoveList& list, Color side);
int gen_captures(const Position& pos, MoveList& list, Color side);
int has_capture(const Position& pos, Color side);

// Captures of the side, else its non-captures; returns the count.
int gen_legal_moves(const Position& pos, MoveList& list, Color side);
